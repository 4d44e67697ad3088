/* A library that has only some of the functions: the binding must answer -1
 * for the others without calling anything. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t AMDeviceConnect(uint32_t device) {
  return device == 0 ? 7 : 0;
}
