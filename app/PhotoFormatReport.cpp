/*
 * Walks every album, photo and format, and reports each format id that is some photo's largest,
 * once per id. The local report keeps its seen ids for one call only, logs the Base64 data and
 * sends the id to the server logger. The server report keeps its ids across calls in one
 * process-wide set, sends the compressed data, and ends with the last photo's format lines.
 * Encoding runs off the window thread, and both walks yield after every format, photo and album.
 */
#include "PhotoFormatReport.h"

#include "AppLog.h"
#include "AppServices.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "ImageAlbum.h"
#include "WindowThread.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <QSet>
#include <zlib.h>

namespace PhotoFormatReport {
namespace {

// One set for the whole process, kept between server reports, so an id is sent once until
// ResetServerReport clears it.
QSet<std::uint32_t>& ServerSeen() {
  static QSet<std::uint32_t> formatData;
  return formatData;
}

// True when `format` is its image's largest format and its id is new to `seen`.
bool IsNewLargest(const QSet<std::uint32_t>& seen, iPodImage& image, const iPodImageFormat& format) {
  // An id already seen is skipped before the largest format is looked up; an image with no largest
  // format never matches.
  if (seen.contains(format.FormatId())) return false;
  const auto largest = image.LargestFormat();
  return largest && largest->FormatId() == format.FormatId();
}

// What a report tells of a format's data (at most DataLimit bytes of it),
// made on a thread of its own while a fiber waits parked: encoding a megabyte,
// and copying the text it gives, keeps a processor busy for tens of
// milliseconds, which the window would not answer in.
template <class Encode> QString EncodedData(const iPodImageFormat& format, Encode encode) {
  return platform::OffWindowThread([data = format.Data(), encode] { return encode(data.left(DataLimit)); });
}

void ReportFormat(QSet<std::uint32_t>& seen, const iPodImageFormat& format) {
  seen.insert(format.FormatId());
  AppLog::Log(EncodedData(
      format, [](const QByteArray& data) { return QStringLiteral("Data: ") + Base64Lines(data); }));
  App().ServerLoggerFWS().LogMessageSynchronous(QStringLiteral("UnverifiedPhotoFormatsFWS"),
                                                QString::number(format.FormatId()));
}

QString FormatLine(const iPodImageFormat& f) {
  // Pads width and height to four digits and size to eight, so id 7, 640 by 480, 614400 bytes,
  // pixel format 2 gives "Photo: 7 0640 0480 00614400 2".
  return QStringLiteral("Photo: %1 %2 %3 %4 %5")
      .arg(f.FormatId())
      .arg(f.Width(), 4, 10, QLatin1Char('0'))
      .arg(f.Height(), 4, 10, QLatin1Char('0'))
      .arg(f.ImageSize(), 8, 10, QLatin1Char('0'))
      .arg(static_cast<int>(f.PixelFormat()));
}

void SendFormatData(const iPodImageFormat& format) {
  // The id is marked before its data is encoded and sent, so an id whose send throws is still not
  // sent again in later runs.
  ServerSeen().insert(format.FormatId());
  const QString text = EncodedData(format, [](const QByteArray& data) {
    return QString::number(data.size()) + QLatin1Char('\n') + Base64Lines(ZlibCompress(data));
  });
  App().ServerLoggerFWS().LogMessageSynchronous(
      QStringLiteral("PhotoFormatsFWS") + QString::number(format.FormatId()), text);
}

// Runs a report; a failure ends it with an entry in the local log.
template <class F> void Contained(const char* what, F&& report) {
  QString failure;
  try {
    report();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Only std::exception is caught; the failure's text goes to the local log after the handler has
  // ended.
  if (!failure.isNull()) AppLog::Log(QString::fromLatin1(what) + QStringLiteral(" ended: ") + failure);
}

} // namespace

void LogAllPhotoInformation(const Albums& albums) {
  Contained("Photo format report", [&] {
    QSet<std::uint32_t> seen;
    for (const auto& album : albums) {
      if (!album) continue;
      for (const auto& image : album->Images()) {
        for (const auto& format : image->AllFormats()) {
          if (format && IsNewLargest(seen, *image, *format)) ReportFormat(seen, *format);
          platform::Yield();
        }
        platform::Yield();
      }
      platform::Yield();
    }
  });
}

void LogAllPhotoInformationToServer(const Albums& albums) {
  Contained("Photo format server report", [&] {
    QString text;
    for (const auto& album : albums) {
      if (!album) continue;
      for (const auto& image : album->Images()) {
        const auto largest = RequireObject(image->LargestFormat(), "photo without any image format");
        // Assigned rather than appended, so the text restarts with each photo and only the last
        // photo's lines reach the final message.
        text = QStringLiteral("Largest Format: ") + QString::number(largest->FormatId());
        for (const auto& format : image->AllFormats()) {
          text += QLatin1Char('\n') + FormatLine(*format);
          if (IsNewLargest(ServerSeen(), *image, *format)) SendFormatData(*format);
          platform::Yield();
        }
        platform::Yield();
      }
      platform::Yield();
    }
    App().ServerLoggerFWS().LogMessage(QStringLiteral("PhotoFormatsFWS"), text);
  });
}

void ResetServerReport() {
  ServerSeen().clear();
}

QString Base64Lines(const QByteArray& data) {
  const QByteArray encoded = data.toBase64();
  QString out;
  // Room for the text plus one newline per 76 characters: 100 bytes give 136 characters, reserved
  // as 137 and written as lines of 76 and 60.
  out.reserve(encoded.size() + encoded.size() / 76);
  for (qsizetype at = 0; at < encoded.size(); at += 76) {
    if (at > 0) out += QLatin1Char('\n');
    out += QString::fromLatin1(encoded.mid(at, 76));
  }
  return out;
}

QByteArray ZlibCompress(const QByteArray& data) {
  // compressBound gives the largest stream the input can need; compress2 lowers size to the bytes
  // it wrote, and truncate cuts the buffer to them.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  const int status =
      compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                static_cast<uLong>(data.size()), 9);
  if (status != Z_OK)
    throw RuntimeException(QStringLiteral("zlib compression failed: ") + QString::number(status));
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

} // namespace PhotoFormatReport
