#pragma once
// One record of a device database: the identifier / header size / total size
// header, the header check, and the header bytes this reader does not know.

#include "KeptBytes.h"
#include "ReadDamage.h"

#include <BinaryStream.h>
#include <Cooperative.h>
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class BaseMHODElement;
class StringMHOD;
class DatabaseDevice;

class BaseDatabaseElement {
public:
  virtual ~BaseDatabaseElement() = default;

  // Identifier equal and header at least the required size. Only the first
  // failure of a program run is reported to the server log.
  virtual bool ValidateHeader(const QString& expectedIdentifier);
  // Keeps the header bytes past the known fields; leaves the stream at the first child.
  virtual void ReadToHeaderEnd(BinaryStream& stream);
  virtual void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream);
  virtual std::int32_t GetSectionSize() { return 0; }
  virtual QString GetDataElement(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects,
                                 std::int32_t type);
  virtual std::shared_ptr<StringMHOD>
  GetChildByType(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects, std::int32_t type);

  QString Identifier() const;
  std::int32_t RecordHeaderSize() const { return _headerSize; }
  std::int32_t RecordSectionSize() const { return _sectionSize; }
  std::int32_t RequiredHeaderSize() const { return _requiredHeaderSize; }
  // The header's bytes past the fields this reader knows.
  virtual QByteArray UnusedHeader() const { return _unusedHeader.Bytes(); }
  // Whether the last header check of this record passed.
  bool HeaderPassed() const { return _headerPassed; }
  // Whether the record may keep views into the bytes it is read from rather
  // than copies (RecordBytes): only where its storage keeps those bytes alive
  // (DatabaseStream::Make), or where it lives no longer than the read.
  bool KeepsViews() const { return _keepsViews; }
  void KeepViews(bool keep) { _keepsViews = keep; }

  static bool HeaderCheckFailedThisRun();
  static void ResetHeaderCheckReport(); // tests: a fresh program run

protected:
  // Base Read, identifier, header size and header check, in the order every record reads them.
  bool ReadRecordStart(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                       const QString& expectedIdentifier);
  // Identifier, header size and header check of the record that starts at `start`;
  // a failed check is noted as damage of the read.
  bool ReadHeaderStart(BinaryStream& stream, std::int64_t start, const QString& expectedIdentifier);
  void SetIdentifier(const char (&identifier)[5]);

  // Where the record that starts at `start` ends by its total size. A total
  // below the header size is damage: the record then ends with its header. So
  // is an end past the end of the data it lies in (its parent's, or the file's).
  std::int64_t RecordEnd(BinaryStream& stream, std::int64_t start) const;
  // Notes a header whose tail, from `tailStart`, has only `found` of its bytes.
  void NoteShortHeader(BinaryStream& stream, std::int64_t tailStart, std::int64_t found) const;

  // Reads what lies inside the record that starts at `start` (its header's
  // tail, its children) with `body`, the total size read: nothing it reads
  // reaches past the record's end (RecordEnd) or its parent's. When something
  // inside was found damaged (a count, a length or a header size pointing past
  // that end, a child failing its check), the read resumes at the record's
  // end, so that its parent reads its next record from the right place.
  template <class Body> void ReadInside(BinaryStream& stream, std::int64_t start, Body body);

  // Reads at most `count` children with `readOne`, which returns whether the
  // child passed its header check. The loop ends at the end of data (narrowed
  // to the parent record by its reader), when a child fails its check (it stays
  // in the list, once) or consumes nothing; a count the data cannot hold, and a
  // child that runs past the end, are noted as damage. With kUntilEndOfData the
  // children simply run to the end of data.
  static constexpr std::int64_t kUntilEndOfData = std::numeric_limits<std::int64_t>::max();
  template <class ReadOne>
  void ReadChildren(std::int64_t count, BinaryStream& stream, const char* childIdentifier, ReadOne readOne);

  // How many children of at least `smallest` bytes the data left can hold, at
  // most `count`: room is made for that many at once, never for a claim alone.
  static std::size_t Room(std::int64_t count, BinaryStream& stream, std::int64_t smallest);
  // Notes a finding of `kind` as damage of the read; `words` (a function
  // returning a QString) puts it into words, when the read keeps them.
  template <class Words>
  static void NoteDamage(BinaryStream& stream, ReadDamage::Kind kind, const Words& words, int findings = 1);
  // The damage record of `stream` when it is a database stream, else null.
  static ReadDamage* DamageOf(BinaryStream& stream);
  // While it lives, the findings of the read are in one list of records (ReadDamage::BeginList).
  class DamageList {
  public:
    explicit DamageList(BinaryStream& stream)
        : _damage(DamageOf(stream)), _outer(_damage ? _damage->BeginList() : 0) {}
    ~DamageList() {
      if (_damage) _damage->EndList(_outer);
    }
    DamageList(const DamageList&) = delete;
    DamageList& operator=(const DamageList&) = delete;

  private:
    ReadDamage* _damage;
    std::uint64_t _outer;
  };

  // Where a read stands in what it found: damage noted and reads that ran past
  // the end of data, counted. Two marks tell what happened between them.
  struct ReadMark {
    std::int64_t Damage = 0;
    std::int64_t ShortReads = 0;
  };
  static ReadMark MarkOf(const BinaryStream& stream) { return {stream.Findings(), stream.ShortReads()}; }

  // In this order the fields fill 24 bytes beside the table pointer, no padding
  // among them: a photo library holds a few of these records for every photo.
  KeptBytes _unusedHeader;
  std::int32_t _headerSize = 0;
  std::int32_t _sectionSize = 0;
  std::array<char, 4> _identifier{};
  std::int16_t _requiredHeaderSize = 0; // a few dozen bytes for every record kind
  std::uint8_t _identifierLength : 3 = 0;
  bool _headerPassed : 1 = false;
  bool _keepsViews : 1 = false;

private:
  // The identifier read equals `expected`, letter for letter: every record
  // checks one, and a text comparison costs many times these four.
  bool IdentifierIs(const QString& expected) const;
  void NoteChildLoopDamage(BinaryStream& stream, std::int64_t claimed, std::int64_t read,
                           const char* childIdentifier) const;
  // A child that read past the end without telling why is noted as cut off.
  void NoteCutOffChild(BinaryStream& stream, const ReadMark& before, std::int64_t start,
                       const char* childIdentifier) const;
  void ResumeAfterInside(BinaryStream& stream, const ReadMark& before, std::int64_t start,
                         std::int64_t end) const;
};

template <class Words>
void BaseDatabaseElement::NoteDamage(BinaryStream& stream, ReadDamage::Kind kind, const Words& words,
                                     int findings) {
  stream.AddFinding();
  if (ReadDamage* damage = DamageOf(stream)) damage->Note(kind, words, findings);
}

template <class ReadOne>
void BaseDatabaseElement::ReadChildren(std::int64_t count, BinaryStream& stream, const char* childIdentifier,
                                       ReadOne readOne) {
  const DamageList list(stream);
  for (std::int64_t read = 0; read < count; ++read) {
    if (stream.Remaining() <= 0) {
      if (count != kUntilEndOfData) NoteChildLoopDamage(stream, count, read, childIdentifier);
      return;
    }
    const std::int64_t start = stream.Position();
    const ReadMark before = MarkOf(stream);
    const bool passed = readOne();
    platform::Yield();
    NoteCutOffChild(stream, before, start, childIdentifier);
    if (!passed || stream.Position() == start) return;
  }
}

template <class Body>
void BaseDatabaseElement::ReadInside(BinaryStream& stream, std::int64_t start, Body body) {
  const std::int64_t end = RecordEnd(stream, start);
  const ReadMark before = MarkOf(stream);
  {
    const auto inside = stream.NarrowTo(end);
    body();
  }
  ResumeAfterInside(stream, before, start, end);
}
