// Held folders and the new files made in them: what is swapped under a held
// folder's path redirects nothing, links are never followed, a file stands
// under its name only once whole, and private files and folders are the
// user's alone whatever the umask.

#include "FolderHandle.h"
#include "NewFile.h"
#include "UsedUpDescriptors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& path) {
  struct stat facts {};
  return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

bool SetMode(const QString& path, mode_t mode) {
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
         file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

bool Commit(const FolderHandle& folder, const QString& name, const QByteArray& data, Access access) {
  NewFile file(folder, name, access);
  return file.Create() && file.Write(data.constData(), data.size()) && file.Commit();
}

class Umask {
public:
  explicit Umask(mode_t mask) : _saved(::umask(mask)) {}
  ~Umask() { ::umask(_saved); }

private:
  mode_t _saved;
};

} // namespace

class FoldersTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _home;
  QString Path(const QString& relative) const { return _home->filePath(relative); }

private slots:
  void init() { _home = std::make_unique<QTemporaryDir>(); }
  void cleanup() { _home.reset(); }

  // The folder is held, then something happens under its path; a folder and a
  // file made through the handle afterwards land in the held folder or
  // nowhere, never in what now stands under the path.
  void swapsUnderTheHeldFolderRedirectNothing_data() {
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("written"); // whether the held folder still takes files
    QTest::newRow("renamed away, a link to elsewhere in its place") << "link" << true;
    QTest::newRow("renamed away, another folder in its place") << "folder" << true;
    QTest::newRow("removed") << "removed" << false;
  }
  void swapsUnderTheHeldFolderRedirectNothing() {
    QFETCH(QString, swap);
    QFETCH(bool, written);
    QVERIFY(QDir().mkpath(Path("Pictures/Snapwick 1")));
    QVERIFY(QDir().mkpath(Path("elsewhere")));
    const FolderItem place(Path("Pictures/Snapwick 1"));
    const FolderHandle held = FolderHandle::Open(place);
    QVERIFY(held);
    QVERIFY(held.StillAt(place));
    if (swap == "removed") {
      QVERIFY(QDir().rmdir(place.NativePath()));
    } else {
      QVERIFY(QDir().rename(place.NativePath(), Path("Pictures/moved")));
      if (swap == "link")
        QVERIFY(QFile::link(Path("elsewhere"), place.NativePath()));
      else
        QVERIFY(QDir().mkdir(place.NativePath()));
    }
    QVERIFY(!held.StillAt(place));

    const FolderHandle album = held.MakeFolder("Holiday", Access::Shared);
    QCOMPARE(bool(album), written);
    QCOMPARE(Commit(album ? album : held, "Holiday 64.jpg", "jpeg", Access::Shared), written);
    QCOMPARE(Entries(Path("elsewhere")), QStringList{});
    if (swap == "folder") QCOMPARE(Entries(place.NativePath()), QStringList{});
    if (written) QCOMPARE(ReadFile(Path("Pictures/moved/Holiday/Holiday 64.jpg")), QByteArray("jpeg"));
  }

  // A link standing under a child's name is never followed: a folder or file
  // is refused, a committed file replaces the link itself, a free name passes
  // a dangling link by, and removal takes the link and leaves its target.
  void linksAreNeverFollowed() {
    QVERIFY(WriteFile(Path("outside/precious.txt"), "precious"));
    QVERIFY(QDir().mkpath(Path("held")));
    QVERIFY(QFile::link(Path("outside"), Path("held/Logs")));
    QVERIFY(QFile::link(Path("outside/precious.txt"), Path("held/Prefs")));
    QVERIFY(QFile::link(Path("outside/missing.zip"), Path("held/Snapwick.zip")));
    const FolderHandle held = FolderHandle::Open(FolderItem(Path("held")));

    QVERIFY(!held.MakeFolder("Logs", Access::Private));
    QVERIFY2(errno == ELOOP || errno == ENOTDIR, strerror(errno));
    QVERIFY(!held.OpenFolder("Logs"));
    QCOMPARE(held.OpenFile("Prefs", O_WRONLY | O_APPEND | O_CREAT, Access::Private), -1);
    QCOMPARE(errno, ELOOP);

    QVERIFY(Commit(held, "Prefs", "new", Access::Private));
    QVERIFY(!QFileInfo(Path("held/Prefs")).isSymLink());
    QCOMPARE(ReadFile(Path("held/Prefs")), QByteArray("new"));

    NewFile archive(held, "Snapwick.zip", Access::Private);
    QVERIFY(archive.Create() && archive.Write("zip", 3) && archive.CommitUnderFreeName());
    QCOMPARE(archive.Name(), QStringLiteral("Snapwick 2.zip"));
    QVERIFY(QFileInfo(Path("held/Snapwick.zip")).isSymLink());

    QVERIFY(QDir().mkpath(Path("held/Temp/device")));
    QVERIFY(QFile::link(Path("outside"), Path("held/Temp/device/copy")));
    QVERIFY(held.RemoveAll("Temp"));
    QVERIFY(held.Remove("Logs"));
    QCOMPARE(Entries(Path("held")), (QStringList{"Prefs", "Snapwick 2.zip", "Snapwick.zip"}));
    QCOMPARE(Entries(Path("outside")), QStringList{"precious.txt"});
    QCOMPARE(ReadFile(Path("outside/precious.txt")), QByteArray("precious"));
  }

  // A new file takes its name only when committed, replacing a file of that
  // name; one never committed leaves nothing, not even a hidden name.
  void newFilesAppearWhole() {
    QVERIFY(WriteFile(Path("held/Prefs"), "old"));
    const FolderHandle held = FolderHandle::Open(FolderItem(Path("held")));
    {
      NewFile dropped(held, "Prefs", Access::Private);
      QVERIFY(dropped.Create() && dropped.Write("half", 4));
      QCOMPARE(ReadFile(Path("held/Prefs")), QByteArray("old"));
    }
    QCOMPARE(Entries(Path("held")), QStringList{"Prefs"});
    NewFile file(held, "Prefs", Access::Private);
    QVERIFY(file.Create() && file.Write("whole", 5) && file.Flush() && file.Commit());
    QCOMPARE(ReadFile(Path("held/Prefs")), QByteArray("whole"));
    QCOMPARE(Entries(Path("held")), QStringList{"Prefs"});
    // Written first, put into a folder made only then.
    NewFile photo(held, "Holiday 64.jpg", Access::Shared);
    QVERIFY(photo.Create() && photo.Write("jpeg", 4));
    const FolderHandle album = held.MakeFolder("Holiday", Access::Shared);
    QVERIFY(photo.CommitInto(album));
    QCOMPARE(ReadFile(Path("held/Holiday/Holiday 64.jpg")), QByteArray("jpeg"));
    QVERIFY(!QFileInfo::exists(Path("held/Holiday 64.jpg")));
    for (const char* taken : {"a.zip", "a 2.zip"})
      QVERIFY(WriteFile(Path("held/") + QLatin1String(taken), "user's"));
    NewFile free(held, "a.zip", Access::Private);
    QVERIFY(free.Create() && free.CommitUnderFreeName());
    QCOMPARE(free.Name(), QStringLiteral("a 3.zip"));
    QCOMPARE(ReadFile(Path("held/a.zip")), QByteArray("user's"));
  }

  // Private: 0600 files and 0700 folders whatever the umask, and those that
  // were there are tightened; shared ones are as the umask lets them be.
  void modesWhateverTheUmask_data() {
    QTest::addColumn<uint>("mask");
    QTest::newRow("umask 022") << 0022u;
    QTest::newRow("umask 000") << 0000u;
    QTest::newRow("umask 077") << 0077u;
    QTest::newRow("umask 277") << 0277u;
  }
  void modesWhateverTheUmask() {
    QFETCH(uint, mask);
    QVERIFY(WriteFile(Path("held/old.txt"), "old"));
    QVERIFY(QDir().mkpath(Path("held/OldLogs")));
    QVERIFY(::chmod(QFile::encodeName(Path("held/old.txt")).constData(), 0644) == 0);
    QVERIFY(::chmod(QFile::encodeName(Path("held/OldLogs")).constData(), 0755) == 0);
    const Umask umask(mask);
    const FolderHandle held = FolderHandle::Open(FolderItem(Path("held")));
    QVERIFY(held.MakeFolder("Logs", Access::Private));
    QVERIFY(held.MakeFolder("OldLogs", Access::Private));
    QVERIFY(held.MakeFolder("Backup", Access::Shared));
    const int log = held.OpenFile("new.txt", O_WRONLY | O_APPEND | O_CREAT, Access::Private);
    const int old = held.OpenFile("old.txt", O_WRONLY | O_APPEND, Access::Private);
    QVERIFY(log >= 0 && old >= 0);
    ::close(log);
    ::close(old);
    QVERIFY(Commit(held, "Prefs", "p", Access::Private));
    QVERIFY(Commit(held, "photo.jpg", "j", Access::Shared));

    QCOMPARE(ModeOf(Path("held/Logs")), mode_t(0700));
    QCOMPARE(ModeOf(Path("held/OldLogs")), mode_t(0700));
    QCOMPARE(ModeOf(Path("held/new.txt")), mode_t(0600));
    QCOMPARE(ModeOf(Path("held/old.txt")), mode_t(0600));
    QCOMPARE(ModeOf(Path("held/Prefs")), mode_t(0600));
    QCOMPARE(ModeOf(Path("held/Backup")), mode_t(0777 & ~mask));
    QCOMPARE(ModeOf(Path("held/photo.jpg")), mode_t(0666 & ~mask));
  }

  // The program's own folder below a folder of the user's: made or tightened
  // to 0700 whatever the umask, through a link the user put there too; the
  // user's folder above it keeps its mode, and what stands there that is no
  // folder is left alone.
  void ownFolder_data() {
    QTest::addColumn<QString>("there"); // what stands at user/Snapwick beforehand
    QTest::addColumn<bool>("held");
    QTest::newRow("nothing, nor the user's folder") << "none" << true;
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("a folder open to all") << "folder" << true;
    QTest::newRow("a link to a folder elsewhere") << "link" << true;
    QTest::newRow("a file") << "file" << false;
  }
  void ownFolder() {
    QFETCH(QString, there);
    QFETCH(bool, held);
    const Umask umask(0);
    const QString own = Path("user/Snapwick");
    if (there != "none") QVERIFY(QDir().mkpath(Path("user")) && SetMode(Path("user"), 0755));
    if (there == "folder") QVERIFY(QDir().mkpath(own) && SetMode(own, 0777));
    if (there == "link")
      QVERIFY(QDir().mkpath(Path("elsewhere")) && QFile::link(Path("elsewhere"), own) &&
              SetMode(Path("elsewhere"), 0777));
    if (there == "file") QVERIFY(WriteFile(own, "user's"));
    const mode_t before = ModeOf(own);

    const FolderHandle folder = FolderHandle::MakePrivateFolder(FolderItem(own));
    QCOMPARE(bool(folder), held);
    QCOMPARE(ModeOf(Path("user")), mode_t(there == "none" ? 0777 : 0755));
    if (there == "link") {
      QVERIFY(QFileInfo(own).isSymLink());
      QCOMPARE(ModeOf(Path("elsewhere")), mode_t(0700));
    } else {
      QCOMPARE(ModeOf(own), held ? mode_t(0700) : before);
    }
    if (held) QVERIFY(folder.StillAt(FolderItem(own)));
  }

  // A child tightened by name: a file or folder that allows more, never what
  // a link leads to.
  void childMadePrivate_data() {
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("made");
    QTest::addColumn<uint>("mode"); // what stands under the name (or the link's target) afterwards
    QTest::newRow("a file open to all") << "file" << true << 0600u;
    QTest::newRow("a private file") << "private" << true << 0600u;
    QTest::newRow("a folder open to all") << "folder" << true << 0700u;
    QTest::newRow("a link to a file") << "link" << false << 0666u;
    QTest::newRow("nothing") << "nothing" << false << 0u;
  }
  void childMadePrivate() {
    QFETCH(QString, there);
    QFETCH(bool, made);
    QFETCH(uint, mode);
    const QString child = Path("held/Snapwick.ini");
    QVERIFY(QDir().mkpath(Path("held")));
    QVERIFY(WriteFile(Path("outside.ini"), "key"));
    QVERIFY(SetMode(Path("outside.ini"), 0666));
    if (there == "file" || there == "private")
      QVERIFY(WriteFile(child, "key") && SetMode(child, there == "file" ? 0666 : 0600));
    if (there == "folder") QVERIFY(QDir().mkpath(child) && SetMode(child, 0777));
    if (there == "link") QVERIFY(QFile::link(Path("outside.ini"), child));
    const FolderHandle held = FolderHandle::Open(FolderItem(Path("held")));
    QCOMPARE(held.MakePrivate(QStringLiteral("Snapwick.ini")), made);
    QCOMPARE(ModeOf(there == "link" ? Path("outside.ini") : child), mode_t(mode));
  }

  // A folder made while the process has no descriptor left cannot be opened:
  // it goes again rather than stay behind empty, unknown to its maker; one
  // that stood there before stays.
  void folderMadeWithoutADescriptor_data() {
    QTest::addColumn<bool>("mayExist");
    QTest::addColumn<bool>("stoodThere");
    QTest::newRow("a new folder") << false << false;
    QTest::newRow("a folder that may exist, new") << true << false;
    QTest::newRow("a folder that may exist, there") << true << true;
  }
  void folderMadeWithoutADescriptor() {
    QFETCH(bool, mayExist);
    QFETCH(bool, stoodThere);
    if (stoodThere) QVERIFY(QDir().mkpath(Path("held/Trip")));
    QVERIFY(QDir().mkpath(Path("held")));
    const FolderHandle held = FolderHandle::Open(FolderItem(Path("held")));
    QVERIFY(held);
    int error = 0;
    {
      const UsedUpDescriptors usedUp;
      const FolderHandle made = mayExist ? held.MakeFolder(QStringLiteral("Trip"), Access::Shared)
                                         : held.MakeNewFolder(QStringLiteral("Trip"), Access::Shared);
      error = made ? 0 : errno;
    }
    QCOMPARE(error, EMFILE);
    QCOMPARE(Entries(Path("held")), stoodThere ? QStringList{"Trip"} : QStringList{});
  }
};

QTEST_GUILESS_MAIN(FoldersTest)
#include "tst_folders.moc"
