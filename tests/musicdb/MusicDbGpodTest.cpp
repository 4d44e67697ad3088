// Music databases written by libgpod, plain and compressed, must read as
// libgpod itself reads them back (its itdb_parse, dumped by the fixture tool
// with the dump's keys and rules), field by field.
#include "TestDevice.h"

#include <MusicDatabase.h>
#include <MusicDbJson.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

QJsonObject ReadJson(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) qWarning("JSON: %s", qPrintable(error.errorString()));
  return document.object();
}

QJsonObject Oracle(const QString& tree) {
  QFile file(tree + "/oracle.json");
  return file.open(QIODevice::ReadOnly) ? ReadJson(file.readAll()) : QJsonObject();
}

// Ours, read through the device object with the music switch on.
QJsonObject Ours(const QString& tree, QString* damage = nullptr) {
  Volumes::Register(tree);
  const auto device = iPod::CreateiPod(FolderItem(tree));
  device->ParseMusicDB = true;
  device->Refresh();
  Volumes::Unregister(tree);
  if (damage) *damage = device->iTunesDB()->Damage().First();
  return ReadJson(MusicDbJson::Dump(*device->iTunesDB()));
}

// Every key of `expected` must have the same value in `actual`; the first difference, named.
QString FirstDifference(const QString& where, const QJsonObject& actual, const QJsonObject& expected) {
  for (auto it = expected.begin(); it != expected.end(); ++it)
    if (actual.value(it.key()) != it.value())
      return QStringLiteral("%1 \"%2\": ours %3, libgpod %4")
          .arg(where, it.key(),
               QString::fromUtf8(
                   QJsonDocument(QJsonArray{actual.value(it.key())}).toJson(QJsonDocument::Compact)),
               QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
  return {};
}

QList<qint64> IdList(const QJsonValue& value) {
  QList<qint64> ids;
  for (const QJsonValue& id : value.toArray())
    ids << id.toInteger();
  return ids;
}

} // namespace

class MusicDbGpodTest : public QObject {
  Q_OBJECT

private slots:
  void sameAsLibgpod_data();
  void sameAsLibgpod();
  void itemsThatNameNoTrack();
};

void MusicDbGpodTest::sameAsLibgpod_data() {
  QTest::addColumn<QString>("tree");
  for (const QString& name : QStringLiteral(SNAPWICK_GPOD_MUSIC_CASES).split(QLatin1Char(',')))
    for (const char* form : {"plain", "compressed"})
      QTest::addRow("%s %s", qPrintable(name), form)
          << QStringLiteral(SNAPWICK_GPOD_MUSIC "/%1/%2").arg(name, form);
}

void MusicDbGpodTest::sameAsLibgpod() {
  QFETCH(QString, tree);
  const QJsonObject expected = Oracle(tree);
  QVERIFY2(expected.contains("tracks"), qPrintable(tree));
  TestDevice env;
  QString damage;
  const QJsonObject ours = Ours(tree, &damage);
  QCOMPARE(damage, QString()); // nothing libgpod writes reads as damaged
  QCOMPARE(ours.keys(), expected.keys());
  QCOMPARE(ours.value("file"), expected.value("file"));
  QCOMPARE(ours.value("version"), expected.value("version"));

  const QJsonArray ourTracks = ours.value("tracks").toArray(),
                   theirTracks = expected.value("tracks").toArray();
  QCOMPARE(ourTracks.size(), theirTracks.size());
  QSet<qint64> trackIds;
  for (qsizetype i = 0; i < ourTracks.size(); ++i) {
    const QJsonObject track = ourTracks[i].toObject();
    QCOMPARE(track.keys(), theirTracks[i].toObject().keys());
    const QString difference =
        FirstDifference(QStringLiteral("track %1").arg(i), track, theirTracks[i].toObject());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    trackIds << track.value("id").toInteger();
  }

  const QJsonArray ourLists = ours.value("playlists").toArray(),
                   theirLists = expected.value("playlists").toArray();
  QCOMPARE(ourLists.size(), theirLists.size());
  for (qsizetype i = 0; i < ourLists.size(); ++i) {
    QJsonObject playlist = ourLists[i].toObject();
    // libgpod keeps only the items it could bind; ours keeps every item.
    QJsonArray bound;
    for (const QJsonValue& id : playlist.value("item_track_ids").toArray())
      if (trackIds.contains(id.toInteger())) bound << id;
    playlist["item_track_ids"] = bound;
    const QString difference =
        FirstDifference(QStringLiteral("playlist %1").arg(i), playlist, theirLists[i].toObject());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
  }
  QVERIFY(env.app->Logged.isEmpty()); // no header check failed
}

void MusicDbGpodTest::itemsThatNameNoTrack() {
  TestDevice env;
  const auto playlists = [](const QString& tree) {
    QMap<QString, QList<qint64>> items;
    for (const QJsonValue& playlist : Ours(tree).value("playlists").toArray())
      items[playlist.toObject().value("name").toString()] =
          IdList(playlist.toObject().value("item_track_ids"));
    return items;
  };
  for (const char* form : {"plain", "compressed"}) {
    const auto typical = playlists(QStringLiteral(SNAPWICK_GPOD_MUSIC "/typical/") + form);
    QCOMPARE(typical.value("Missing track").size(), 3);
    QCOMPARE(typical.value("Missing track")[1], 9999); // the track libgpod was given but the database lacks
    QCOMPARE(typical.value("Twice").size(), 3);
    // Read from the second form, the podcast playlist groups its episodes under an item of track 0.
    const auto v2 = playlists(QStringLiteral(SNAPWICK_GPOD_MUSIC "/v2only/") + form);
    QCOMPARE(v2.value("Podcasts").first(), 0);
    QCOMPARE(v2.value("Podcasts").size(), typical.value("Podcasts").size() + 1);
  }
}

QTEST_GUILESS_MAIN(MusicDbGpodTest)
#include "MusicDbGpodTest.moc"
