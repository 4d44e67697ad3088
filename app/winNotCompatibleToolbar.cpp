/*
 * Builds the incompatibility page's toolbar: an optional Back, Close Program, a space, and a
 * website button labelled with `siteName`.
 */
#include "winNotCompatibleToolbar.h"

#include "PageToolItems.h"

winNotCompatibleToolbar::winNotCompatibleToolbar(const QString& siteName, bool back)
    : tbrBack(back ? PageToolItems::Button(QStringLiteral("tbrBack"), QStringLiteral("Back"),
                                           QStringLiteral("leftarrow"), PageToolItems::CancelKeys())
                   : nullptr),
      tbrClose(PageToolItems::Button(QStringLiteral("tbrClose"), QStringLiteral("Close Program"),
                                     QStringLiteral("close1"))),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrWebsite(PageToolItems::Button(QStringLiteral("tbrWebsite"), QStringLiteral("Visit ") + siteName,
                                       QStringLiteral("home1"))) {
  // Without `back`, tbrBack is null and skipped, so Close Program comes first; the page's
  // ToolbarAction tells the buttons apart by these names.
  if (tbrBack) Append(tbrBack);
  Append(tbrClose);
  Append(ToolItem2);
  Append(tbrWebsite);
}
