// itunes_duplicates LIBRARY_XML
// Reads the library file in full and prints each group of tracks that hold the
// same song as one line of tab-separated track ids, groups in library order of
// their first track. Exit 0; 1 with a message when the library cannot be read
// or a track's sound cannot be compared; 2 for a wrong call.
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <Exceptions.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>

namespace {

// Where each track stands in the library.
QHash<const iTunesTrack*, qsizetype> LibraryOrder(const iTunesClass& library) {
  QHash<const iTunesTrack*, qsizetype> order;
  for (qsizetype i = 0; i < library.Tracks().size(); ++i)
    order.insert(library.Tracks().at(i).get(), i);
  return order;
}

void Print(const iTunesClass& library, QList<std::shared_ptr<iTunesTrackList>> groups) {
  const auto order = LibraryOrder(library);
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
    return order.value(a->Tracks.first().get()) < order.value(b->Tracks.first().get());
  });
  for (const auto& group : groups) {
    QStringList ids;
    for (const auto& track : group->Tracks)
      ids << QString::number(track->TrackID);
    std::printf("%s\n", qPrintable(ids.join(QLatin1Char('\t'))));
  }
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: itunes_duplicates LIBRARY_XML\n");
    return 2;
  }
  try {
    const iTunesClass library(FolderItem(QFileInfo(args.first()).absoluteFilePath()), true, true, true);
    if (!library.lasterrorcode.isEmpty()) {
      std::fprintf(stderr, "cannot read the library %s: %s\n", qPrintable(args.first()),
                   qPrintable(library.lasterrorcode));
      return 1;
    }
    Print(library, library.DuplicateTracks());
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message));
    return 1;
  }
  return 0;
}
