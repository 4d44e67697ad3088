#include "DataExtents.h"

#include <cerrno>
#include <unistd.h>

std::vector<DataExtent> DataExtentsOf(int fd, std::int64_t length) {
  std::vector<DataExtent> extents;
  for (std::int64_t at = 0; at < length;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) {
      // No data past `at`; or a file system that cannot tell, whose files are all data.
      if (errno != ENXIO) extents.push_back({at, length - at});
      break;
    }
    if (data >= length) break;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0 || hole > length) hole = length;
    extents.push_back({data, hole - data});
    at = hole;
  }
  return extents;
}
