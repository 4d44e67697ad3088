/*
 * Builds the device selection page's toolbar: a Search button, a space, and a Next button that
 * also takes the default keys, appended in that order.
 */
#include "winSelectIDeviceToolbar.h"

#include "PageToolItems.h"

winSelectIDeviceToolbar::winSelectIDeviceToolbar()
    : ToolItem2(PageToolItems::Button(QStringLiteral("ToolItem2"), QStringLiteral("Search"),
                                      QStringLiteral("magnifyingglass"))),
      ToolItem1(PageToolItems::Space(QStringLiteral("ToolItem1"))),
      tbrNext(PageToolItems::Button(QStringLiteral("tbrNext"), QStringLiteral("Next"),
                                    QStringLiteral("rightarrow"), PageToolItems::DefaultKeys())) {
  Append(ToolItem2);
  Append(ToolItem1);
  Append(tbrNext);
}
