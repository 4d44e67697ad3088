#pragma once
// One database file of one device: its device path, and the guarded read of
// its record tree from the file's bytes, read once into memory.

#include "ReadDamage.h"

#include <QString>
#include <cstdint>
#include <memory>

class BaseDatabaseElement;
class DatabaseDevice;
class DeviceFiles;

class BaseDatabase {
public:
  explicit BaseDatabase(const std::shared_ptr<DatabaseDevice>& device) : _iPod(device) {}
  virtual ~BaseDatabase() = default;

  // How the records of a read hold what they keep of the file's bytes.
  enum class Keeping {
    Views, // views into the file's bytes, which stay in memory as long as the records
    Copies // copies of their own: the read gives back the bytes it has read past, as it reads on
  };
  // Reads the device file once into memory (DeviceFiles::ReadIntoMemory; a
  // file that cannot be read raises IOException to the caller), then the
  // whole of it into `root`. A failure while the tree is read is reported to
  // the server log and swallowed; what was read stays, and the failure counts
  // as damage like any damaged record the read met.
  virtual void ReadDatabase(const std::shared_ptr<BaseDatabaseElement>& root,
                            Keeping keeping = Keeping::Views);
  virtual std::shared_ptr<DatabaseDevice> iPod() const;
  virtual std::int32_t Version() const { return 0; }
  virtual void Parse() {}

  QString DatabaseFilePath() const { return _databaseFilePath; }
  // What the last read found damaged (nothing before a read).
  const ReadDamage& Damage() const { return _damage; }

protected:
  // The device's files; NilObjectException when the device or its files are gone.
  std::shared_ptr<DeviceFiles> Files() const;

  std::weak_ptr<DatabaseDevice> _iPod;
  QString _databaseFilePath;
  ReadDamage _damage;
};
