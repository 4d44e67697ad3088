#pragma once
// Reads one data object of the music database by its type.

#include <QString>
#include <cstdint>
#include <memory>

class BaseMHODElement;
class BinaryStream;
class DatabaseDevice;

namespace MHODFactory {

// Reads the common header at the stream's position, then, inside the object's
// total size, the body of the class its type chooses: text, menu index,
// playlist position, or raw bytes. Never null; the object keeps copies of its
// bytes. `headerValid`, when given, tells whether the header check passed (a
// failed one still gives an object, read from 8 bytes into the record, and is
// noted as damage of the read).
std::shared_ptr<BaseMHODElement> ReadMHOD(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                          bool* headerValid = nullptr);

// What reading a data object in passing tells of it: for a text object, also
// where its text lies in the stream's bytes.
struct Seen {
  std::int32_t Type = 0;
  bool HeaderValid = false;
  const char* Text = nullptr;
  std::int64_t TextSize = 0;
};
// Reads the data object at the stream's position exactly as ReadMHOD does: the
// stream ends in the same place and the same damage is noted; nothing is kept.
Seen SkipMHOD(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream);

// Whether ReadMHOD makes a text object (a UnicodeMHOD) of `type`.
bool IsTextType(std::int32_t type);

} // namespace MHODFactory
