#include "MHODFactory.h"

#include "MenuIndexMHOD.h"
#include "PlaylistPositionMHOD.h"
#include "UnicodeMHOD.h"

#include <UnknownMHOD.h>

namespace MHODFactory {
namespace {

std::shared_ptr<BaseMHODElement> MakeForType(std::int32_t type) {
  switch (type) {
  case 15:
  case 16:
    return std::make_shared<UnknownMHOD>(); // podcast addresses: not UTF-16
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  case 8:
  case 12:
  case 14:
  case 22:
  case 23:
    return std::make_shared<UnicodeMHOD>();
  case 52:
    return std::make_shared<MenuIndexMHOD>();
  case 100:
    return std::make_shared<PlaylistPositionMHOD>();
  default:
    return std::make_shared<UnknownMHOD>();
  }
}

} // namespace

std::shared_ptr<BaseMHODElement> ReadMHOD(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                          bool* headerValid) {
  BaseMHODElement header;
  header.Read(device, stream);
  if (headerValid) *headerValid = header.HeaderPassed();
  auto object = MakeForType(header.Type());
  object->SetHeader(header);
  object->Read(device, stream);
  return object;
}

} // namespace MHODFactory
