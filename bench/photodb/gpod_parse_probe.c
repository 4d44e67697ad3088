/* gpod_parse_probe DEVICE-ROOT
 * The libgpod peer of photodb_parse_probe: parses the tree's photo database
 * with libgpod on one core and prints the same figures (ParseProbe.h). */
#include "ParseProbe.h"

#include <glib.h>
#include <gpod/itdb.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gpod_parse_probe DEVICE-ROOT\n");
    return 2;
  }
  PinToOneCore();
  ResetPeak();
  const int64_t heap = HeapInUse(), resident = ResidentBytes("VmRSS");
  const double start = ProcessorMilliseconds();
  GError* error = NULL;
  Itdb_PhotoDB* db = itdb_photodb_parse(argv[1], &error);
  const double ms = ProcessorMilliseconds() - start;
  if (!db || !db->photos) {
    fprintf(stderr, "libgpod read no photos: %s\n", error ? error->message : "no reason given");
    return 1;
  }
  PrintFigures(g_list_length(db->photos), g_list_length(db->photoalbums), ms, HeapInUse() - heap,
               ResidentBytes("VmHWM") - resident);
  return 0;
}
