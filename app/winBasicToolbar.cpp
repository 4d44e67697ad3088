/*
 * Builds the summary page's toolbar in order: Back, a space, then Copy To Hard Drive only when
 * `copy` is true.
 */
#include "winBasicToolbar.h"

#include "PageToolItems.h"

winBasicToolbar::winBasicToolbar(bool copy)
    : tbrBack(PageToolItems::Button(QStringLiteral("tbrBack"), QStringLiteral("Back"),
                                    QStringLiteral("leftarrow"), PageToolItems::CancelKeys())),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrHardDrive(copy ? PageToolItems::Button(QStringLiteral("tbrHardDrive"),
                                                QStringLiteral("Copy To Hard Drive"),
                                                QStringLiteral("harddrive"), PageToolItems::DefaultKeys())
                        : nullptr) {
  Append(tbrBack);
  Append(ToolItem2);
  // Without a copy, tbrHardDrive stays null and is left out, so the bar ends at the space.
  if (tbrHardDrive) Append(tbrHardDrive);
}
