/*
 * Reads and checks the start that every record shares. The first failed check of a run goes to the
 * server log, through one flag shared by all records. Also finds string children among data
 * objects by their type.
 */
#include "BaseDatabaseElement.h"

#include "StringMHOD.h"

#include <AppServices.h>
#include <BinaryStream.h>

namespace {
// One flag for the whole program: the first failed check sets it, and only ResetHeaderCheckReport
// clears it.
bool gHeaderCheckFailed = false;

void ReportFirstFailure(const QString& subject, const QString& text) {
  if (gHeaderCheckFailed) return;
  gHeaderCheckFailed = true;
  App().ServerLoggerFWS().LogMessage(subject, text);
}
} // namespace

bool BaseDatabaseElement::HeaderCheckFailedThisRun() { return gHeaderCheckFailed; }
void BaseDatabaseElement::ResetHeaderCheckReport() { gHeaderCheckFailed = false; }

bool BaseDatabaseElement::ValidateHeader(const QString& expectedIdentifier) {
  // The identifier is checked first, so a record that fails both checks reports only the
  // identifier, with the expected value as the text.
  if (_identifier != expectedIdentifier) {
    ReportFirstFailure(QStringLiteral("ValidateHeaderIdentifierFail"), expectedIdentifier);
    return false;
  }
  if (_headerSize < _requiredHeaderSize) {
    ReportFirstFailure(QStringLiteral("ValidateHeaderSizeFail"), QString::number(_requiredHeaderSize));
    return false;
  }
  return true;
}

void BaseDatabaseElement::ReadToHeaderEnd(BinaryStream& stream) {
  // The stream hands out no more than what remains, whatever the header claims.
  _unusedHeader = stream.Read(static_cast<std::int64_t>(_headerSize) - _requiredHeaderSize);
}

void BaseDatabaseElement::Read(const std::shared_ptr<iPod>& device, BinaryStream&) { _iPod = device; }

bool BaseDatabaseElement::ReadRecordStart(const std::shared_ptr<iPod>& device, BinaryStream& stream,
                                          const QString& expectedIdentifier) {
  // Qualified so the base version runs; a virtual call would reach the subclass's own Read again.
  BaseDatabaseElement::Read(device, stream);
  _identifier = QString::fromLatin1(stream.Read(4));
  _headerSize = stream.ReadInt32();
  return ValidateHeader(expectedIdentifier);
}

std::shared_ptr<StringMHOD> BaseDatabaseElement::GetChildByType(
    const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects, std::int32_t type) {
  // The first string child of that type wins, in vector order; nullptr when none matches.
  for (const auto& object : dataObjects) {
    auto text = std::dynamic_pointer_cast<StringMHOD>(object);
    if (text && text->Type() == type) return text;
    platform::Yield();
  }
  return nullptr;
}

QString BaseDatabaseElement::GetDataElement(const std::vector<std::shared_ptr<BaseMHODElement>>& dataObjects,
                                            std::int32_t type) {
  const auto child = GetChildByType(dataObjects, type);
  return child ? child->Data() : QString();
}

bool BaseDatabaseElement::AtEnd(BinaryStream& stream) { return stream.Remaining() <= 0; }
std::int64_t BaseDatabaseElement::Position(BinaryStream& stream) { return stream.Position(); }
