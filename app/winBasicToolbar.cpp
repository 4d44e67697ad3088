#include "winBasicToolbar.h"

#include "PageToolItems.h"

winBasicToolbar::winBasicToolbar()
    : tbrBack(PageToolItems::Button(QStringLiteral("tbrBack"), QStringLiteral("Back"),
                                    QStringLiteral("leftarrow"), PageToolItems::CancelKeys())),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrHardDrive(PageToolItems::Button(QStringLiteral("tbrHardDrive"), QStringLiteral("Copy To Hard Drive"),
                                         QStringLiteral("harddrive"), PageToolItems::DefaultKeys())) {
  Append(tbrBack);
  Append(ToolItem2);
  Append(tbrHardDrive);
}
