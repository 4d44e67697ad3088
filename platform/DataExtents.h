#pragma once
// Where an open file holds data, as its file system tells it: holes (runs of
// zeros that take no room on the disk) are left out, so that a copy or a read
// of a sparse file touches its data alone.

#include <cstdint>
#include <vector>

struct DataExtent {
  std::int64_t Offset;
  std::int64_t Length;
};

// The data of the open file `fd` within its first `length` bytes, in order. A
// file system that cannot tell gives all of it as one extent.
std::vector<DataExtent> DataExtentsOf(int fd, std::int64_t length);
