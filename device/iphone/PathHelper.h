#pragma once
// Parts of "/"-separated device paths.

#include <QString>

namespace PathHelper {

// The part after the last "/": the whole path without one, empty when it ends with "/".
QString GetFileName(const QString& path);

} // namespace PathHelper
