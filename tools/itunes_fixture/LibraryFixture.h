#pragma once
// Library files in the layout the library reader cuts by markers: tabs for
// indentation, line feeds, the tracks section then the playlists section.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct FixtureTrack {
  int Id = 0;
  QString Name;
  QString Kind;
  qint64 Size = 0;
  std::optional<int> TotalTime; // milliseconds; none writes no "Total Time"
  int BitRate = 0;
  QString PersistentId;
  QString Path; // written as a "file://localhost" URL; empty writes no Location
};

namespace LibraryFixture {

QByteArray Xml(const QList<FixtureTrack>& tracks);
bool Write(const QString& path, const QList<FixtureTrack>& tracks);

} // namespace LibraryFixture
