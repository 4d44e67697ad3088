// Whole-file transfers between a simulated phone and local files: exact
// copies, copies that fail part-way, and a missing file that must stay missing.

#include "PhoneEnv.h"

#include <Exceptions.h>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Produces varied bytes from shift-and-xor steps on a fixed starting state. The same size always
// gives the same bytes, so a chunk written at the wrong offset shows as a mismatch.
QByteArray Pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  std::uint32_t state = 2463534242u;
  for (qint64 i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = char(state);
  }
  return bytes;
}

// A file that cannot be opened reads as "<missing>". This keeps an absent file apart from an empty
// one, as in the "empty" row.
QByteArray ReadLocal(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and system entries are included so that any leftover file shows up in the listing.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                QDir::Name);
}

} // namespace

class TestTransfers : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;
  // This is the per-case download folder under the env's home, created in init.
  QString _local;

private slots:
  void init() {
    _env = std::make_unique<PhoneEnv>();
    _local = _env->home.path() + "/local";
    QDir().mkpath(_local);
  }
  void cleanup() { _env.reset(); }

  // Progress comes once per 524288-byte chunk and carries the running total. An empty file reports
  // nothing, and 524289 bytes report 524288, then 524289.
  void copiesEqualTheSource_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<quint64>>("progress");
    QTest::newRow("empty") << qint64(0) << QList<quint64>{};
    QTest::newRow("one byte") << qint64(1) << QList<quint64>{1};
    QTest::newRow("one chunk") << qint64(524288) << QList<quint64>{524288};
    QTest::newRow("one chunk and a byte") << qint64(524289) << QList<quint64>{524288, 524289};
  }

  void copiesEqualTheSource() {
    QFETCH(qint64, size);
    QFETCH(QList<quint64>, progress);
    const QByteArray source = Pattern(size);
    auto phone = _env->Connected(_env->Phone("copy", {}, {{"Photos/Thumbs/F1_1.ithmb", source}}));
    QList<quint64> copiedSeen;
    phone->FileCopyProgress = [&](std::uint64_t copied, std::uint64_t total) {
      // Every report carries the whole file size as total.
      QCOMPARE(total, quint64(size));
      copiedSeen << copied;
    };
    QVERIFY(phone->CopyFileFromDevice("/Photos/Thumbs/F1_1.ithmb", FolderItem(_local + "/F1_1.ithmb")));
    QCOMPARE(ReadLocal(_local + "/F1_1.ithmb"), source);
    // Only the copied file is in the folder: nothing else is left beside it.
    QCOMPARE(Entries(_local), QStringList{"F1_1.ithmb"});
    QCOMPARE(copiedSeen, progress);
    // The path as the file system builds it, with a doubled root, reaches the same file.
    QCOMPARE(phone->ReadFileFromDevice("//Photos/Thumbs/F1_1.ithmb"), source);
  }

  // "new" written in place over "older and longer" would leave "newer and longer", so the copy has
  // to replace the whole file.
  void replacesAnOlderCopy() {
    auto phone = _env->Connected(_env->Phone("replace", {}, {{"Photos/Photo Database", "new"}}));
    QFile old(_local + "/db");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older and longer");
    old.close();
    phone->CopyFileFromDevice("/Photos/Photo Database", FolderItem(_local + "/db"));
    QCOMPARE(ReadLocal(_local + "/db"), QByteArray("new"));
  }

  void failurePartWayLeavesNothing_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("leaveAfterFirstChunk");
    // The script makes every read on this phone fail.
    QTest::newRow("every read fails") << QByteArray("!ReadFails=1") << false;
    QTest::newRow("phone leaves after the first chunk") << QByteArray() << true;
  }

  void failurePartWayLeavesNothing() {
    QFETCH(QByteArray, script);
    QFETCH(bool, leaveAfterFirstChunk);
    // The file spans three full chunks plus 17 bytes, so a failure can happen part-way through.
    const QByteArray source = Pattern(3 * 524288 + 17);
    QList<QByteArray> values;
    // The script value is added only for the row that has one.
    if (!script.isEmpty()) values << script;
    const std::int32_t device =
        PhoneEnv::Attach(_env->Phone("broken", values, {{"Photos/Photo Database", source}}));
    // The phone is built from the raw handle so that the callback can detach it.
    auto phone = std::make_shared<iPhone>(device, iPhone::MediaAccess);
    QVERIFY(phone->IsConnected());
    int chunks = 0;
    phone->FileCopyProgress = [&](std::uint64_t, std::uint64_t) {
      // The phone is detached inside the first progress report, so the next chunk read fails.
      if (++chunks == 1 && leaveAfterFirstChunk) PhoneEnv::Detach(device);
    };
    QVERIFY_THROWS_EXCEPTION(IOException,
                             phone->CopyFileFromDevice("/Photos/Photo Database", FolderItem(_local + "/db")));
    // Failing reads report no chunk at all, while the detach row reports exactly one.
    QCOMPARE(chunks, leaveAfterFirstChunk ? 1 : 0);
    // After either failure no file is left in the local folder, complete or partial.
    QCOMPARE(Entries(_local), QStringList{});
    if (!leaveAfterFirstChunk)
      QVERIFY_THROWS_EXCEPTION(IOException, phone->ReadFileFromDevice("/Photos/Photo Database"));
  }

  // The first path misses inside a folder that does not exist, and the second misses directly in
  // Photos.
  void missingFileStaysMissing() {
    auto phone = _env->Connected(_env->Phone("missing", {}, {{"Photos/Photo Database", "db"}}));
    const QStringList before = Entries(_env->Root("missing") + "/Photos");
    // The diagnostic log shows the open mode each file was opened with.
    Logger::mLocation = FolderItem(_env->home.path() + "/Desktop/trace.txt");
    Logger::mLoggingOn = true;
    QVERIFY_THROWS_EXCEPTION(
        NilObjectException,
        phone->CopyFileFromDevice("/Photos/Thumbs/F1019_1.ithmb", FolderItem(_local + "/F1019_1.ithmb")));
    QVERIFY_THROWS_EXCEPTION(
        NilObjectException,
        phone->CopyFileFromDevice("/Photos/F1019_1.ithmb", FolderItem(_local + "/F1019_1.ithmb")));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, phone->ReadFileFromDevice("/Photos/F1019_1.ithmb"));
    Logger::mLoggingOn = false;
    // Failed opens created nothing in the phone's Photos folder.
    QCOMPARE(Entries(_env->Root("missing") + "/Photos"), before);
    QCOMPARE(Entries(_local), QStringList{});
    QFile log(Logger::mLocation.NativePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("AFCFileRefOpen"));
    // The opens in the log show mode 1 and never mode 2.
    QVERIFY(text.contains("(mode)\t1"));
    QVERIFY(!text.contains("(mode)\t2"));
  }

  // A phone path whose facts name a named pipe or a folder is refused before it is
  // opened: the phone's file service would wait forever on a pipe.
  void onlyRegularFilesAreRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("named pipe") << "pipe"
                                << "is a named pipe";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
  }
  void onlyRegularFilesAreRead() {
    QFETCH(QString, kind);
    QFETCH(QString, told);
    auto phone = _env->Connected(_env->Phone("odd", {}, {{"Photos/Photo Database", "db"}}));
    const QString odd = _env->Root("odd") + "/Photos/odd";
    // A named pipe with owner-only permissions is created at the phone path.
    if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    if (kind == "folder") QVERIFY(QDir().mkpath(odd));
    // Both the copy and the read must refuse, each with an IOException that names the kind and the
    // path.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (attempt == 0)
          phone->CopyFileFromDevice("/Photos/odd", FolderItem(_local + "/odd"));
        else
          phone->ReadFileFromDevice("/Photos/odd");
        QFAIL("a file that is no regular file was read");
      } catch (const IOException& e) {
        QVERIFY2(e.Message.contains(told) && e.Message.contains("/Photos/odd"), qPrintable(e.Message));
      }
    }
    // The refused copy left no local file.
    QCOMPARE(Entries(_local), QStringList{});
  }

  void copyStopsWhereAsked() {
    const QByteArray source = Pattern(3 * 524288 + 17);
    auto phone = _env->Connected(_env->Phone("part", {}, {{"Photos/Thumbs/F1_1.ithmb", source}}));
    QList<quint64> copiedSeen;
    phone->FileCopyProgress = [&](std::uint64_t copied, std::uint64_t) { copiedSeen << copied; };
    // The third argument stops the copy after 524293 bytes: one full chunk plus 5 bytes.
    QVERIFY(phone->CopyFileFromDevice("/Photos/Thumbs/F1_1.ithmb", FolderItem(_local + "/F1_1.ithmb"),
                                      524288 + 5));
    QCOMPARE(ReadLocal(_local + "/F1_1.ithmb"), source.left(524288 + 5));
    // The last report is the partial chunk, at the stop position and not at the file size.
    QCOMPARE(copiedSeen, (QList<quint64>{524288, 524293}));
  }

  void uploadReportsProgress() {
    auto phone = _env->Connected(_env->Phone("upload", {}));
    const QByteArray source = Pattern(524288 + 3);
    QFile local(_local + "/up.bin");
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(source);
    local.close();
    QList<QPair<quint64, quint64>> seen;
    phone->FileCopyProgress = [&](std::uint64_t copied, std::uint64_t total) {
      seen << qMakePair(copied, total);
    };
    // The ".." part resolves, so the file lands as up.bin at the phone's root.
    phone->CopyFileToDevice(FolderItem(_local + "/up.bin"), "/Uploads/../up.bin");
    QCOMPARE(ReadLocal(_env->Root("upload") + "/up.bin"), source);
    // 524291 bytes upload as one full chunk and then the 3-byte rest. Both reports carry the full
    // size as total.
    QCOMPARE(seen, (QList<QPair<quint64, quint64>>{{524288, 524291}, {524291, 524291}}));
  }
};

QTEST_GUILESS_MAIN(TestTransfers)
#include "tst_transfers.moc"
