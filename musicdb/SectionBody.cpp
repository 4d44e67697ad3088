/*
 * Follows the weak link back to the owning section, refusing when it has expired.
 */
#include "SectionBody.h"

#include "ListContainerHeader.h"

#include <Exceptions.h>

std::shared_ptr<ListContainerHeader> SectionBody::Header() const {
  return RequireObject(_header.lock(), "section body without its section");
}
