#pragma once
// The reference of the whole export: JPEG encoding alone of the same pictures
// with TurboJPEG (the same settings as the export), each file written and
// renamed into place, the folder flushed once. The pictures are decoded first,
// outside the time.

#include <QString>

struct ReferenceTime {
  double WallSeconds = -1; // negative when the tree cannot be read
  double CpuSeconds = -1;
};

// The photos of albums 1 and up of the device tree at `root`, written into `out`.
ReferenceTime TurboJpegAlone(const QString& root, const QString& out);
