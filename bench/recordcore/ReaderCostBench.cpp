// What the device databases' readers cost on the inputs that once cost them
// most: a 64 MiB music database whose first track holds 2.8 million data
// objects of 24 bytes that the reader finds damaged; a 64 MiB photo database
// whose one photo holds 2.8 million valid data objects of 24 bytes; and a
// well-formed photo database of 20,000 images beside one of two. Each read
// runs in a process of its own on one core, through the device object as the
// program reads: processor time and how far the resident memory peaked above
// where the read began, per byte of the file or per image. Printed beside the
// figures measured before the readers were made cheap and the aims.
#include "ParseProbe.h"

#include <AppServices.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <MusicDatabase.h>
#include <MusicDbFixture.h>
#include <PhotoDB.h>
#include <PhotoDbFixture.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <TrackList.h>
#include <Volumes.h>
#include <algorithm>
#include <cstdio>
#include <iPod.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFloodObjects = 2800000; // of 24 bytes: 64 MiB
constexpr int kTreeImages = 20000;
constexpr int kSmallTreeImages = 2;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif
// A sanitized flood took tens of seconds before the readers were made cheap;
// a library takes a fraction of a second, so more turns sort out the neighbours.
constexpr int kFloodTurns = kSanitized ? 1 : 3;
constexpr int kLibraryTurns = kSanitized ? 3 : 5;

// The one line of figures a measured read hands back through its pipe.
struct Figures {
  double Ms = -1;
  double PeakBytes = -1;
  int Read = -1; // data objects or images the read kept; -1 when it failed
};

// A device tree on disk and what it holds.
struct Input {
  QString Root;
  qint64 Bytes = 0;
};

Input PhotoTree(const QString& root, const QByteArray& database) {
  PhotoDbFixture::WriteDeviceTree(root, database);
  return {root, database.size()};
}

// One track whose data objects are text objects that end with their 24-byte
// header: each leaves its text's fields outside itself, which the reader tells
// as damage.
Input MusicFlood(const QString& work) {
  using namespace MusicDbFixture;
  const QByteArray cutText = RawObject(1, {}, 24, 24);
  const QByteArray database =
      Mhbd({Mhsd(1, Mhlt({Mhit({.Id = 1}, {cutText.repeated(kFloodObjects)}, 388, kFloodObjects)})),
            Mhsd(2, Mhlp({Mhyp({.Master = true}, {Text(1, "Library")}, {Mhip(1)})}))});
  const QString root = work + QStringLiteral("/music-flood");
  PhotoDbFixture::WriteDeviceTree(root, {});
  WriteMusicFiles(root, {{QStringLiteral("iTunesDB"), database}});
  return {root, database.size()};
}

// One photo with one rendition and, beside it, data objects of a type the
// reader keeps without knowing it; the master album holds the photo.
Input PhotoFlood(const QString& work) {
  using namespace PhotoDbFixture;
  const QByteArray rendition =
      Mhod(2, Mhni(1067, 0, 691200, StringMhod(3, Utf16(QStringLiteral(":Thumbs:F1067_1.ithmb")))));
  const QByteArray image = Mhii(1, {rendition, Mhod(7, {}).repeated(kFloodObjects)}, 152, kFloodObjects + 1);
  const QByteArray album = Mhba(1, {StringMhod(1, Utf16(QStringLiteral("Library")))}, {Mhia(1)});
  return PhotoTree(
      work + QStringLiteral("/photo-flood"),
      Mhfd({Mhsd(1, Mhli({image})), Mhsd(2, Mhla({album})), Mhsd(3, Mhlf({Mhif(1067, 691200)}))}));
}

// `images` photos as libgpod lays them out for a device that stores each in
// `renditions`; ten albums share them out beside the master album.
Input ImageTree(const QString& work, int images, const QList<PhotoDbFixture::Rendition>& renditions) {
  return PhotoTree(work + QStringLiteral("/photos-%1-%2").arg(renditions.size()).arg(images),
                   PhotoDbFixture::LargeDatabase(images, 10, renditions));
}

// `run` (given the turn) in a child process on one core, with a data folder
// of its own: its processor time and peak growth. `run` returns how many
// things it kept.
template <class Read> Figures Measure(const QString& root, int turn, const Read& run) {
  QTemporaryDir data;
  int pipeEnds[2];
  Figures figures;
  if (!data.isValid() || pipe(pipeEnds) != 0) return figures;
  std::fflush(stdout); // else the child prints what the parent has not yet
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    StandInApp app{FolderItem(data.path())};
    SetApp(&app);
    Volumes::Register(root);
    PinToOneCore();
    ResetPeak();
    const std::int64_t resident = ResidentBytes("VmRSS");
    const double start = ProcessorMilliseconds();
    Figures found;
    found.Read = run(turn);
    found.Ms = ProcessorMilliseconds() - start;
    found.PeakBytes = static_cast<double>(ResidentBytes("VmHWM") - resident);
    _exit(::write(pipeEnds[1], &found, sizeof found) == sizeof found ? 0 : 1);
  }
  close(pipeEnds[1]);
  if (::read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) figures = {};
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

// The fastest of the turns and the highest peak: on a shared machine the
// slower turns measure the neighbours.
template <class Read> Figures Best(const QString& root, int turns, const Read& read) {
  Figures best;
  for (int turn = 0; turn < turns; ++turn) {
    const Figures f = Measure(root, turn, read);
    if (f.Read < 0) return f;
    best.Ms = best.Ms < 0 ? f.Ms : std::min(best.Ms, f.Ms);
    best.PeakBytes = std::max(best.PeakBytes, f.PeakBytes);
    best.Read = f.Read;
  }
  return best;
}

// The music database as the device reads it; its tracks. The first turn
// tells what the log is told of the damage.
int ReadMusic(const QString& root, bool tell) {
  const auto device = iPod::CreateiPod(FolderItem(root));
  MusicDatabase music(device);
  music.Parse();
  if (tell) {
    std::printf("    the log is told: %s (%d findings)\n", qPrintable(music.Damage().First()),
                music.Damage().Count());
    std::fflush(stdout);
  }
  return static_cast<int>(music.TracksList->ReturnAllTracks().size());
}

// The photo database as the device reads it; the images of its first album.
int ReadPhotos(const QString& root) {
  const auto device = iPod::CreateiPod(FolderItem(root));
  const auto albums = device->Photos();
  if (!albums || albums->Albums().empty()) return -1;
  return albums->Albums().front()->ImageCount();
}

// One row: the figure measured now beside the one measured before and the
// aim, where there is one (a negative aim: none).
void Row(const char* what, const char* unit, double before, double now, double aim) {
  if (aim < 0)
    std::printf("    %-40s %-4s %9.2f %9.2f %9s\n", what, unit, before, now, "-");
  else
    std::printf("    %-40s %-4s %9.2f %9.2f %9.2f %s\n", what, unit, before, now, aim,
                now <= aim ? "met" : "MISSED");
}

// What this benchmark measured on the readers before they were made cheap,
// on the 8-core virtual machine they were made cheap on, under the load of
// other builds (processor time there varies by a third from run to run): the
// fastest processor seconds of several runs, and the peak growth per byte of
// the file (B/B) or per image (KB).
struct Before {
  double Seconds, Memory;
};
struct Case {
  Before Release, Sanitized;
};
constexpr Case kMusicFlood{{2.39, 1.71}, {29.4, 2.02}};
constexpr Case kPhotoFlood{{1.66, 4.04}, {6.68, 4.94}};
constexpr Case kNanoTree{{0.18, 1.60}, {1.10, 1.95}};
constexpr Case kVideoTree{{0.18, 1.97}, {1.31, 2.42}};

const Before& Of(const Case& c) {
  return kSanitized ? c.Sanitized : c.Release;
}

template <class Read>
void Flood(const char* title, const Input& input, const Read& read, const Case& before, double aimSeconds) {
  std::printf("  %s, %.1f MB\n", title, input.Bytes / 1e6);
  const Figures f = Best(input.Root, kFloodTurns, read);
  if (f.Read < 0) std::printf("    the read failed\n");
  Row("processor time", "s", Of(before).Seconds, f.Ms / 1e3, aimSeconds);
  Row("peak memory per byte of the file", "B/B", Of(before).Memory, f.PeakBytes / input.Bytes, 4);
}

// A large library beside a small one of the same device: what each image
// adds. No slower than before, under 1 KB per image (AddressSanitizer's heap
// keeps more beside every allocation: no aim there).
void Library(const char* title, const Input& large, const Input& small, const Case& before) {
  const Figures l = Best(large.Root, kLibraryTurns, [&](int) { return ReadPhotos(large.Root); });
  const Figures s = Best(small.Root, kLibraryTurns, [&](int) { return ReadPhotos(small.Root); });
  std::printf("  %d images, %s: %.1f MB, %.0f B per image%s\n", kTreeImages, title, large.Bytes / 1e6,
              double(large.Bytes) / kTreeImages,
              l.Read != kTreeImages || s.Read < 0 ? ": the read failed" : "");
  Row("processor time", "s", Of(before).Seconds, l.Ms / 1e3, Of(before).Seconds);
  Row("peak memory per image above 2 images", "KB", Of(before).Memory,
      (l.PeakBytes - s.PeakBytes) / (kTreeImages - kSmallTreeImages) / 1e3, kSanitized ? -1 : 1);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.musicdb.warning=false"));
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  std::printf("Writing the inputs into %s...\n", qPrintable(work.path()));
  std::fflush(stdout);
  const QList<PhotoDbFixture::Rendition> nano = PhotoDbFixture::NanoRenditions();
  // An iPod with video: four renditions, some 950 bytes of the file per image.
  const QList<PhotoDbFixture::Rendition> video{{1036, 4100}, {1015, 22880}, {1024, 153600}, {1019, 691200}};
  const Input music = MusicFlood(work.path()), photos = PhotoFlood(work.path());
  const Input nanoTree = ImageTree(work.path(), kTreeImages, nano),
              nanoSmall = ImageTree(work.path(), kSmallTreeImages, nano),
              videoTree = ImageTree(work.path(), kTreeImages, video),
              videoSmall = ImageTree(work.path(), kSmallTreeImages, video);

  std::printf("\nOne read per process on one core through the device object, %s: the fastest of %d "
              "turns of a flood, of %d of a library.\n",
              kSanitized ? "AddressSanitizer build" : "release build", kFloodTurns, kLibraryTurns);
  std::printf("    %-40s %-4s %9s %9s %9s\n", "", "", "before", "now", "aim");
  Flood(
      "music: one track with 2,800,000 damaged data objects of 24 bytes", music,
      [&](int turn) { return ReadMusic(music.Root, turn == 0); }, kMusicFlood, kSanitized ? 10 : 1);
  Flood(
      "photos: one photo with 2,800,000 valid data objects of 24 bytes", photos,
      [&](int) { return ReadPhotos(photos.Root); }, kPhotoFlood, kSanitized ? -1 : 1.5);
  Library("three renditions (a nano of the third generation)", nanoTree, nanoSmall, kNanoTree);
  Library("four renditions (an iPod with video)", videoTree, videoSmall, kVideoTree);
  return 0;
}
