#include "winNotCompatibleToolbar.h"

#include "PageToolItems.h"

winNotCompatibleToolbar::winNotCompatibleToolbar(const QString& siteName)
    : tbrClose(PageToolItems::Button(QStringLiteral("tbrClose"), QStringLiteral("Close Program"),
                                     QStringLiteral("close1"))),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrWebsite(PageToolItems::Button(QStringLiteral("tbrWebsite"), QStringLiteral("Visit ") + siteName,
                                       QStringLiteral("home1"))) {
  Append(tbrClose);
  Append(ToolItem2);
  Append(tbrWebsite);
}
