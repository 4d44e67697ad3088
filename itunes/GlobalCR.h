#pragma once
// The line end of the library file's markers and separators. Despite the name it
// is a line feed: the file is written with single line feeds.

#include <QString>

namespace GlobalCR {
const QString& cr();
} // namespace GlobalCR
