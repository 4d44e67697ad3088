#pragma once
// What a volume's file system gives for one device path through each of its
// doors: the bytes read, or "gone" where it refused as for an unplugged device.

#include <Exceptions.h>
#include <FolderItem.h>
#include <QFile>
#include <QStringList>
#include <ReadOnlyFile.h>
#include <StandardFileSystem.h>
#include <functional>

// "<door> <what it gave>" for each door, in a fixed order. `scratch` is a
// folder for the copy.
inline QStringList ReadEveryWay(StandardFileSystem& fs, const QString& path, const QString& scratch) {
  QStringList seen;
  const auto attempt = [&](const QString& door, const std::function<QByteArray()>& read) {
    try {
      seen << door + QLatin1Char(' ') + QString::fromUtf8(read());
    } catch (const IOException& e) {
      seen << door + (e.Message.endsWith(QLatin1String(": the device was disconnected."))
                          ? QStringLiteral(" gone")
                          : QStringLiteral(" failed: ") + e.Message);
    } catch (const RuntimeException& e) {
      seen << door + QStringLiteral(" failed: ") + e.Message;
    }
  };
  constexpr std::uint64_t kAll = StandardFileSystem::kWholeFile;
  attempt(QStringLiteral("read"), [&] { return fs.ReadFileFromDevice(path); });
  attempt(QStringLiteral("in place"), [&] {
    const auto file = fs.OpenInPlace(path, kAll);
    return file->Read(0, file->Size());
  });
  attempt(QStringLiteral("into memory"), [&] {
    const auto read = fs.ReadIntoMemory(path, kAll);
    return QByteArray(read.Bytes.constData(), read.Bytes.size()); // the bytes live with their owner
  });
  attempt(QStringLiteral("exists"), [&] { return QByteArray(fs.FileExists(path) ? "yes" : "no"); });
  attempt(QStringLiteral("length"), [&] { return QByteArray::number(qulonglong(fs.GetFileLength(path))); });
  attempt(QStringLiteral("copy"), [&] {
    const FolderItem copy(scratch + QStringLiteral("/copy"));
    copy.Delete();
    fs.CopyFileFromDevice(path, copy);
    QFile file(copy.NativePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no copy");
  });
  return seen;
}

// What ReadEveryWay gives for a file holding `bytes` (text), or for a device
// that is gone: every read refuses, and nothing is there to look at.
inline QStringList ReadsOf(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  return {"read " + text,
          "in place " + text,
          "into memory " + text,
          "exists yes",
          "length " + QString::number(bytes.size()),
          "copy " + text};
}
inline QStringList ReadsOfAGoneDevice() {
  return {"read gone", "in place gone", "into memory gone", "exists no", "length gone", "copy gone"};
}
