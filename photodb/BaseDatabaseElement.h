#pragma once
// One record of a device database: the identifier / header size / total size
// header, the header check, and the header bytes this reader does not know.

#include <Cooperative.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class BaseMHODElement;
class BinaryStream;
class StringMHOD;
class iPod;

class BaseDatabaseElement {
public:
  virtual ~BaseDatabaseElement() = default;

  // Identifier equal and header at least the required size. Only the first
  // failure of a program run is reported to the server log.
  virtual bool ValidateHeader(const QString& expectedIdentifier);
  // Keeps the header bytes past the known fields; leaves the stream at the first child.
  virtual void ReadToHeaderEnd(BinaryStream& stream);
  virtual void Read(const std::shared_ptr<iPod>& device, BinaryStream& stream);
  virtual std::int32_t GetSectionSize() { return 0; }
  virtual QString GetDataElement(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects, std::int32_t type);
  virtual std::shared_ptr<StringMHOD> GetChildByType(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects,
                                                     std::int32_t type);

  QString Identifier() const { return _identifier; }
  std::int32_t RecordHeaderSize() const { return _headerSize; }
  std::int32_t RecordSectionSize() const { return _sectionSize; }
  std::int32_t RequiredHeaderSize() const { return _requiredHeaderSize; }
  const QByteArray& UnusedHeader() const { return _unusedHeader; }

  static bool HeaderCheckFailedThisRun();
  static void ResetHeaderCheckReport();  // tests: a fresh program run

protected:
  // Base Read, identifier, header size and header check, in the order every record reads them.
  bool ReadRecordStart(const std::shared_ptr<iPod>& device, BinaryStream& stream, const QString& expectedIdentifier);
  std::shared_ptr<iPod> Device() const { return _iPod.lock(); }

  // Reads at most `count` children with `readOne`; stops at the end of data or
  // when a child consumed nothing, so a corrupt count cannot spin or allocate.
  template <class ReadOne> static void ReadChildren(std::int64_t count, BinaryStream& stream, ReadOne readOne);
  static bool AtEnd(BinaryStream& stream);
  static std::int64_t Position(BinaryStream& stream);

  std::weak_ptr<iPod> _iPod;
  std::int32_t _requiredHeaderSize = 0;
  QString _identifier;
  std::int32_t _headerSize = 0;
  std::int32_t _sectionSize = 0;
  QByteArray _unusedHeader;
};

template <class ReadOne> void BaseDatabaseElement::ReadChildren(std::int64_t count, BinaryStream& stream, ReadOne readOne) {
  for (std::int64_t i = 0; i < count; ++i) {
    if (AtEnd(stream)) break;
    const std::int64_t start = Position(stream);
    readOne();
    platform::Yield();
    if (Position(stream) == start) break;
  }
}
