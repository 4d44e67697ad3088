// itunes_duplicates LIBRARY_XML
// Reads an iTunes library file in full and prints each group of tracks that
// hold the same song as one line of tab-separated track ids: members by id,
// groups by their smallest id. Each track whose file could not be read is named
// on standard error, and the search goes on without it.
#include "DuplicateFinder.h"
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <Exceptions.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdio>

namespace {

constexpr const char* kUsage =
    "usage: itunes_duplicates LIBRARY_XML\n"
    "Prints the duplicate songs of an iTunes library file, one group of tab-separated\n"
    "track ids a line. Tracks whose files cannot be read are named on standard error.\n"
    "Exit status: 0 when the search ran, 1 when the library cannot be read to its end,\n"
    "2 for a wrong call.\n";

void Print(const QList<std::shared_ptr<iTunesTrackList>>& groups) {
  for (const auto& group : groups) {
    QStringList ids;
    for (const auto& track : group->Tracks)
      ids << QString::number(track->TrackID);
    std::printf("%s\n", qPrintable(ids.join(QLatin1Char('\t'))));
  }
}

// The library's header names the program that wrote it; a file without one (a
// picture, another property list) is no library, not one without duplicates.
bool IsLibrary(const iTunesClass& library) {
  return library.MajorVersion != 0 || !library.ApplicationVersion.isEmpty();
}

int Search(const QString& path) {
  const iTunesClass library(FolderItem(QFileInfo(path).absoluteFilePath()), true, true, true);
  if (!library.lasterrorcode.isEmpty()) {
    std::fprintf(stderr, "cannot read the library %s: %s\n", qPrintable(path),
                 qPrintable(library.lasterrorcode));
    return 1;
  }
  if (!IsLibrary(library)) {
    std::fprintf(stderr, "%s is no iTunes library file\n", qPrintable(path));
    return 1;
  }
  // Tracks in the part not read would go unsearched: no answer rather than a wrong one.
  if (!library.NotFound.isEmpty()) {
    std::fprintf(stderr, "cannot read the library %s to its end: found no %s where its layout puts it\n",
                 qPrintable(path), qPrintable(library.NotFound));
    return 1;
  }
  DuplicateFinder finder;
  const auto groups = finder.Find(library.Tracks());
  for (const LeftOutTrack& left : finder.LeftOut())
    std::fprintf(stderr, "%s\n", qPrintable(left.Describe()));
  Print(groups);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The finder's log lines would repeat what is printed below.
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.itunes.duplicates.warning=false"));
  const QStringList args = app.arguments().mid(1);
  if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")}) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Search(args.first());
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message));
    return 1;
  }
}
