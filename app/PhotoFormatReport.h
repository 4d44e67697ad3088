#pragma once
// Reports the image formats in which a device stores its photos: for every
// distinct format id that is the largest format of some photo, the format's raw
// data (Base64, at most DataLimit bytes) goes to the local log and the id to the
// server log. Neither report lets a failure out: a failure ends the report with
// a log entry, so it can never end other work.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class ImageAlbum;

namespace PhotoFormatReport {
using Albums = std::vector<std::shared_ptr<ImageAlbum>>;

// Reads at most this much of a format's data into one log entry.
inline constexpr qsizetype DataLimit = 1024 * 1024;

// One local entry "Data: <Base64>" and one waiting "UnverifiedPhotoFormatsFWS"
// per distinct largest-format id, in walk order.
void LogAllPhotoInformation(const Albums& albums);
// The fuller report: a waiting "PhotoFormatsFWS<id>" with the data's length and
// its zlib-compressed Base64 per id not yet reported in this run, then one
// "PhotoFormatsFWS" with the format lines of the last photo walked.
void LogAllPhotoInformationToServer(const Albums& albums);
// Forgets the ids the fuller report sent in this run (tests).
void ResetServerReport();

// Base64 (standard alphabet, "=" padding) in lines of 76 characters joined by "\n".
QString Base64Lines(const QByteArray& data);
// A zlib stream (RFC 1950) of `data` at level 9.
QByteArray ZlibCompress(const QByteArray& data);
} // namespace PhotoFormatReport
