#include "BaseDatabase.h"

#include "BaseDatabaseElement.h"
#include "DatabaseStream.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <Exceptions.h>
#include <limits>

std::shared_ptr<DatabaseDevice> BaseDatabase::iPod() const {
  auto device = _iPod.lock();
  if (!device) throw NilObjectException(QStringLiteral("database: the device object is gone"));
  return device;
}

std::shared_ptr<DeviceFiles> BaseDatabase::Files() const {
  return RequireObject(iPod()->Files(), "database: no file system");
}

void BaseDatabase::ReadDatabase(const std::shared_ptr<BaseDatabaseElement>& root, Keeping keeping) {
  _damage = {};
  // A root's total size is 32-bit: no record reaches past 2 GiB, so no more is read.
  const DeviceFiles::FileBytes file =
      Files()->ReadIntoMemory(_databaseFilePath, std::numeric_limits<std::int32_t>::max());
  // One buffer, read record by record with no system call; records that keep
  // views of it keep it alive.
  const bool views = keeping == Keeping::Views;
  DatabaseStream stream(file.Bytes, views ? file.Owner : nullptr, views ? nullptr : file.GiveBack);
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
  if (failed) App().ServerLoggerFWS().LogMessage(QStringLiteral("BaseDatabase.ReadDatabaseError"), QString());
}
