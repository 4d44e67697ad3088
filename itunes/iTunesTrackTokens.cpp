/*
 * Maps each key of a track entry to a setter that writes the key's value into the track Info
 * points at. The constructor registers one handler per key. Register wraps a plain function
 * pointer in a handler that reads the value at the position the parser passes and ignores the
 * other two positions. Info must be set before the parser runs; while it is null, matched keys
 * change nothing. Text values go through GrabString and integers through ValueReaders.
 */
#include "iTunesTrackTokens.h"

#include "DecodeHTMLEntities.h"
#include "ValueReaders.h"
#include "iTunesTrack.h"

namespace {

QString Text(const ElfData& b, std::int64_t v) {
  return iTunesTrackTokens::GrabString(b, v);
}
std::int32_t Integer(const ElfData& b, std::int64_t v) {
  return ValueReaders::GrabInteger(b, v);
}

} // namespace

iTunesTrackTokens::iTunesTrackTokens() {
  // Play count, year, track count and composer are deliberately not read.
  Register(QStringLiteral("Track ID"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.TrackID = Integer(b, v); });
  Register(QStringLiteral("Persistent ID"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.PersistentID = Text(b, v); });
  Register(QStringLiteral("Name"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Name = Text(b, v); });
  Register(QStringLiteral("Artist"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Artist = Text(b, v); });
  Register(QStringLiteral("Album"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Album = Text(b, v); });
  Register(QStringLiteral("Genre"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Genre = Text(b, v); });
  Register(QStringLiteral("Kind"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Kind = Text(b, v); });
  Register(QStringLiteral("Size"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Size = Integer(b, v); });
  Register(QStringLiteral("Total Time"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.TotalTime = Integer(b, v); });
  Register(QStringLiteral("Rating"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Rating = Integer(b, v); });
  Register(QStringLiteral("Location"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.Location = Text(b, v); });
  Register(QStringLiteral("Bit Rate"),
           [](iTunesTrack& t, const ElfData& b, std::int64_t v) { t.BitRate = Integer(b, v); });
}

void iTunesTrackTokens::Register(const QString& key, Setter setter) {
  // Capturing this lets the handler see Info as it is at call time, not at registration. The
  // handler returns 0 whether or not a track was set.
  TokenHandler(key, [this, setter](const ElfData& buffer, std::int64_t, std::int64_t, std::int64_t position) {
    if (Info) setter(*Info, buffer, position);
    return 0;
  });
}

QString iTunesTrackTokens::GrabString(const ElfData& buffer, std::int64_t position) {
  // Takes the raw text at the position, then decodes its entity references, so a stored &amp;
  // comes back as &.
  return DecodeHTMLEntities::DecodeHTMLEntities(ValueReaders::RawString(buffer, position)).ToString();
}
