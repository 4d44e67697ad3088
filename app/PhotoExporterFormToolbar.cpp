/*
 * Builds the export page's toolbar by appending three items in order: a disabled blank button, a
 * space, and a Stop button that also answers the cancel keys.
 */
#include "PhotoExporterFormToolbar.h"

#include "PageToolItems.h"

PhotoExporterFormToolbar::PhotoExporterFormToolbar()
    : ToolItem1(PageToolItems::Button(QStringLiteral("ToolItem1"), QString(), QString())),
      ToolItem2(PageToolItems::Space(QStringLiteral("ToolItem2"))),
      tbrStop(PageToolItems::Button(QStringLiteral("tbrStop"), QStringLiteral("Stop"),
                                    QStringLiteral("stopsign"), PageToolItems::CancelKeys())) {
  ToolItem1->setEnabled(false);
  Append(ToolItem1);
  Append(ToolItem2);
  Append(tbrStop);
}
