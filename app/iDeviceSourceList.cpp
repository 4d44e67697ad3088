#include "iDeviceSourceList.h"

#include "Exceptions.h"
#include "Volumes.h"
#include "WindowThread.h"
#include "iDeviceSourceListDelegate.h"
#include "iPhone.h"
#include "iPod.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cerrno>

const QColor iDeviceSourceList::BackgroundColour(0xD1, 0xD7, 0xDF);
const QColor iDeviceSourceList::HeaderColour(0x51, 0x5F, 0x6E);
const QColor iDeviceSourceList::BesideNameColour(0x51, 0x5F, 0x6E);
const QString iDeviceSourceList::NotAnsweringText = QStringLiteral("not answering");

namespace {
const QString kHeader = QStringLiteral("SELECT DEVICE");
// The fewest characters of a serial number shown.
constexpr qsizetype kSerialEnd = 4;
// What a phone is listed as before it has told its name: as one without a name.
const QString kUnnamed = QStringLiteral("Unnamed device");
} // namespace

iDeviceSourceList::iDeviceSourceList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new iDeviceSourceListDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setDragEnabled(false);
  setUniformItemSizes(true);
  Event_Open();
}

void iDeviceSourceList::Event_Open() {
  QFont f = font();
  f.setPixelSize(_textSize);
  setFont(f);
  auto* header = new QListWidgetItem(kHeader, this);
  // Neither a click nor the keyboard can select the header: only device rows
  // stand for a device.
  header->setFlags(Qt::ItemIsEnabled);
}

QItemSelectionModel::SelectionFlags iDeviceSourceList::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const {
  if (index.isValid() && index.row() == 0) return QItemSelectionModel::NoUpdate;
  return QListWidget::selectionCommand(index, event);
}

void iDeviceSourceList::AddDevice(const QString& name, const QImage& picture, const QVariant& value,
                                  const QString& mountFolder) {
  AddRow(name, picture, value, mountFolder, false);
}

void iDeviceSourceList::AddNotAnswering(const QImage& picture, const QVariant& value) {
  AddRow(kUnnamed, picture, value, {}, true);
}

void iDeviceSourceList::AddRow(const QString& name, const QImage& picture, const QVariant& value,
                               const QString& mountFolder, bool notAnswering) {
  mNames.push_back(name);
  mPictures.push_back(picture);
  mValues.push_back(value);
  mMountFolders.push_back(mountFolder);
  mNotAnswering.push_back(notAnswering);
  new QListWidgetItem(QString(), this);
  // A row already listed may now have to show where it is.
  TellRowTexts();
  viewport()->update();
}

// The rows are painted, so their items hold no text of their own: a screen
// reader reads each device row by the name it shows and what stands beside it.
// A changed text is told as a change of the list's data.
void iDeviceSourceList::TellRowTexts() {
  for (int row = 1; row < count(); ++row) {
    const QString beside = BesideNameAt(row);
    item(row)->setData(Qt::AccessibleTextRole,
                       beside.isEmpty() ? NameAt(row) : NameAt(row) + QStringLiteral(", ") + beside);
  }
}

bool iDeviceSourceList::Answered(const QVariant& value, const QString& name) {
  bool listed = false;
  for (std::size_t at = 0; at < mValues.size(); ++at) {
    if (!SameValue(mValues[at], value)) continue;
    mNames[at] = name;
    mNotAnswering[at] = false;
    listed = true;
  }
  if (!listed) return false;
  TellRowTexts();
  viewport()->update();
  return true;
}

// A phone without a name would be a row with nothing but its icon. Phones of
// one kind then share a name, and are told apart as phones of one name are.
QString iDeviceSourceList::PhoneName(const iPhone& phone) {
  if (!phone.DeviceName().trimmed().isEmpty()) return phone.DeviceName();
  const QString kind = phone.DeviceClass().trimmed();
  if (kind == QLatin1String("iPod")) return QStringLiteral("iPod touch");
  return kind.isEmpty() ? kUnnamed : kind;
}

QString iDeviceSourceList::BesideNameAt(int row) const {
  const auto at = static_cast<std::size_t>(row - 1);
  if (row < 1 || at >= mValues.size()) return {};
  if (mNotAnswering[at]) return NotAnsweringText;
  return mMountFolders[at].isEmpty() ? PhoneMarkAt(at) : WhereAt(at);
}

// Two iPods mounted at folders of one name under different parents look
// alike by name alone, whatever their volume names say.
QString iDeviceSourceList::WhereAt(std::size_t at) const {
  const QFileInfo folder(mMountFolders[at]);
  for (std::size_t other = 0; other < mMountFolders.size(); ++other)
    if (other != at && !mMountFolders[other].isEmpty() &&
        QFileInfo(mMountFolders[other]).fileName().compare(folder.fileName(), Qt::CaseInsensitive) == 0)
      return folder.path();
  return {};
}

// Most phones keep the name "iPhone" they came with. The end of the serial
// number is as long as it must be to differ from the others of the name. A
// phone whose serial number cannot tell it apart (it has none, or it is the
// same phone on a second connection) shows its connection's number, which no
// two connections share.
QString iDeviceSourceList::PhoneMarkAt(std::size_t at) const {
  const auto phone = iPhone::FromVariant(mValues[at]);
  if (!phone) return {};
  QStringList others;
  // One not answering tells itself apart, and its serial number is not known yet.
  for (std::size_t other = 0; other < mValues.size(); ++other)
    if (const auto twin = iPhone::FromVariant(mValues[other]);
        twin && other != at && !mNotAnswering[other] &&
        mNames[other].compare(mNames[at], Qt::CaseInsensitive) == 0)
      others << twin->SerialNumber();
  if (others.isEmpty()) return {};
  const QString serial = phone->SerialNumber();
  if (serial.isEmpty() || others.contains(serial))
    return QStringLiteral("connection ") + QString::number(phone->DeviceHandle());
  qsizetype shown = std::min(kSerialEnd, serial.size());
  while (shown < serial.size() && std::any_of(others.cbegin(), others.cend(), [&](const QString& twin) {
           return twin.right(shown) == serial.right(shown);
         }))
    ++shown;
  return QStringLiteral("serial ") + (shown < serial.size() ? QStringLiteral("\u2026") : QString()) +
         serial.right(shown);
}

void iDeviceSourceList::RemoveDevice(const QVariant& value) {
  int row = 1;
  while (row < ListCount()) {
    if (SameValue(ValueAtIndex(row), value))
      RemoveDeviceAtIndex(row);
    else
      ++row;
  }
}

void iDeviceSourceList::RemoveDeviceAtIndex(int row) {
  const auto at = static_cast<std::ptrdiff_t>(row - 1);
  mNames.erase(mNames.begin() + at);
  mPictures.erase(mPictures.begin() + at);
  mValues.erase(mValues.begin() + at);
  mMountFolders.erase(mMountFolders.begin() + at);
  mNotAnswering.erase(mNotAnswering.begin() + at);
  delete takeItem(row);
  TellRowTexts();
  viewport()->update();
}

QVariant iDeviceSourceList::ValueAtIndex(int row) const {
  return mValues.at(static_cast<std::size_t>(row - 1));
}

// A phone never matches a path text.
bool iDeviceSourceList::SameValue(const QVariant& a, const QVariant& b) {
  const bool aText = a.typeId() == QMetaType::QString, bText = b.typeId() == QMetaType::QString;
  if (aText || bText) return aText && bText && a.toString() == b.toString();
  const auto phoneA = iPhone::FromVariant(a);
  return phoneA && phoneA == iPhone::FromVariant(b);
}

int iDeviceSourceList::ListIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.first());
}

void iDeviceSourceList::SetListIndex(int row) {
  if (row < 0) {
    clearSelection();
    return;
  }
  setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

ChosenDevice iDeviceSourceList::Selected() const {
  const int index = ListIndex();
  if (index < 1) return {};
  const auto at = static_cast<std::size_t>(index - 1);
  return {mValues.at(at), mMountFolders.at(at)};
}

bool iDeviceSourceList::Lists(const ChosenDevice& chosen) const {
  for (std::size_t at = 0; at < mValues.size(); ++at)
    if (chosen.Same({mValues[at], mMountFolders[at]})) return true;
  return false;
}

std::shared_ptr<iPod> iDeviceSourceList::Load(const ChosenDevice& chosen) {
  if (chosen.IsNil()) throw NilObjectException(QStringLiteral("iDeviceSourceList: no device chosen"));
  if (const QString path = chosen.VolumePath(); !path.isEmpty()) {
    // Resolving looks at the volume's folder, which waits for the device.
    const FolderItem volume = platform::OffWindowThread([path] { return Volumes::Resolve(path); });
    // Its files went, where its mount is still there.
    if (volume.IsNil() || (!chosen.MountFolder.isEmpty() && volume.NativePath() != chosen.MountFolder))
      throw NilObjectException(QStringLiteral("the volume ") + path + QStringLiteral(" is gone"), ENOENT);
    return iPod::CreateiPod(volume);
  }
  const auto phone = chosen.Phone();
  if (!phone)
    throw IllegalCastException(QStringLiteral("iDeviceSourceList: a device row of an unknown kind"));
  // A phone listed before it answered is read once its connection has ended,
  // behind it on its lane: only then are the values it read its own.
  const auto lane = phone->Lane();
  if (!platform::OffWindowThread(*lane, [phone] { return phone->IsConnected(); }))
    throw IOException(QStringLiteral("the phone could not be connected"));
  return phone->ConvertToiPod();
}

QString ChosenDevice::VolumePath() const {
  return Value.typeId() == QMetaType::QString ? Value.toString() : QString();
}

std::shared_ptr<iPhone> ChosenDevice::Phone() const {
  return iPhone::FromVariant(Value);
}

bool ChosenDevice::Same(const ChosenDevice& other) const {
  return !IsNil() && iDeviceSourceList::SameValue(Value, other.Value) && MountFolder == other.MountFolder;
}

void iDeviceSourceList::Event_CellBackgroundPaint(QPainter& g, const QRect& cell, bool selected) const {
  g.fillRect(cell, BackgroundColour);
  if (selected) g.fillRect(cell, palette().color(QPalette::Highlight));
}

void iDeviceSourceList::Event_CellTextPaint(QPainter& g, const QRect& cell, int row, bool selected,
                                            const QColor& textColor) const {
  QFont f = font();
  if (row == 0) {
    f.setBold(true);
    f.setPixelSize(_textSize);
    g.setFont(f);
    g.setPen(HeaderColour);
    g.drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kHeader);
    return;
  }
  const auto at = static_cast<std::size_t>(row - 1);
  if (at >= mNames.size()) return;
  f.setPixelSize(_textSize * 8 / 10);
  g.setFont(f);
  g.setPen(selected ? QColor(Qt::white) : textColor);
  g.drawImage(cell.topLeft() + QPoint(15, 7), mPictures[at]);
  // Device names are plain text; drawText never reads markup.
  const QPoint name = cell.topLeft() + QPoint(35, 20);
  g.drawText(name, mNames[at]);
  const QString beside = BesideNameAt(row);
  if (beside.isEmpty()) return;
  // The name stays whole; what stands beside it gives way, keeping its end.
  const int left = name.x() + g.fontMetrics().horizontalAdvance(mNames[at]) + 8;
  f.setPixelSize(_textSize * 6 / 10);
  g.setFont(f);
  g.setPen(selected ? QColor(Qt::white) : BesideNameColour);
  g.drawText(QPoint(left, name.y()),
             g.fontMetrics().elidedText(beside, Qt::ElideLeft, std::max(0, cell.right() - 4 - left)));
}
