/* Shared by both parse probes (the product's in C++, the libgpod peer's in C). */
#define _GNU_SOURCE
#include "ParseProbe.h"

#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* Restricts the process to whichever CPU sched_getcpu reports at the call; a failure of
   sched_setaffinity is ignored. */
void PinToOneCore(void) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

void ResetPeak(void) {
  /* Returns freed heap to the system first, so the baseline resident size is low; writing 5 to
     clear_refs resets VmHWM to the current VmRSS. */
  malloc_trim(0);
  FILE* refs = fopen("/proc/self/clear_refs", "w");
  if (refs) {
    fputs("5", refs);
    fclose(refs);
  }
}

int64_t HeapInUse(void) {
  const struct mallinfo2 info = mallinfo2();
  /* Bytes held by allocated chunks plus bytes in mmapped blocks: what the result holds, free lists
     excluded. */
  return (int64_t)(info.uordblks + info.hblkhd);
}

int64_t ResidentBytes(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long long kb = -1;
  const size_t n = strlen(field);
  while (status && fgets(line, sizeof line, status))
    if (strncmp(line, field, n) == 0 && line[n] == ':') sscanf(line + n + 1, "%lld", &kb);
  if (status) fclose(status);
  return kb * 1024;
}

double ProcessorMilliseconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void PrintFigures(unsigned images, unsigned albums, double ms, int64_t heap, int64_t peak) {
  printf("images %u albums %u ms %.2f heap %lld peak %lld\n", images, albums, ms, (long long)heap,
         (long long)peak);
}
