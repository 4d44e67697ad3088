/*
 * Reads and checks the common start of a database record (a four-byte identifier and a 32-bit
 * header size), keeps any header bytes beyond those the record requires, and turns each
 * inconsistency between the sizes a record claims and the bytes the stream still holds into a
 * damage note with a readable message. ReadRecordStart leads to ReadHeaderStart, which validates;
 * ReadToHeaderEnd, RecordEnd and ResumeAfterInside then bound the rest of the record. A header
 * check that fails is also sent to the server log, but only the first one until
 * ResetHeaderCheckReport clears the shared flag. GetChildByType and GetDataElement look up a
 * string data object by its type.
 */
#include "BaseDatabaseElement.h"

#include "DatabaseStream.h"
#include "StringMHOD.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <QLatin1StringView>
#include <algorithm>

namespace {
// Shared by every element: set by the first failed header check and cleared only by
// ResetHeaderCheckReport, so later failures are still noted as damage but never logged again.
bool gHeaderCheckFailed = false;

void ReportFirstFailure(const QString& subject, const QString& text) {
  if (gHeaderCheckFailed) return;
  gHeaderCheckFailed = true;
  App().ServerLoggerFWS().LogMessage(subject, text);
}

// Four identifier bytes as a reader can show them: printable ASCII as it is, anything else escaped.
QString Shown(const char* bytes, int length) {
  QString text;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // For example, the byte 'm' shows as m, while 0x00 shows as \x00; 0x7F and everything above it
    // are escaped too.
    text += c >= 0x20 && c < 0x7F ? QString(QLatin1Char(static_cast<char>(c)))
                                  : QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
  }
  return text;
}
} // namespace

bool BaseDatabaseElement::HeaderCheckFailedThisRun() {
  return gHeaderCheckFailed;
}
void BaseDatabaseElement::ResetHeaderCheckReport() {
  gHeaderCheckFailed = false;
}

QString BaseDatabaseElement::Identifier() const {
  // Only the bytes actually read are shown: after a stream that ended inside the identifier the
  // length is below 4.
  return QString::fromLatin1(_identifier.data(), _identifierLength);
}

void BaseDatabaseElement::SetIdentifier(const char (&identifier)[5]) {
  // Copies the four characters and leaves out the literal's terminating NUL.
  std::copy(identifier, identifier + 4, _identifier.begin());
  _identifierLength = 4;
}

bool BaseDatabaseElement::IdentifierIs(const QString& expected) const {
  // A read identifier shorter than `expected` never matches, so a cut identifier fails here before
  // any character is compared.
  if (expected.size() != _identifierLength) return false;
  for (qsizetype i = 0; i < expected.size(); ++i)
    if (expected[i] != QLatin1Char(_identifier[static_cast<std::size_t>(i)])) return false;
  return true;
}

bool BaseDatabaseElement::ValidateHeader(const QString& expectedIdentifier) {
  // Cleared first, so any return false below leaves the element marked as not passed.
  _headerPassed = false;
  if (!IdentifierIs(expectedIdentifier)) {
    ReportFirstFailure(QStringLiteral("ValidateHeaderIdentifierFail"), expectedIdentifier);
    return false;
  }
  // For example, a header size of 12 against a required 24 fails here.
  if (_headerSize < _requiredHeaderSize) {
    ReportFirstFailure(QStringLiteral("ValidateHeaderSizeFail"), QString::number(_requiredHeaderSize));
    return false;
  }
  _headerPassed = true;
  return true;
}

void BaseDatabaseElement::ReadToHeaderEnd(BinaryStream& stream) {
  // The stream hands out no more than what remains, whatever the header claims.
  const std::int64_t tailStart = stream.Position();
  // For example, a header of 40 bytes with 24 required leaves 16 bytes to keep.
  const std::int64_t claimed = static_cast<std::int64_t>(_headerSize) - _requiredHeaderSize;
  _unusedHeader = KeptBytes::Read(stream, claimed);
  // Fewer bytes than claimed means the stream ran out inside the header.
  if (_unusedHeader.Bytes().size() < claimed)
    NoteShortHeader(stream, tailStart, _unusedHeader.Bytes().size());
}

void BaseDatabaseElement::NoteShortHeader(BinaryStream& stream, std::int64_t tailStart,
                                          std::int64_t found) const {
  NoteDamage(stream, ReadDamage::Kind::HeaderCut, [&] {
    // Offsets are given from the header's start. For example, with 24 required, tailStart 124 and
    // 6 bytes found, the message says offset 100 and 30 bytes found.
    return QStringLiteral("%1 at offset %2: expected a header of %3 bytes, found %4 bytes left")
        .arg(Identifier())
        .arg(tailStart - _requiredHeaderSize)
        .arg(_headerSize)
        .arg(_requiredHeaderSize + found);
  });
}

// Records keep no device object of their own: of all of them only a rendition
// reaches device files later, and it keeps the device itself.
void BaseDatabaseElement::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream&) {}

bool BaseDatabaseElement::ReadRecordStart(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                          const QString& expectedIdentifier) {
  BaseDatabaseElement::Read(device, stream);
  return ReadHeaderStart(stream, stream.Position(), expectedIdentifier);
}

bool BaseDatabaseElement::ReadHeaderStart(BinaryStream& stream, std::int64_t start,
                                          const QString& expectedIdentifier) {
  // Zeroed so that bytes left unread after a short read do not keep the previous record's
  // identifier.
  _identifier.fill(0);
  // ReadBytes returns how many bytes it read; that count becomes the identifier's length.
  _identifierLength = static_cast<std::uint8_t>(stream.ReadBytes(_identifier.data(), 4));
  _headerSize = stream.ReadInt32();
  if (ValidateHeader(expectedIdentifier)) return true;
  const QString& expected = expectedIdentifier;
  // A wrong identifier is reported in preference to a wrong size, since the size of an unknown
  // record means nothing.
  if (!IdentifierIs(expected))
    NoteDamage(stream, ReadDamage::Kind::Identifier, [&] {
      // A length under 4 means the data ended before the identifier was complete.
      return _identifierLength < 4
                 ? QStringLiteral("%1 at offset %2: expected its identifier, found the end of the data")
                       .arg(expected)
                       .arg(start)
                 : QStringLiteral("%1 at offset %2: expected the identifier \"%1\", found \"%3\"")
                       .arg(expected)
                       .arg(start)
                       .arg(Shown(_identifier.data(), _identifierLength));
    });
  else
    NoteDamage(stream, ReadDamage::Kind::HeaderSize, [&] {
      return QStringLiteral("%1 at offset %2: expected a header of at least %3 bytes, found %4")
          .arg(expected)
          .arg(start)
          .arg(_requiredHeaderSize)
          .arg(_headerSize);
    });
  return false;
}

std::int64_t BaseDatabaseElement::RecordEnd(BinaryStream& stream, std::int64_t start) const {
  std::int64_t end = start + _sectionSize;
  // A total smaller than its own header cannot hold the header; the end falls back to the header's
  // end so that reading goes on from there.
  if (_sectionSize < _headerSize) {
    NoteDamage(stream, ReadDamage::Kind::TotalSize, [&] {
      return QStringLiteral(
                 "%1 at offset %2: expected a total size of at least its header's %3 bytes, found %4")
          .arg(Identifier())
          .arg(start)
          .arg(_headerSize)
          .arg(_sectionSize);
    });
    end = start + _headerSize;
  }
  // Noted, yet the end that reaches past the data is still returned.
  if (end > stream.End())
    NoteDamage(stream, ReadDamage::Kind::PastEnd, [&] {
      return QStringLiteral("%1 at offset %2: expected a total size of %3 bytes, found %4 bytes left")
          .arg(Identifier())
          .arg(start)
          .arg(end - start)
          .arg(stream.End() - start);
    });
  return end;
}

void BaseDatabaseElement::ResumeAfterInside(BinaryStream& stream, const ReadMark& before, std::int64_t start,
                                            std::int64_t end) const {
  const ReadMark after = MarkOf(stream);
  // Short reads that happened while no inner read noted damage of its own mean the contents were
  // cut off, and this record notes it.
  if (after.ShortReads != before.ShortReads && after.Damage == before.Damage)
    NoteDamage(stream, ReadDamage::Kind::ContentsCut, [&] {
      return QStringLiteral("%1 at offset %2: expected its contents to end within its %3 bytes, found them "
                            "cut off at offset %4")
          .arg(Identifier())
          .arg(start)
          .arg(end - start)
          .arg(stream.LastReadPastEnd());
    });
  // The stream clamps a position past the data it may read to that data's end.
  if (after.ShortReads != before.ShortReads || MarkOf(stream).Damage != before.Damage)
    stream.SetPosition(end);
}

void BaseDatabaseElement::NoteChildLoopDamage(BinaryStream& stream, std::int64_t claimed, std::int64_t read,
                                              const char* childIdentifier) const {
  NoteDamage(stream, ReadDamage::Kind::ChildCount, [&] {
    return QStringLiteral("%1: expected %2 %3 records, found %4 before the end of its data at offset %5")
        .arg(Identifier())
        .arg(claimed)
        .arg(QLatin1String(childIdentifier))
        .arg(read)
        .arg(stream.Position());
  });
}

void BaseDatabaseElement::NoteCutOffChild(BinaryStream& stream, const ReadMark& before, std::int64_t start,
                                          const char* childIdentifier) const {
  const ReadMark after = MarkOf(stream);
  // Notes damage only when the child ran short and noted nothing itself, so the same cut is never
  // reported twice.
  if (after.ShortReads == before.ShortReads || after.Damage != before.Damage) return;
  NoteDamage(stream, ReadDamage::Kind::ChildCut, [&] {
    return QStringLiteral(
               "%1 at offset %2 inside %3: expected it to end within its data, found it cut off at "
               "offset %4")
        .arg(QLatin1String(childIdentifier))
        .arg(start)
        .arg(Identifier())
        .arg(stream.LastReadPastEnd());
  });
}

std::size_t BaseDatabaseElement::Room(std::int64_t count, BinaryStream& stream, std::int64_t smallest) {
  // For example, a count of 1000 with 240 bytes left and a smallest size of 24 gives room for 10;
  // a negative count gives 0.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, stream.Remaining() / smallest));
}

ReadDamage* BaseDatabaseElement::DamageOf(BinaryStream& stream) {
  return DatabaseStream::DamageOf(stream);
}

std::shared_ptr<StringMHOD>
BaseDatabaseElement::GetChildByType(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects,
                                    std::int32_t type) {
  for (const auto& object : dataObjects) {
    // The type first: it is one load, the class test a walk of the class tree.
    if (object && object->Type() == type && dynamic_cast<StringMHOD*>(object.get()))
      return std::static_pointer_cast<StringMHOD>(object);
    // Reached only for objects that do not match, so a long list yields once for each of them.
    platform::Yield();
  }
  return nullptr;
}

QString BaseDatabaseElement::GetDataElement(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects,
                                            std::int32_t type) {
  const auto child = GetChildByType(dataObjects, type);
  // No matching child gives an empty string.
  return child ? child->Data() : QString();
}
