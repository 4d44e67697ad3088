#pragma once
// A device tree whose photos are stored only as full-resolution originals
// (JPEG files of `width` x `height`), written by our own fixture writer: libgpod
// writes no originals. `distinct` originals, each in a file of its own, are
// shared by the photos in turn; as many as there are photos is a device that
// keeps a file per photo. The photos are dealt in order into `albums` albums
// after the library ("Originals", or "Originals 1" and up for more than one).

#include <QString>

bool WriteOriginalsTree(const QString& root, int photos, int width, int height, int distinct = 4,
                        int albums = 1);
