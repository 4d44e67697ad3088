#include "PhotoExporterFinishedToolbar.h"

#include "PageToolItems.h"

PhotoExporterFinishedToolbar::PhotoExporterFinishedToolbar()
    : tbrBack(PageToolItems::Button(QStringLiteral("tbrBack"), QStringLiteral("Back"),
                                    QStringLiteral("leftarrow"), PageToolItems::CancelKeys())),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrShow(PageToolItems::Button(QStringLiteral("tbrShow"), QStringLiteral("Show Copied Files"),
                                    QStringLiteral("folder1"), PageToolItems::DefaultKeys())) {
  Append(tbrBack);
  Append(ToolItem2);
  Append(tbrShow);
}
