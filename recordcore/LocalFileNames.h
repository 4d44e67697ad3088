#pragma once
// Names of local files made from device-supplied texts.

#include <QString>

namespace LocalFileNames {
// The serial number itself when it is a plain name (letters, digits, "-", "_"),
// else a hash of it, so a device cannot steer where its copies go.
QString ForSerialNumber(const QString& serialNumber);
// The name of the local copy of a device file: the cleaned device path; a path
// too long for one name is cut and followed by a short hash of the whole path,
// so that two long paths never share one copy.
QString ForDeviceFile(const QString& devicePath);
} // namespace LocalFileNames
