// Binary streams and memory blocks: byte orders, short reads, hostile lengths.

#include "BinaryStream.h"
#include "Exceptions.h"
#include "MemoryBlock.h"

#include <QTemporaryDir>
#include <QTest>

// Each slot drives one edge of BinaryStream, MemoryBlock or FolderItem: byte order, reads cut at
// the end, clamped positions and lengths, a narrowed end, files on disk and bounds checks.
class StreamTest : public QObject {
  Q_OBJECT

private slots:
  void byteOrders_data() {
    QTest::addColumn<bool>("little");
    QTest::addColumn<quint32>("u32");
    QTest::addColumn<quint16>("u16");
    QTest::addColumn<qint64>("i64");
    // Both rows read the same 14 bytes, so each little-endian value is its big-endian value with
    // the bytes reversed, e.g. 01 02 03 04 read as 0x04030201.
    QTest::newRow("big-endian") << false << 0x01020304u << quint16(0x0506) << qint64(0x0708090A0B0C0D0E);
    QTest::newRow("little-endian") << true << 0x04030201u << quint16(0x0605) << qint64(0x0E0D0C0B0A090807);
  }
  void byteOrders() {
    QFETCH(bool, little);
    QFETCH(quint32, u32);
    QFETCH(quint16, u16);
    QFETCH(qint64, i64);
    BinaryStream s(QByteArray::fromHex("01020304"
                                       "0506"
                                       "0708090a0b0c0d0e"));
    // The flag is set before the first read because it decides how each later multi-byte read puts
    // its bytes together.
    s.LittleEndian = little;
    QCOMPARE(s.ReadUInt32(), u32);
    QCOMPARE(s.ReadUInt16(), u16);
    QCOMPARE(s.ReadInt64(), i64);
    // The reads take 4 + 2 + 8 = 14 bytes, which is exactly the data, so the stream stands at its
    // end.
    QVERIFY(s.EndOfFile());
  }

  void bigEndianIsTheDefault() {
    // LittleEndian is not set, so fffffffe is read big-endian, and as a signed 32-bit value that
    // is -2.
    BinaryStream s(QByteArray::fromHex("fffffffe"));
    QCOMPARE(s.ReadInt32(), -2);
  }

  void shortReadsAtTheEnd() {
    BinaryStream s(QByteArray::fromHex("aabbcc"));
    s.LittleEndian = true;
    // Only aa bb cc are there; little-endian puts them in the low bytes, and the absent fourth
    // byte, the most significant one, reads as zero.
    QCOMPARE(s.ReadUInt32(), 0x00ccbbaau); // missing bytes read as zero
    QVERIFY(s.EndOfFile());
    // The position stops at the data's length, 3, not at the 4 a full read would reach.
    QCOMPARE(s.Position(), 3);
    s.SetPosition(1);
    // From position 1 only two bytes remain, so Read gives those two and not the 100 asked for.
    QCOMPARE(s.Read(100), QByteArray::fromHex("bbcc"));
    QVERIFY(s.EndOfFile());
    QCOMPARE(s.Read(5), QByteArray());
    BinaryStream big(QByteArray::fromHex("aabbcc"));
    // Big-endian fills the high bytes and leaves the zero in the lowest, so in either order the
    // zero stands for the byte past the data.
    QCOMPARE(big.ReadUInt32(), 0xaabbcc00u); // the missing bytes are the last ones in either order
  }

  void hugeAndNegativeLengthsAllocateNothing() {
    BinaryStream s(QByteArray(16, 'x'));
    s.SetPosition(8);
    // From position 8, a length of 2^62 gives back the 8 bytes that remain; the length is cut to
    // what is left.
    QCOMPARE(s.Read(std::int64_t{1} << 62).size(), 8);
    s.SetPosition(0);
    QCOMPARE(s.Read(-5), QByteArray());
    s.SetPosition(std::int64_t{1} << 40); // clamped, never past the end
    QCOMPARE(s.Position(), 16);
    // Negative positions clamp to 0, as positions past the length clamp to 16.
    s.SetPosition(-3);
    QCOMPARE(s.Position(), 0);
  }

  // A reader narrows the end of data to the record it reads; reads past it are
  // cut as at the end of the data, and remembered wherever the stream moves.
  void narrowedEndAndReadsPastIt() {
    BinaryStream s(QByteArray::fromHex("0102030405060708090a"));
    s.LittleEndian = true;
    {
      const auto record = s.NarrowTo(6);
      QCOMPARE(s.End(), 6);
      QCOMPARE(s.ReadUInt32(), 0x04030201u);
      QVERIFY(!s.ReadPastEnd());
      {
        // An end of 9 lies past the current end of 6, so End stays 6.
        const auto wider = s.NarrowTo(9); // never widens
        QCOMPARE(s.End(), 6);
      }
      // From position 4 with the end at 6, only 05 06 are read and the other two bytes are zero;
      // little-endian this gives 0x00000605, and the read is the first past the end, at position
      // 4.
      QCOMPARE(s.ReadUInt32(), 0x00000605u); // cut at the record's end
      QCOMPARE(s.FirstReadPastEnd(), 4);
      s.SetPosition(100);
      // The clamp is to the narrowed end of 6, not to the length of 10.
      QCOMPARE(s.Position(), 6);
      // With no bytes left before the end, Peek gives null and no pointer into the data.
      QVERIFY(s.Peek(1) == nullptr);
    }
    QCOMPARE(s.End(), 10);
    // The end is back at 10, but the flag set by the cut read stays.
    QVERIFY(s.ReadPastEnd()); // sticky after seeks and bounds
    QCOMPARE(s.ShortReads(), 1);
    QCOMPARE(s.Read(4), QByteArray::fromHex("0708090a"));
    // At position 10 nothing remains, so the byte reads as 0; it counts as the second short read,
    // LastReadPastEnd moves to 10, and FirstReadPastEnd stays 4.
    QCOMPARE(s.ReadUInt8(), 0); // each read past the end counts, the first one is kept
    QCOMPARE(s.ShortReads(), 2);
    QCOMPARE(s.LastReadPastEnd(), 10);
    QCOMPARE(s.FirstReadPastEnd(), 4);
    s.SetPosition(2);
    // Peek points into the data at the current position without moving it, so bytes 2 to 4 are 03,
    // 04 and 05.
    const char* ahead = s.Peek(3);
    QVERIFY(ahead && ahead[0] == 3 && ahead[2] == 5);
    QCOMPARE(s.Position(), 2);
    QCOMPARE(s.Length(), 10);
  }

  void filesReadAndWrite() {
    QTemporaryDir dir;
    FolderItem file(dir.filePath("data.bin"));
    {
      auto out = BinaryStream::Create(file);
      out->LittleEndian = true;
      out->WriteUInt32(0xDEADBEEF);
      out->WriteDouble(1.5);
      out->Write("tail");
    }
    // The inner block destroys out first, and all 4 + 8 + 4 = 16 written bytes are expected on
    // disk after that.
    QCOMPARE(file.Length(), 16);
    auto in = BinaryStream::Open(file);
    in->LittleEndian = true;
    QCOMPARE(in->ReadUInt32(), 0xDEADBEEFu);
    QCOMPARE(in->ReadDouble(), 1.5);
    QCOMPARE(in->Read(4), QByteArray("tail"));
    // A missing file and a folder are both refused with IOException.
    QVERIFY_THROWS_EXCEPTION(IOException, BinaryStream::Open(FolderItem(dir.filePath("missing"))));
    QVERIFY_THROWS_EXCEPTION(IOException, BinaryStream::Open(FolderItem(dir.path())));
  }

  void memoryBlockBounds() {
    MemoryBlock block(8);
    block.LittleEndian = true;
    // Little-endian stores 0x44 at offset 4, so the single byte there is the value's low byte.
    block.SetUInt32Value(4, 0x11223344);
    QCOMPARE(block.UInt8Value(4), quint8(0x44));
    block.LittleEndian = false;
    // The same four bytes read big-endian give the value with its bytes reversed.
    QCOMPARE(block.UInt32Value(4), 0x44332211u);
    // Offset 5 plus 4 bytes runs past the 8-byte block; a negative offset and a length of 2^62 are
    // refused the same way.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, block.UInt32Value(5));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, block.UInt8Value(-1));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, block.StringValue(2, std::int64_t{1} << 62));
  }

  void nilFolderItemRaises() {
    // A default-constructed FolderItem is nil, and asking it anything throws NilObjectException.
    FolderItem nil;
    QVERIFY(nil.IsNil());
    QVERIFY_THROWS_EXCEPTION(NilObjectException, nil.Exists());
    QVERIFY_THROWS_EXCEPTION(NilObjectException, nil.Child("x"));
  }

  void childNamesCannotLeaveTheFolder_data() {
    QTest::addColumn<QString>("name");
    // Each name would point at the folder itself, its parent, something deeper down, or nothing,
    // so Child throws for all of them.
    QTest::newRow("dot") << ".";
    QTest::newRow("dotdot") << "..";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("empty") << "";
  }
  void childNamesCannotLeaveTheFolder() {
    QFETCH(QString, name);
    QVERIFY_THROWS_EXCEPTION(IOException, FolderItem("/tmp").Child(name));
  }

  void copyIsAtomicAndComplete() {
    QTemporaryDir dir;
    FolderItem source(dir.filePath("src"));
    QByteArray data(300000, 'q');
    QVERIFY(WriteFileAtomically(source, data));
    FolderItem copy(dir.filePath("dst"));
    QVERIFY(source.CopyFileTo(copy));
    QCOMPARE(copy.Length(), 300000);
    QVERIFY(!FolderItem(dir.filePath("missing")).CopyFileTo(FolderItem(dir.filePath("other"))));
    QVERIFY(!FolderItem(dir.filePath("other")).Exists());
    // Only these two names are listed, so neither the failed copy above nor the atomic write and
    // copy left a temporary file in the folder.
    QCOMPARE(FolderItem(dir.path()).Children(), (QStringList{"dst", "src"})); // no temporary left
  }
};

QTEST_GUILESS_MAIN(StreamTest)
#include "tst_streams.moc"
