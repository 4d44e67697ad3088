#pragma once
// The pixel conversions on each width of vector: the 256-bit forms are the
// default where the processor has them, and the 128-bit ones must give the
// same levels wherever they run.

#include "ArtworkPixels.h"

#include <QString>
#include <QTest>
#include <functional>

// The conversions on the given width while it lives.
class VectorWidth {
public:
  explicit VectorWidth(bool wide) { ArtworkPixels::UseWideVectors(wide); }
  ~VectorWidth() { ArtworkPixels::UseWideVectors(true); }
  VectorWidth(const VectorWidth&) = delete;
  VectorWidth& operator=(const VectorWidth&) = delete;
};

// A row named `name` for each width, its first column "wide"; `columns` adds the rest.
inline void AddVectorWidths(const QString& name, const std::function<void(QTestData&)>& columns) {
  for (const bool wide : {true, false})
    columns(QTest::newRow(qPrintable(
                name + (wide ? QStringLiteral(", 256-bit vectors") : QStringLiteral(", 128-bit vectors"))))
            << wide);
}

// True for a row of the wide vectors on a processor without them, which skips it.
inline bool WideVectorsMissing(bool wide) {
  return wide && !ArtworkPixels::WideVectors();
}
