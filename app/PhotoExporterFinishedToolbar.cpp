/*
 * Builds the result page's toolbar: Back on Escape, a flexible space, and, only when show is true,
 * Show Copied Files on Return or Enter.
 */
#include "PhotoExporterFinishedToolbar.h"

#include "PageToolItems.h"

PhotoExporterFinishedToolbar::PhotoExporterFinishedToolbar(bool show)
    : tbrBack(PageToolItems::Button(QStringLiteral("tbrBack"), QStringLiteral("Back"),
                                    QStringLiteral("leftarrow"), PageToolItems::CancelKeys())),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrShow(show ? PageToolItems::Button(QStringLiteral("tbrShow"), QStringLiteral("Show Copied Files"),
                                           QStringLiteral("folder1"), PageToolItems::DefaultKeys())
                   : nullptr) {
  Append(tbrBack);
  Append(ToolItem2);
  // Without a folder to show, tbrShow stays null and is not appended, so the toolbar holds only
  // Back and the space.
  if (tbrShow) Append(tbrShow);
}
