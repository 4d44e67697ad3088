#pragma once
/* What a parse probe measures about itself, the same way for the product's
 * reader and for the libgpod peer: processor time on one core, the heap its
 * result holds, and how far its resident memory peaked above the start. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pins the calling process to the processor it runs on. */
void PinToOneCore(void);
/* Starts a measurement: the peak resident size is reset to the current one. */
void ResetPeak(void);
int64_t HeapInUse(void);
/* "VmRSS" or "VmHWM" of /proc/self/status, in bytes. */
int64_t ResidentBytes(const char* field);
double ProcessorMilliseconds(void);
/* The one line a probe prints: images, albums, milliseconds, heap and peak growth. */
void PrintFigures(unsigned images, unsigned albums, double ms, int64_t heap, int64_t peak);

#ifdef __cplusplus
}
#endif
