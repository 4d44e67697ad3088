#pragma once
// A device tree whose photos are stored only as full-resolution originals
// (JPEG files of `width` x `height`), written by our own fixture writer: libgpod
// writes no originals.

#include <QString>

bool WriteOriginalsTree(const QString& root, int photos, int width, int height);
