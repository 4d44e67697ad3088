// The image-file module: Qt's image readers and writers for a program that
// does not link Qt Gui, loaded by ImageFileCodec when a photo first needs them.
#include "QtImageFiles.h"

extern "C" __attribute__((visibility("default"))) const ImageFileCodec* SnapwickImageFileCodec() {
  return &QtImageFiles::Instance();
}
