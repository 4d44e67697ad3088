/*
 * Runs the dump program with the given arguments and captures its exit code and both output
 * streams. PlaylistsOf reduces a dump's JSON to one short line of playlist names and track ids,
 * for comparing against an expected line.
 */
#pragma once
// Running the musicdb_dump tool and reading what it printed.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// Status stays -1 when the run timed out or did not exit normally. Otherwise it holds the exit
// code.
struct DumpRun {
  int Status = -1;
  QByteArray Out, Err;
};

inline DumpRun Dump(const QStringList& arguments, const QString& program = QStringLiteral(MUSICDB_DUMP)) {
  QProcess process;
  process.start(program, arguments);
  DumpRun run;
  // After 60 seconds without finishing, the run is returned with status -1 and no output.
  if (!process.waitForFinished(60000)) return run;
  run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

// The playlists of a dump as `"Name" [track ids]`, blank-separated.
inline QByteArray PlaylistsOf(const QByteArray& json) {
  QByteArrayList shown;
  // A dump with no "playlists" array gives an empty result. For example, a playlist Library
  // holding 5, 7 and 9 is shown as "Library" [5,7,9].
  for (const QJsonValue playlist : QJsonDocument::fromJson(json).object().value("playlists").toArray()) {
    QByteArrayList ids;
    for (const QJsonValue id : playlist.toObject().value("track_ids").toArray())
      ids << QByteArray::number(id.toInt());
    shown << '"' + playlist.toObject().value("name").toString().toUtf8() + "\" [" + ids.join(',') + ']';
  }
  return shown.join(' ');
}
