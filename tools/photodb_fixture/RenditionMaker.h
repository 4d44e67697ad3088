#pragma once
// Stored renditions of a synthetic photo in every pixel layout the decoders read.

#include <QByteArray>
#include <QImage>

enum class Layout { ImageFile, RGB555, YUV422Interlaced, YUV420Planar, RGB565, RGB565BigEndian };

// A photo-like picture: gradients, shapes and a little noise, so JPEG has real work.
QImage SyntheticPhoto(int width, int height, unsigned seed);

// The bytes a device stores for `image` in `layout`: YUV in BT.601 video range,
// image files as JPEG at quality 90.
QByteArray MakeRendition(const QImage& image, Layout layout);
