#include "GlobalCR.h"

namespace GlobalCR {

const QString& cr() {
  // Built once on first call; QChar(10) is the line feed.
  static const QString value(QChar(10));
  return value;
}

} // namespace GlobalCR
