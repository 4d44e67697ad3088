// The WAV reader: the chunk walk, the format chunk's extension rules, every
// sample depth, Info, hostile sizes, and files of Python's wave module.
#include "WAV.h"

#include <Exceptions.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Writes v least significant byte first, as RIFF fields are stored.
QByteArray Le32(std::int32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian<qint32>(v, b.data());
  return b;
}
// The parameter is 16-bit signed, so an unsigned value like 65534 arrives as -2.
QByteArray Le16(std::int16_t v) {
  QByteArray b(2, '\0');
  qToLittleEndian<qint16>(v, b.data());
  return b;
}

// A chunk whose size field says `size` (its body's length unless given).
QByteArray Chunk(const QByteArray& id, const QByteArray& body, std::optional<std::int32_t> size = {}) {
  // The size override lets rows declare lengths the body does not have, including negative ones.
  return id + Le32(size.value_or(std::int32_t(body.size()))) + body;
}

// A format chunk of `size` bytes: the 16 field bytes, cut or followed by an
// extension (its size field, then filler bytes).
QByteArray Fmt(std::int16_t channels, std::int16_t bits, int size = 16, std::int16_t format = 1) {
  // Byte rate and block align as a writer would compute them, cut to their widths.
  const auto byteRate = std::int32_t(22050LL * channels * bits / 8);
  // These six fields make up the 16 basic bytes.
  QByteArray body = Le16(format) + Le16(channels) + Le32(22050) + Le32(byteRate) +
                    Le16(std::int16_t(channels * bits / 8)) + Le16(bits);
  // From 18 bytes up, an extension-size field follows, counting the bytes after it. Fmt(2, 16, 20)
  // writes 2 there, then 2 filler bytes.
  if (size >= 18) body += Le16(std::int16_t(size - 18));
  body.append(qMax(0, size - int(body.size())), '\x55');
  // Sizes under 16 cut the fields short: 14 bytes drop BitsPerSample.
  return Chunk("fmt ", body.left(size));
}

QByteArray Riff(const QByteArray& chunks) {
  // The RIFF size counts the "WAVE" tag plus every chunk.
  return "RIFF" + Le32(4 + chunks.size()) + "WAVE" + chunks;
}

QByteArray Samples16(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values)
    b += Le16(std::int16_t(v));
  return b;
}

QList<double> Channel(const WAV& wav, int channel) {
  const std::vector<double> samples = wav.DataAsDouble(channel);
  return QList<double>(samples.begin(), samples.end());
}

// section(-1) gives the text after the last newline, which is the sample-count line of Info.
QString LastLine(const QString& info) {
  return info.section(QLatin1Char('\n'), -1);
}

} // namespace

class WavTest : public QObject {
  Q_OBJECT
private slots:
  void frames_data();
  void frames();
  void samples_data();
  void samples();
  void info();
  void stops_data();
  void stops();
  void hostile_data();
  void hostile();
  void channels();
  void files();
  void pythonWave();

private:
  QTemporaryDir _dir;
};

// An empty channel count means the reader found no usable fmt and data pair. 4000 bytes of 16-bit
// stereo are 1000 frames of 4 bytes each.
void WavTest::frames_data() {
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<int>("channels");
  QTest::addColumn<int>("frames");
  const QByteArray data4000 = Chunk("data", QByteArray(4000, '\x01'));
  // The end of the stream reached during the last frame drops it.
  QTest::newRow("data ends the file") << Riff(Fmt(2, 16) + data4000) << 2 << 999;
  // Any chunk after the data lets the last frame count.
  QTest::newRow("a chunk after the data") << Riff(Fmt(2, 16) + data4000 + Chunk("LIST", "INFO")) << 2 << 1000;
  // Format chunks of 18, 20 and 40 bytes are accepted, with the extension skipped.
  QTest::newRow("fmt of 18 bytes") << Riff(Fmt(2, 16, 18) + data4000 + Chunk("x   ", {})) << 2 << 1000;
  QTest::newRow("fmt of 20 bytes") << Riff(Fmt(2, 16, 20) + data4000 + Chunk("x   ", {})) << 2 << 1000;
  QTest::newRow("fmt of 40 bytes") << Riff(Fmt(2, 16, 40) + data4000 + Chunk("x   ", {})) << 2 << 1000;
  QTest::newRow("no data chunk") << Riff(Fmt(2, 16)) << 0 << 0;
  // A data chunk before the fmt chunk yields no channels.
  QTest::newRow("data before fmt") << Riff(data4000 + Fmt(2, 16)) << 0 << 0;
  // The odd 3-byte LIST body is followed by its pad byte, which the walk must skip to find the
  // data chunk.
  QTest::newRow("odd LIST chunk and its pad byte")
      << Riff(Fmt(1, 8) + Chunk("LIST", "abc") + '\0' + Chunk("data", "\x01\x02\x03\x04") + Chunk("x   ", {}))
      << 1 << 4;
  QTest::newRow("odd 8-bit data, then a chunk")
      << Riff(Fmt(1, 8) + Chunk("data", "\x01\x02\x03") + '\0' + Chunk("x   ", {})) << 1 << 3;
  // Only 400 of the 4000 declared bytes exist: 400 / 4 = 100 frames, then the last is dropped,
  // giving 99.
  QTest::newRow("data larger than the file")
      << Riff(Fmt(2, 16) + Chunk("data", QByteArray(400, 'a'), 4000)) << 2 << 99;
  QTest::newRow("4-bit of three channels")
      << Riff(Fmt(3, 4) + Chunk("data", "abcdef") + Chunk("x   ", {})) << 3 << 0;
  // 12-bit samples yield no channels at all.
  QTest::newRow("12-bit: no decoding")
      << Riff(Fmt(2, 12) + Chunk("data", "abcdef") + Chunk("x   ", {})) << 0 << 0;
}

void WavTest::frames() {
  QFETCH(QByteArray, input);
  QFETCH(int, channels);
  QFETCH(int, frames);
  WAV wav;
  wav.LoadfromMemory(MemoryBlock(input));
  QCOMPARE(wav.ChannelCount(), channels);
  QCOMPARE(int(wav.DataAsDouble(0).size()), frames);
  // Info's last line carries the same frame count as the samples.
  QCOMPARE(LastLine(wav.Info), QStringLiteral("No. of Samples: %1").arg(frames));
}

void WavTest::samples_data() {
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QList<double>>("channel0");
  QTest::addColumn<QList<double>>("channel1");
  const QByteArray end = Chunk("x   ", {}); // keeps the last frame
  QTest::newRow("16-bit stereo") << Riff(Fmt(2, 16) + Chunk("data", Samples16({-1, 32767, -32768, 5})) + end)
                                 << QList<double>{-1, -32768} << QList<double>{32767, 5};
  // 32-bit samples are signed; a lone top bit gives the most negative value.
  QTest::newRow("32-bit: the top bit alone")
      << Riff(Fmt(1, 32) + Chunk("data", QByteArray::fromHex("00000080ffffff7f")) + end)
      << QList<double>{-2147483648.0, 2147483647.0} << QList<double>{};
  // 8-bit samples stay unsigned: 0x80 reads 128, not 0.
  QTest::newRow("8-bit unsigned") << Riff(Fmt(1, 8) + Chunk("data", QByteArray::fromHex("80ff00")) + '\0' +
                                          end)
                                  << QList<double>{128, 255, 0} << QList<double>{};
  // In 4-bit data, each byte gives its high nibble first, read as signed: 0x7f yields 7 then -1.
  // In stereo, the two nibbles go to the two channels.
  QTest::newRow("4-bit stereo") << Riff(Fmt(2, 4) + Chunk("data", QByteArray::fromHex("7f80")) + end)
                                << QList<double>{7, -8} << QList<double>{-1, 0};
  QTest::newRow("4-bit mono") << Riff(Fmt(1, 4) + Chunk("data", QByteArray::fromHex("18f0")) + end)
                              << QList<double>{1, -8, -1, 0} << QList<double>{};
  // Three signed bytes per sample; the 9-byte body is odd, so a pad byte follows.
  QTest::newRow("24-bit") << Riff(Fmt(1, 24) + Chunk("data", QByteArray::fromHex("ffffff000080010000")) +
                                  '\0' + end)
                          << QList<double>{-1, -8388608, 1} << QList<double>{};
  // A 40-byte fmt with format -2 is accepted and decoded like plain PCM.
  QTest::newRow("format 65534 reads as -2 and is accepted")
      << Riff(Fmt(1, 16, 40, -2) + Chunk("data", Samples16({300, -300})) + end) << QList<double>{300, -300}
      << QList<double>{};
}

void WavTest::samples() {
  QFETCH(QByteArray, input);
  QFETCH(QList<double>, channel0);
  QFETCH(QList<double>, channel1);
  WAV wav;
  wav.LoadfromMemory(MemoryBlock(input));
  QCOMPARE(Channel(wav, 0), channel0);
  if (!channel1.isEmpty()) QCOMPARE(Channel(wav, 1), channel1);
  // DataAsSingle must hold the same values as DataAsDouble, each converted to float.
  const std::vector<float> single = wav.DataAsSingle(0);
  QCOMPARE(QList<float>(single.begin(), single.end()).size(), channel0.size());
  for (qsizetype i = 0; i < channel0.size(); ++i)
    QCOMPARE(single[i], float(channel0[i]));
}

void WavTest::info() {
  WAV wav;
  // The byte rate is 22050 × 2 × 16 / 8 = 88200, and the block align is 2 × 16 / 8 = 4.
  wav.LoadfromMemory(MemoryBlock(Riff(Fmt(2, 16, 18) + Chunk("LIST", "INFO") +
                                      Chunk("data", Samples16({1, 2, 3, 4})) + Chunk("id3 ", "x") + '\0')));
  QCOMPARE(wav.Info,
           QStringLiteral("Subchunks: fmt ,LIST,data,id3 ,\nAudio Format: 1\nNo. of Channels: 2\n"
                          "Sample Rate: 22050\nByte Rate: 88200\nBlock Align: 4\nBitsPerSample: 16\n"
                          "No. of Samples: 2"));
  QCOMPARE(wav.SampleRate(), 22050);
  QCOMPARE(wav.BitsPerSample(), 16);
  // Identifiers are listed as they stand, even ones that look like placeholders.
  wav.LoadfromMemory(
      MemoryBlock(Riff(Chunk("%2%8", {}) + Fmt(1, 8) + Chunk("data", "ab") + Chunk("%1  ", "x"))));
  QCOMPARE(wav.Info, QStringLiteral("Subchunks: %2%8,fmt ,data,%1  ,\nAudio Format: 1\nNo. of Channels: 1\n"
                                    "Sample Rate: 22050\nByte Rate: 22050\nBlock Align: 1\nBitsPerSample: 8\n"
                                    "No. of Samples: 2"));
  // A chunk header that ends exactly at the end of the stream is not listed.
  wav.LoadfromMemory(MemoryBlock(Riff(Fmt(1, 8) + Chunk("LIST", {}, 10))));
  QVERIFY(wav.Info.startsWith(QStringLiteral("Subchunks: fmt ,\n")));
  QCOMPARE(wav.ChannelCount(), 0);
}

void WavTest::stops_data() {
  QTest::addColumn<QByteArray>("input");
  // Only the first four bytes differ from a valid file.
  QTest::newRow("not RIFF") << QByteArray("RIFX") + Riff(Fmt(1, 8)).mid(4);
  QTest::newRow("not WAVE") << Riff(Fmt(1, 8)).replace("WAVE", "AVI ");
  // Audio format 3 is refused, unlike 1 and -2.
  QTest::newRow("audio format 3") << Riff(Fmt(1, 16, 16, 3) + Chunk("data", "abcd"));
  QTest::newRow("empty") << QByteArray();
}

void WavTest::stops() {
  // A load that stops keeps the Info of the last load that finished, and no samples.
  QFETCH(QByteArray, input);
  WAV wav;
  // Three mono samples with the data chunk last, so two are kept.
  wav.LoadfromMemory(MemoryBlock(Riff(Fmt(1, 16) + Chunk("data", Samples16({1, 2, 3})))));
  const QString before = wav.Info;
  QCOMPARE(wav.DataAsDouble(0).size(), std::size_t(2));
  wav.LoadfromMemory(MemoryBlock(input));
  QCOMPARE(wav.Info, before);
  QCOMPARE(wav.ChannelCount(), 0);
  QCOMPARE(wav.SampleRate(), 0);
  QCOMPARE(wav.BitsPerSample(), 0);
  QVERIFY(wav.DataAsDouble(5).empty());
  // Loading a null block also keeps the earlier Info.
  wav.LoadfromMemory(nullptr);
  QCOMPARE(wav.Info, before);
}

void WavTest::hostile_data() {
  QTest::addColumn<QByteArray>("input");
  const QByteArray data = Chunk("data", QByteArray(64, '\x7f'));
  QTest::newRow("0 channels") << Riff(Fmt(0, 16) + data);
  QTest::newRow("negative channels") << Riff(Fmt(-3, 16) + data);
  QTest::newRow("0 bits") << Riff(Fmt(2, 0) + data);
  // The data size 0x7FFFFFFF far exceeds the bytes present.
  QTest::newRow("30,000 channels in a short file") << Riff(Fmt(30000, 8) + Chunk("data", {}, 0x7FFFFFFF));
  QTest::newRow("30,000 channels of 4 bits") << Riff(Fmt(30000, 4) + data);
  QTest::newRow("fmt of 14 bytes") << Riff(Fmt(2, 16, 14) + data);
  QTest::newRow("fmt of 0x7FFFFFFF bytes") << Riff(Chunk("fmt ", Fmt(2, 16).mid(8), 0x7FFFFFFF) + data);
  QTest::newRow("data of 0x7FFFFFFF bytes") << Riff(Fmt(1, 4) + Chunk("data", "ab", 0x7FFFFFFF));
  QTest::newRow("unknown of 0x7FFFFFFF bytes") << Riff(Fmt(1, 8) + Chunk("junk", "x", 0x7FFFFFFF) + data);
  QTest::newRow("negative sizes") << Riff(Chunk("fmt ", {}, -16) + Chunk("data", {}, -4) +
                                          Chunk("junk", {}, -8));
  // 50000 chunk headers in which every byte, including the size field, is 'z'.
  QTest::newRow("many empty chunks") << Riff(QByteArray(8, 'z').repeated(50000));
}

void WavTest::hostile() {
  // Each ends at once, holding no more samples than its bytes could give.
  QFETCH(QByteArray, input);
  WAV wav;
  wav.LoadfromMemory(MemoryBlock(input));
  std::size_t samples = 0;
  for (int c = 0; c < wav.ChannelCount(); ++c)
    samples += wav.DataAsDouble(c).size();
  // Two samples per byte is the most 4-bit data can give.
  QVERIFY(samples <= std::size_t(2 * input.size()));
  QVERIFY(wav.Info.startsWith(QStringLiteral("Subchunks: ")));
  // Even for rejected input, Info keeps its eight lines: the subchunk list and seven field lines.
  QCOMPARE(wav.Info.count(QLatin1Char('\n')), 7);
}

void WavTest::channels() {
  WAV wav;
  // Before any load, DataAsDouble returns an empty vector instead of throwing.
  QVERIFY(wav.DataAsDouble(0).empty());
  QCOMPARE(wav.ChannelCount(), 0);
  wav.LoadfromMemory(
      MemoryBlock(Riff(Fmt(2, 16) + Chunk("data", Samples16({1, 2, 3, 4})) + Chunk("x   ", {}))));
  QCOMPARE(wav.ChannelCount(), 2);
  // Once channels exist, an index at or beyond the count, or a negative one, throws.
  QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, wav.DataAsDouble(2));
  QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, wav.DataAsSingle(-1));
  // A new load starts empty.
  wav.LoadfromMemory(MemoryBlock(Riff(Fmt(1, 16))));
  // With no data chunk, there are no channels, so any index gives an empty vector.
  QVERIFY(wav.DataAsDouble(1).empty());
}

void WavTest::files() {
  QVERIFY(_dir.isValid());
  const QString good = _dir.filePath("good.wav");
  QFile f(good);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // The data chunk is last, so its third sample is dropped.
  f.write(Riff(Fmt(1, 16) + Chunk("data", Samples16({7, 8, 9}))));
  f.close();
  WAV wav;
  wav.LoadfromFile(FolderItem(good));
  QCOMPARE(Channel(wav, 0), (QList<double>{7, 8}));
  const QString info = wav.Info;
  // A pipe, a folder or a missing file loads nothing, without blocking.
  const QString pipe = _dir.filePath("pipe.wav");
  // Opening a FIFO for reading with no writer blocks under POSIX, so this path checks that loading
  // returns without waiting for one.
  QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  for (const QString& path : {pipe, _dir.path(), _dir.filePath("missing.wav")}) {
    wav.LoadfromFile(FolderItem(path));
    QCOMPARE(Channel(wav, 0), (QList<double>{7, 8}));
    QCOMPARE(wav.Info, info);
  }
  // Unlike a path to a missing file, a nil item throws.
  QVERIFY_THROWS_EXCEPTION(NilObjectException, wav.LoadfromFile(FolderItem()));
}

void WavTest::pythonWave() {
  QVERIFY(_dir.isValid());
  QProcess peer;
  // The script's location comes from SNAPWICK_SOURCE_DIR. It writes its files into the temporary
  // folder and prints a JSON object mapping each file name to one sample array per channel.
  peer.start(QStringLiteral("python3"),
             {qEnvironmentVariable("SNAPWICK_SOURCE_DIR") + QStringLiteral("/tests/itunes/wave_peer.py"),
              _dir.path()});
  // Waits up to 120 seconds. On failure, the script's stderr becomes the message.
  QVERIFY2(peer.waitForFinished(120000) && peer.exitCode() == 0, qPrintable(peer.readAllStandardError()));
  const QJsonObject files = QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
  QCOMPARE(files.size(), 6);
  for (auto file = files.begin(); file != files.end(); ++file) {
    WAV wav;
    wav.LoadfromFile(FolderItem(_dir.filePath(file.key())));
    const QJsonArray expected = file.value().toArray();
    QCOMPARE(wav.ChannelCount(), int(expected.size()));
    for (int c = 0; c < wav.ChannelCount(); ++c) {
      const std::vector<double> ours = wav.DataAsDouble(c);
      const QJsonArray theirs = expected.at(c).toArray();
      // The module writes the data chunk last, so its last frame is dropped here.
      QCOMPARE(qsizetype(ours.size()), theirs.size() - 1);
      for (std::size_t i = 0; i < ours.size(); ++i)
        QCOMPARE(ours[i], theirs.at(qsizetype(i)).toDouble());
    }
  }
}

QTEST_GUILESS_MAIN(WavTest)
#include "tst_wav.moc"
