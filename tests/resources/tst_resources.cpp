// Every picture the screens name is in the program and draws.

#include "Resources.h"

#include <QTest>

class ResourceTest : public QObject {
  Q_OBJECT
private slots:
  void everyNamedPictureDraws_data() {
    QTest::addColumn<QString>("name");
    QStringList names{"Snapwick_128x128", "ipod1", "iphone1", "leftarrow", "rightarrow", "harddrive",
                      "magnifyingglass", "stopsign", "folder1", "close1", "home1"};
    // Twelve frames, ProgressWheel0 to ProgressWheel11, join the eleven named pictures for 23
    // rows.
    for (int i = 0; i < 12; ++i) names << QStringLiteral("ProgressWheel%1").arg(i);
    for (const QString& n : names) QTest::newRow(qPrintable(n)) << n;
  }
  void everyNamedPictureDraws() {
    QFETCH(QString, name);
    // The size must come back exactly 64 by 64, not merely scaled in proportion.
    const QImage image = Resources::Picture(name, QSize(64, 64));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(64, 64));
    bool drawn = false;
    // The scan stops at the first pixel with non-zero alpha, so a fully transparent picture fails.
    for (int y = 0; y < 64 && !drawn; ++y)
      for (int x = 0; x < 64 && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(drawn);
  }
  void unknownNameGivesNull() { QVERIFY(Resources::Picture("nope").isNull()); }
};

QTEST_MAIN(ResourceTest)
#include "tst_resources.moc"
