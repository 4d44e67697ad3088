// Loading, availability, the missing-library messages, and the conversions
// between texts and the library's strings.

#include "MobileDevice.h"

#include "AppServices.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "GlobalPointerAndMemoryBlockMethods.h"
#include "Logger.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <optional>

#if !defined(SNAPWICK_MOBILEDEVICE_LIBRARY) || !defined(SNAPWICK_MOBILEDEVICE_INSTALLED)
#error "the build names the library's path in the build tree and its folder beside an installed program"
#endif

const QString MobileDevice::kLibrarySetting = QStringLiteral("mobiledevice/library");
const QString MobileDevice::kCoreFoundationSetting = QStringLiteral("mobiledevice/corefoundation");

namespace {

const QString kSupportText = QStringLiteral(
    "Please Reinstall iTunes And Try The Snapwick Again.  If You Still Experience Problems, Please "
    "Contact Quillmoor Software (");

// A library stays loaded once loaded: its threads may still call back into us.
// A failed load is not remembered, so a library installed later is found.
// Made once and never destroyed, as the library's threads and a phone's call
// left behind may still come by while the program's statics go.
void* OpenLibrary(const QString& path) {
  struct Opened {
    // The phone's calls come from several threads.
    std::mutex Lock;
    QMap<QString, void*> Handles;
  };
  static auto* opened = new Opened;
  const std::lock_guard held(opened->Lock);
  auto it = opened->Handles.constFind(path);
  if (it != opened->Handles.constEnd()) return it.value();
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle) opened->Handles.insert(path, handle);
  return handle;
}

// The libraries' paths as the application's thread read them last, for the
// calls of other threads, which never read the settings themselves: a call
// made for a phone off the window's thread may still run after the quit has
// taken the settings away. Made once and never destroyed, for the same reason.
struct ReadPaths {
  std::mutex Lock;
  std::optional<QString> Library;
  std::optional<QString> CoreFoundation;
};

ReadPaths& Read() {
  static auto* read = new ReadPaths;
  return *read;
}

// The path `read` gives on the application's thread, kept there for the other
// threads. Another thread takes the one kept, and reads it itself only while
// none was; once the quit has begun it is refused (QuitHasBegun), so that a
// call left behind ends before it asks the library anything more.
QString PathOf(std::optional<QString> ReadPaths::*kept, const std::function<QString()>& read) {
  const AppGatePass pass;
  ReadPaths& paths = Read();
  if (!OnApplicationThread()) {
    const std::lock_guard held(paths.Lock);
    if (paths.*kept) return *(paths.*kept);
  }
  const QString path = read();
  const std::lock_guard held(paths.Lock);
  paths.*kept = path;
  return path;
}

bool Available(const QString& library, const char* name) {
  void* handle = OpenLibrary(library);
  return handle && dlsym(handle, name);
}

} // namespace

// An empty setting counts as unset.
QString MobileDevice::LibraryPath() {
  return PathOf(&ReadPaths::Library, [] {
    const QString path = Settings::Text(kLibrarySetting);
    if (!path.isEmpty()) return path;
    return DefaultLibraryPath(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                           : QString());
  });
}

void MobileDevice::ReadSettings() {
  LibraryPath();
  CoreFoundationPath();
}

QString MobileDevice::DefaultLibraryPath(const QString& programFolder) {
  const QString built = QStringLiteral(SNAPWICK_MOBILEDEVICE_LIBRARY);
  if (programFolder.isEmpty()) return built;
  const QDir program(programFolder);
  const QString name = QFileInfo(built).fileName();
  for (const QString& candidate :
       {program.filePath(name), program.filePath(QStringLiteral(SNAPWICK_MOBILEDEVICE_INSTALLED "/") + name)})
    if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
  return built;
}

// Our library carries the string constructor itself.
QString MobileDevice::CoreFoundationPath() {
  return PathOf(&ReadPaths::CoreFoundation, [] {
    const QString path = Settings::Text(kCoreFoundationSetting);
    return path.isEmpty() ? LibraryPath() : path;
  });
}

void* MobileDevice::Lookup(const QString& library, const char* name) {
  void* handle = OpenLibrary(library);
  void* function = handle ? dlsym(handle, name) : nullptr;
  if (!function)
    throw FunctionNotFoundException(QStringLiteral("%1 not found in %2").arg(QLatin1String(name), library));
  return function;
}

void MobileDevice::ReleaseString(std::intptr_t reference) {
  const QString library = CoreFoundationPath();
  if (reference == 0 || reference == -1 || !Available(library, "CFRelease")) return;
  reinterpret_cast<decltype(::CFRelease)*>(Lookup(library, "CFRelease"))(
      reinterpret_cast<const void*>(reference));
}

bool MobileDevice::DllExists(const QString& functionName) {
  const bool found = Available(LibraryPath(), functionName.toLatin1().constData());
  Logger::WriteLog(QStringLiteral("MobileDevice.DllExists"), false,
                   QVariantList{QStringLiteral("functionName"), functionName, QStringLiteral("ret"), found});
  return found;
}

void MobileDevice::DllNotInstalledMessage() {
  Logger::WriteLog(QStringLiteral("MobileDevice.DllNotInstalledMessage"), true,
                   QStringLiteral("Dll Does Not Exist"));
  App().MsgBox(
      QStringLiteral("The Required iTunes Files Are Not Installed To Access The iPhone and iPod Touch.  ") +
      kSupportText + App().CompanyEmail() + QStringLiteral(")"));
}

FolderItem MobileDevice::GetMobileDeviceDllPathInfo() {
  FolderItem item(LibraryPath());
  return item.Exists() ? item : FolderItem();
}

std::intptr_t MobileDevice::CFStringMakeConstantString(const QString& text) {
  const QString library = CoreFoundationPath();
  if (!Available(library, "__CFStringMakeConstantString")) {
    // A phone's call made off the window's thread comes here too.
    const AppGatePass pass;
    App().MsgBox(QStringLiteral("A Core File Cannot Be Found.  ") + kSupportText + App().CompanyEmail() +
                 QStringLiteral(")"));
    return 0;
  }
  auto* make = reinterpret_cast<decltype(::__CFStringMakeConstantString)*>(
      Lookup(library, "__CFStringMakeConstantString"));
  const QByteArray bytes = StringToCString(text);
  return reinterpret_cast<std::intptr_t>(make(bytes.constData()));
}

std::intptr_t MobileDevice::StringToCFString(const QString& text) {
  return CFStringMakeConstantString(text);
}

QByteArray MobileDevice::StringToCString(const QString& text) {
  QByteArray bytes(text.size() + 1, '\0');
  for (qsizetype i = 0; i < text.size(); ++i) {
    bytes[i] = static_cast<char>(text.at(i).unicode() & 0xFFu);
    platform::Yield();
  }
  return QByteArray(bytes.constData());
}

QString MobileDevice::CFStringRefToString(std::intptr_t reference) {
  if (reference == 0 || reference == -1) return {};
  const QString text = QString::fromUtf8(ManaStructs::Ptr2String(reference + 9));
  ReleaseString(reference);
  return text;
}

QByteArray MobileDevice::Ptr2String(std::int64_t address, std::int32_t length, bool withheld) {
  const QString event = QStringLiteral("MobileDevice.Ptr2String");
  Logger::WriteLog(event, false,
                   QVariantList{QStringLiteral("ptr"), qint64(address), QStringLiteral("l"), length});
  const QByteArray text =
      length > 0 ? GlobalPointerAndMemoryBlockMethods::GetMemoryBlock(static_cast<std::intptr_t>(address))
                       .StringValue(0, length)
                 : QByteArray();
  const QString logged = withheld ? QStringLiteral("(withheld)") : QString::fromUtf8(text);
  Logger::WriteLog(event, false,
                   QVariantList{QStringLiteral("ptr"), qint64(address), QStringLiteral("l"), length,
                                QStringLiteral("s"), logged});
  return text;
}

AMDeviceNotification MobileDevice::Ptr2AMDeviceNotification(std::intptr_t address) {
  const NativeMemoryView view = GlobalPointerAndMemoryBlockMethods::GetMemoryBlock(address);
  AMDeviceNotification record;
  record.unknown0 = view.Int32Value(0);
  record.unknown1 = view.Int32Value(4);
  record.unknown2 = view.Int32Value(8);
  record.callback = view.Int32Value(12);
  record.unknown3 = view.Int32Value(16);
  Logger::WriteLog(QStringLiteral("MobileDevice.Ptr2AMDeviceNotification"), false,
                   QVariantList{QStringLiteral("p"), qint64(address), QStringLiteral("a.unknown0"),
                                record.unknown0, QStringLiteral("a.unknown1"), record.unknown1,
                                QStringLiteral("a.unknown2"), record.unknown2, QStringLiteral("a.callback"),
                                record.callback, QStringLiteral("a.unknown3"), record.unknown3});
  return record;
}

QHash<QString, QString> MobileDevice::ReadDictionary(std::int32_t info) {
  QHash<QString, QString> dictionary;
  std::exception_ptr failure;
  try {
    for (;;) {
      std::intptr_t key = 0;
      std::intptr_t value = 0;
      if (AFCKeyValueRead(info, key, value) != 0 || key == 0 || value == 0) break;
      dictionary.insert(QString::fromUtf8(ManaStructs::Ptr2String(key)),
                        QString::fromUtf8(ManaStructs::Ptr2String(value)));
      platform::Yield();
    }
  } catch (...) {
    // Closed outside the handler: closing may give way to other threads.
    failure = std::current_exception();
  }
  AFCKeyValueClose(info);
  if (failure) std::rethrow_exception(failure);
  return dictionary;
}

// Never destroyed: a value read may come back from the phone while the program's statics go.
bool MobileDevice::IsIdentifyingKey(const QString& key) {
  static const auto* keys = new QSet<QString>{QStringLiteral("SerialNumber"),
                                              QStringLiteral("UniqueDeviceID"),
                                              QStringLiteral("DeviceName"),
                                              QStringLiteral("UniqueChipID"),
                                              QStringLiteral("InternationalMobileEquipmentIdentity"),
                                              QStringLiteral("MobileEquipmentIdentifier"),
                                              QStringLiteral("InternationalMobileSubscriberIdentity"),
                                              QStringLiteral("IntegratedCircuitCardIdentity"),
                                              QStringLiteral("PhoneNumber"),
                                              QStringLiteral("WiFiAddress"),
                                              QStringLiteral("BluetoothAddress"),
                                              QStringLiteral("EthernetAddress")};
  return keys->contains(key);
}
