#pragma once

#include <QString>

// The whole export, side by side on the same trees: the headless exporter on
// one core against the libgpod peer (JPEG quality 75), output on disk and in
// memory, and against TurboJPEG alone; all cores against one; beside another
// program writing to the same disk; peak memory as the photo count grows.
// Prints the ratios with the machine's load; says so and does nothing when
// the tools are not built.
void ComparePeers(const QString& workFolder);
