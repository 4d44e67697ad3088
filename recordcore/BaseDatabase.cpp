#include "BaseDatabase.h"

#include "BaseDatabaseElement.h"
#include "DatabaseStream.h"
#include "LocalFileNames.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <Exceptions.h>
#include <ReadOnlyFile.h>
#include <Volumes.h>
#include <cerrno>
#include <limits>

std::shared_ptr<DatabaseDevice> BaseDatabase::iPod() const {
  auto device = _iPod.lock();
  if (!device) throw NilObjectException(QStringLiteral("database: the device object is gone"));
  return device;
}

std::shared_ptr<DeviceFiles> BaseDatabase::Files() const {
  return RequireObject(iPod()->Files(), "database: no file system");
}

bool BaseDatabase::ParsesLocally() const {
  return Files()->ParseDbFilesLocally();
}

FolderItem BaseDatabase::GetParseFileName() {
  const auto device = iPod();
  const auto fileSystem = Files();
  if (!fileSystem->ParseDbFilesLocally()) {
    FolderItem inPlace = Volumes::Resolve(_databaseFilePath);
    if (!inPlace)
      throw IOException(QStringLiteral("database path \"%1\" does not resolve").arg(_databaseFilePath));
    return inPlace;
  }
  // Like "Temp", readable by the user alone: it holds a copy of the device's database.
  const QString folderName = QStringLiteral("Devices");
  _parseFolder = App().ApplicationDataHandle().MakeFolder(folderName, Access::Private);
  if (!_parseFolder)
    throw IOException(
        QStringLiteral("Cannot make the folder \"%1\": %2")
            .arg(App().ApplicationData().Child(folderName).NativePath(), qt_error_string(errno)),
        errno);
  const QString name = LocalFileNames::ForSerialNumber(device->SerialNumber());
  _parseFolder.Remove(name);
  fileSystem->CopyFileFromDevice(_databaseFilePath, _parseFolder, name, DeviceFiles::kWholeFile);
  return _parseFolder.ItemOf(name);
}

void BaseDatabase::CleanUpParseFile(const FolderItem& file) {
  if (!ParsesLocally()) return;
  if (_parseFolder)
    _parseFolder.Remove(file.Name());
  else
    file.Delete();
}

void BaseDatabase::ReadDatabase(const std::shared_ptr<BaseDatabaseElement>& root) {
  _damage = {};
  const FolderItem file = GetParseFileName();
  std::unique_ptr<const ReadOnlyFile::Snapshot> bytes;
  std::exception_ptr openError;
  try {
    // A root's total size is 32-bit: no record reaches past 2 GiB, so no more is read.
    bytes = ReadOnlyFile::Open(file)->TakeSnapshot(std::numeric_limits<std::int32_t>::max());
  } catch (const std::exception&) {
    openError = std::current_exception();
  }
  if (openError) {
    CleanUpParseFile(file); // a copy that cannot be opened is not left in "Devices"
    std::rethrow_exception(openError);
  }
  // One buffer, read record by record with no system call.
  DatabaseStream stream(bytes->Bytes());
  bool failed = false;
  QString why;
  try {
    RequireObject(root, "database: no root record")->Read(iPod(), stream);
  } catch (const std::exception& e) {
    failed = true;
    why = QString::fromUtf8(e.what());
  }
  stream.NoteEndInsideRecord();
  if (failed) stream.Damage.Note(QStringLiteral("the read stopped: %1").arg(why));
  _damage = stream.Damage;
  stream.Close();
  bytes.reset();
  std::exception_ptr reportError;
  if (failed) {
    try {
      App().ServerLoggerFWS().LogMessage(QStringLiteral("BaseDatabase.ReadDatabaseError"), QString());
    } catch (const std::exception&) {
      reportError = std::current_exception();
    }
  }
  CleanUpParseFile(file);
  if (reportError) std::rethrow_exception(reportError);
}
