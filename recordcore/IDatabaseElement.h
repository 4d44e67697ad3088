#pragma once
// What every record and data-object class of the device databases offers:
// reading itself, writing itself (which nothing does: the readers only read)
// and its size. Nothing calls through it, so it is a requirement each class is
// checked against where it is declared, not a base class: a base would cost
// every record of a large library a second table pointer.

#include <concepts>
#include <cstdint>
#include <memory>

class BinaryStream;
class DatabaseDevice;

template <class Element>
concept IDatabaseElement = requires(Element& element, const std::shared_ptr<DatabaseDevice>& device,
                                    BinaryStream& stream) {
  element.Read(device, stream);
  element.Write(stream);
  { element.GetSectionSize() } -> std::same_as<std::int32_t>;
};
