/*
 * Cuts a path after its last "/"; without one, lastIndexOf's -1 keeps it whole.
 */
#include "PathHelper.h"

namespace PathHelper {

QString GetFileName(const QString& path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace PathHelper
