#pragma once
// Names of local files made from device-supplied texts.

#include <QString>

namespace LocalFileNames {
// The serial number itself when it is a plain name (letters, digits, "-", "_"),
// else a hash of it, so a device cannot steer where its copies go.
QString ForSerialNumber(const QString& serialNumber);
} // namespace LocalFileNames
