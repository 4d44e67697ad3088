// The file-service calls. Each logs its arguments and result after the call,
// also when the function was missing and nothing was called.

#include "Logger.h"
#include "MobileDevice.h"

namespace {

// Names for the log lists below, which alternate name and value; kCheckLen is logged in place of
// the buffer itself, so buffer contents never reach the log.
const QString kConn = QStringLiteral("conn");
const QString kDir = QStringLiteral("dir");
const QString kHandle = QStringLiteral("handle");
const QString kPath = QStringLiteral("path");
const QString kRet = QStringLiteral("ret");
const QString kBuffer = QStringLiteral("buffer");
const QString kCheckLen = QStringLiteral("check len");

// Every wrapper logs under "MobileDevice." plus its own name, e.g. MobileDevice.AFCFlushData, once
// the call has returned or been skipped.
void Log(const char* wrapper, const QVariantList& values) {
  Logger::WriteLog(QStringLiteral("MobileDevice.") + QLatin1String(wrapper), false, values);
}

// Reinterprets the bits for the library's unsigned handles: -1 becomes 0xFFFFFFFF, and the
// static_cast back to int32 after the call turns it into -1 again, so the round trip loses
// nothing.
std::uint32_t Token(std::int32_t value) {
  return static_cast<std::uint32_t>(value);
}

} // namespace

// decltype(::name) takes the signature from the library function's own declaration and #name gives
// the text looked up, so the two always name the same function; BindDeviceCall also requires each
// file-service call to run off the window's thread.
#define SMD_BIND(name) BindDeviceCall<decltype(::name)>(#name)

std::int32_t MobileDevice::AFCConnectionOpen(std::int32_t handle, std::int32_t ioTimeout,
                                             std::int32_t& conn) {
  // -1 stays the result when the function is missing, and the log line below still runs with it.
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCConnectionOpen"))) {
    // The out value is seeded with the caller's conn, so if the library leaves it unwritten the
    // caller's number comes back as it was.
    std::uint32_t out = Token(conn);
    result = SMD_BIND(AFCConnectionOpen)(Token(handle), ioTimeout, &out);
    conn = static_cast<std::int32_t>(out);
  }
  Log("AFCConnectionOpen",
      {kHandle, handle, QStringLiteral("io_timeou"), ioTimeout, kConn, conn, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCConnectionClose(std::int32_t& conn) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCConnectionClose"))) result = SMD_BIND(AFCConnectionClose)(Token(conn));
  Log("AFCConnectionClose", {kConn, conn, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCDirectoryOpen(std::int32_t conn, const QByteArray& path, std::int32_t& dir) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCDirectoryOpen"))) {
    std::uint32_t out = Token(dir);
    // path goes to the library as the raw bytes the caller gave, while the QString wrappers encode
    // to UTF-8 here; the log decodes it as UTF-8 only for display.
    result = SMD_BIND(AFCDirectoryOpen)(Token(conn), path.constData(), &out);
    dir = static_cast<std::int32_t>(out);
  }
  Log("AFCDirectoryOpen", {kConn, conn, kPath, QString::fromUtf8(path), kDir, dir, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCDirectoryRead(std::int32_t conn, std::int32_t dir, std::intptr_t& entry) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCDirectoryRead"))) {
    // The pointer is seeded from the caller's entry and comes back pointing at a name in the
    // library's memory; this overload only logs it as a number and never reads the text.
    const char* out = reinterpret_cast<const char*>(entry);
    result = SMD_BIND(AFCDirectoryRead)(Token(conn), Token(dir), &out);
    entry = reinterpret_cast<std::intptr_t>(out);
  }
  Log("AFCDirectoryRead", {kConn, conn, kDir, dir, QStringLiteral("dirent"), qint64(entry), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCDirectoryRead(std::int32_t conn, std::int32_t dir, QString& name) {
  // Starts at 0, so a missing function (status -1) leaves the name empty as well.
  std::intptr_t entry = 0;
  const std::int32_t status = AFCDirectoryRead(conn, dir, entry);
  // A name is read only when the call succeeded and gave a non-null entry; otherwise the name is
  // empty, and the returned status tells a failure apart from the end of the listing.
  name = status == 0 && entry != 0 ? QString::fromUtf8(ManaStructs::Ptr2String(entry)) : QString();
  return status;
}

std::int32_t MobileDevice::AFCDirectoryClose(std::int32_t conn, std::int32_t dir) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCDirectoryClose")))
    result = SMD_BIND(AFCDirectoryClose)(Token(conn), Token(dir));
  Log("AFCDirectoryClose", {kConn, conn, kDir, dir, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCDirectoryCreate(std::int32_t conn, const QString& path) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCDirectoryCreate")))
    result = SMD_BIND(AFCDirectoryCreate)(Token(conn), path.toUtf8().constData());
  Log("AFCDirectoryCreate", {kConn, conn, kPath, path, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCRemovePath(std::int32_t conn, const QByteArray& path) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCRemovePath")))
    result = SMD_BIND(AFCRemovePath)(Token(conn), path.constData());
  Log("AFCRemovePath", {kConn, conn, kPath, QString::fromUtf8(path), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCRenamePath(std::int32_t conn, const QString& oldPath, const QString& newPath) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCRenamePath")))
    result = SMD_BIND(AFCRenamePath)(Token(conn), oldPath.toUtf8().constData(), newPath.toUtf8().constData());
  Log("AFCRenamePath",
      {kConn, conn, QStringLiteral("old_path"), oldPath, QStringLiteral("new_path"), newPath, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileInfoOpen(std::int32_t conn, const QString& path, std::int32_t& info) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileInfoOpen"))) {
    // Seeded like conn above; the number written here is logged as dict and is what
    // AFCKeyValueRead and AFCKeyValueClose take.
    std::uint32_t out = Token(info);
    result = SMD_BIND(AFCFileInfoOpen)(Token(conn), path.toUtf8().constData(), &out);
    info = static_cast<std::int32_t>(out);
  }
  Log("AFCFileInfoOpen", {kConn, conn, kPath, path, QStringLiteral("dict"), info, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCKeyValueRead(std::int32_t info, std::intptr_t& key, std::intptr_t& value) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCKeyValueRead"))) {
    // Both pointers are seeded from the caller and come back pointing into the library's memory;
    // only their addresses are logged, never the text they point at.
    const char* keyOut = reinterpret_cast<const char*>(key);
    const char* valueOut = reinterpret_cast<const char*>(value);
    result = SMD_BIND(AFCKeyValueRead)(Token(info), &keyOut, &valueOut);
    key = reinterpret_cast<std::intptr_t>(keyOut);
    value = reinterpret_cast<std::intptr_t>(valueOut);
  }
  Log("AFCKeyValueRead", {QStringLiteral("dict"), info, QStringLiteral("key"), qint64(key),
                          QStringLiteral("val"), qint64(value), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCKeyValueClose(std::int32_t info) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCKeyValueClose"))) result = SMD_BIND(AFCKeyValueClose)(Token(info));
  Log("AFCKeyValueClose", {QStringLiteral("dict"), info, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefOpen(std::int32_t conn, const QString& path, std::int32_t mode,
                                          std::int32_t unknown, std::int64_t& file) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileRefOpen")))
    result = SMD_BIND(AFCFileRefOpen)(Token(conn), path.toUtf8().constData(), mode, unknown, &file);
  Log("AFCFileRefOpen", {kConn, conn, kPath, path, QStringLiteral("mode"), mode, QStringLiteral("unknown"),
                         unknown, kHandle, qint64(file), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefClose(std::int32_t conn, std::int64_t file) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileRefClose"))) result = SMD_BIND(AFCFileRefClose)(Token(conn), file);
  Log("AFCFileRefClose", {kConn, conn, kHandle, qint64(file), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefRead(std::int32_t conn, std::int64_t file, char* buffer,
                                          std::uint32_t& length) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileRefRead")))
    result = SMD_BIND(AFCFileRefRead)(Token(conn), file, buffer, &length);
  Log("AFCFileRefRead",
      {kConn, conn, kHandle, qint64(file), kBuffer, kCheckLen, QStringLiteral("len"), length, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefWrite(std::int32_t conn, std::int64_t file, const QByteArray& data,
                                           std::int32_t length) {
  std::int32_t result = -1;
  // Never more than the data holds, whatever the count asks for.
  if (length < 0 || length > data.size())
    length = static_cast<std::int32_t>(std::min<qsizetype>(data.size(), 0x7FFFFFFF));
  // By here length lies between 0 and data.size(): with 10 bytes of data, a length of -1 or 20
  // becomes 10 while 4 stays 4, so the cast to uint32 for the library never turns a negative count
  // into a huge one.
  if (DllExists(QStringLiteral("AFCFileRefWrite")))
    result =
        SMD_BIND(AFCFileRefWrite)(Token(conn), file, data.constData(), static_cast<std::uint32_t>(length));
  Log("AFCFileRefWrite",
      {kConn, conn, kHandle, qint64(file), kBuffer, kCheckLen, QStringLiteral("len"), length, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFlushData(std::int32_t conn, std::int64_t file) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFlushData"))) result = SMD_BIND(AFCFlushData)(Token(conn), file);
  Log("AFCFlushData", {kConn, conn, kHandle, qint64(file), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefSeek(std::int32_t conn, std::int64_t file, std::int32_t position,
                                          std::int32_t origin) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileRefSeek")))
    result = SMD_BIND(AFCFileRefSeek)(Token(conn), file, position, origin);
  Log("AFCFileRefSeek", {kConn, conn, kHandle, qint64(file), QStringLiteral("pos"), position,
                         QStringLiteral("origin"), origin, kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefTell(std::int32_t conn, std::int64_t file, std::int64_t& position) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileRefTell")))
    result = SMD_BIND(AFCFileRefTell)(Token(conn), file, &position);
  Log("AFCFileRefTell",
      {kConn, conn, kHandle, qint64(file), QStringLiteral("position"), qint64(position), kRet, result});
  return result;
}

std::int32_t MobileDevice::AFCFileRefSetFileSize(std::int32_t conn, std::int64_t file, std::int32_t size) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AFCFileRefSetFileSize")))
    result = SMD_BIND(AFCFileRefSetFileSize)(Token(conn), file, size);
  Log("AFCFileRefSetFileSize",
      {kConn, conn, kHandle, qint64(file), QStringLiteral("size"), size, kRet, result});
  return result;
}
