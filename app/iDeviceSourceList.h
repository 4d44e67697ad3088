#pragma once
// The device list of the device selection page: a fixed header row "SELECT
// DEVICE", then one row per connected device, drawn as its icon and name. Each
// device row holds a value that identifies the device: the absolute path text
// of a mounted iPod volume, or the object of a phone. A volume's row also keeps
// its mount folder: while another listed volume's mount folder has the same
// name, the folder that holds it is shown beside the name. While another listed
// phone has the same name, a phone's row shows the end of its serial number
// there, or its connection's number where the serial number does not tell it
// apart. A phone that was plugged in and has not answered for a while is
// listed before it is known: as a device without a name, with "not answering"
// beside it, until it answers or leaves. The selected row is taken as what it
// stands for (ChosenDevice), and that is loaded on request, wherever its row
// is by then. Screen readers read each row by what it shows.

#include "ChosenDevice.h"

#include <QImage>
#include <QListWidget>
#include <QVariant>
#include <memory>
#include <vector>

class iPhone;
class iPod;
class QPainter;

class iDeviceSourceList : public QListWidget {
  Q_OBJECT
public:
  explicit iDeviceSourceList(QWidget* parent = nullptr);

  // `picture` keeps its transparency, so the row's colour shows around the icon.
  // `mountFolder`: the local folder of a volume, empty for a phone.
  void AddDevice(const QString& name, const QImage& picture, const QVariant& value,
                 const QString& mountFolder = {});
  // The name a phone is listed by: its own, else its kind ("iPhone", "iPod
  // touch"), else "Unnamed device".
  static QString PhoneName(const iPhone& phone);
  // A row for the phone `value` that has not answered yet.
  void AddNotAnswering(const QImage& picture, const QVariant& value);
  // The row of a phone listed as not answering, if any, now listed as `name`;
  // false when no row holds `value`.
  bool Answered(const QVariant& value, const QString& name);
  // Removes every device row whose value matches `value`.
  void RemoveDevice(const QVariant& value);
  // What the selected row stands for; nil without a selection.
  ChosenDevice Selected() const;
  // Whether a row still stands for `chosen`.
  bool Lists(const ChosenDevice& chosen) const;
  // Builds the device object of `chosen` (its photo database is copied and
  // read meanwhile, so this takes a while; on a fiber the device is waited for
  // parked). A volume whose name now stands for another mount folder is gone:
  // NilObjectException. Any failure of the resolve, the binding or the read
  // reaches the caller.
  static std::shared_ptr<iPod> Load(const ChosenDevice& chosen);

  // The selected row, -1 for none. The header row can never be selected.
  int ListIndex() const;
  void SetListIndex(int row);
  int ListCount() const { return count(); }
  int TextSize() const { return _textSize; }
  QString NameAt(int row) const { return mNames.at(static_cast<std::size_t>(row - 1)); }
  // What is shown beside the name, in grey: the folder that holds a volume's
  // mount folder, or the end of a phone's serial number or its connection's
  // number, nothing while no other row looks alike; or NotAnsweringText.
  QString BesideNameAt(int row) const;
  // Beside the name of a phone that has not answered yet.
  static const QString NotAnsweringText;

  // Drawing of one row, called by the list's item delegate.
  void Event_CellBackgroundPaint(QPainter& g, const QRect& cell, bool selected) const;
  void Event_CellTextPaint(QPainter& g, const QRect& cell, int row, bool selected,
                           const QColor& textColor) const;

  static const QColor BackgroundColour;
  static const QColor HeaderColour;
  static const QColor BesideNameColour;

protected:
  // Nothing done on the header row changes the selection: a click on it is
  // consumed, and neither the mouse nor the keys can select it.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

private:
  void AddRow(const QString& name, const QImage& picture, const QVariant& value, const QString& mountFolder,
              bool notAnswering);
  void Event_Open();
  void RemoveDeviceAtIndex(int row);
  void TellRowTexts();
  QVariant ValueAtIndex(int row) const;
  QString WhereAt(std::size_t at) const;
  QString PhoneMarkAt(std::size_t at) const;

public:
  // Path texts compare as texts; a phone matches only its own object.
  static bool SameValue(const QVariant& a, const QVariant& b);

private:
  std::vector<QVariant> mValues;
  std::vector<QString> mNames;
  std::vector<QImage> mPictures;
  std::vector<QString> mMountFolders;
  // A phone whose values are not known yet: nothing of it is read.
  std::vector<bool> mNotAnswering;
  int _textSize = 20;
};
