#pragma once
// Reads one data object of the music database by its type.

#include <memory>

class BaseMHODElement;
class BinaryStream;
class DatabaseDevice;

namespace MHODFactory {

// Reads the common header at the stream's position, then the body of the
// class its type chooses: text, menu index, playlist position, or raw bytes.
// Never null. `headerValid`, when given, tells whether the header check passed
// (a failed one still gives an object, read from 8 bytes into the record, and
// is noted as damage of the read).
std::shared_ptr<BaseMHODElement> ReadMHOD(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                          bool* headerValid = nullptr);

} // namespace MHODFactory
