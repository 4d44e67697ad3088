#pragma once

#include <QString>

// The whole export, side by side on the same trees: the headless exporter on
// one core against the libgpod peer (JPEG quality 75), output on disk and in
// memory, and against TurboJPEG alone; all cores against one; beside another
// program writing to the same disk; peak memory as the photo count grows.
// Prints the ratios with the machine's load; says so and does nothing when
// the tools are not built.
//
// What it showed on an 8-core virtual machine: 2,000 photos went 3–5 times as
// fast on 8 cores as on one (the start, the database and the last flush do
// not shrink with cores), and the 176 × 132 photos of the smallest devices,
// each file flushed on its own, took up to 1.3 times the processor time on a
// disk that they take in memory.
void ComparePeers(const QString& workFolder);
