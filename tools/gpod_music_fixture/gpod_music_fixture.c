/* Writes music databases with libgpod and reads them back with libgpod, the
 * independent writer and reader our music database reader is checked against.
 * Test-only; run with TZ=UTC so libgpod's time stamps need no zone.
 *
 *   gpod_music_fixture write CASE OUT [TRACKS]
 *     OUT/plain/iPod_Control/iTunes/iTunesDB        the database as libgpod writes it
 *     OUT/compressed/iPod_Control/iTunes/iTunesCDB   the same, everything after the root
 *                                                    header as one zlib stream, beside a
 *                                                    broken iTunesDB that must not be chosen
 *     OUT/<form>/oracle.json                         what itdb_parse reads from OUT/<form>
 *   gpod_music_fixture parse MOUNT                   prints what itdb_parse reads from MOUNT
 *
 * CASE: typical (texts, podcasts, smart and odd playlists, ratings, dates, media
 * types), empty (no track), many (TRACKS tracks, default 1500), v2only (typical
 * without its playlist section of type 2, so the podcast playlist is read with
 * its group item).
 *
 * The JSON has the keys and the rules of the music dump: texts that the device
 * leaves out read as the dump's defaults, dates as 1904-based stamps, "track_ids"
 * each bound track once, "item_track_ids" the items libgpod could bind.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gpod/itdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* This offset is added in mac_stamp to turn a Unix time into the 1904-based stamps that the JSON
   uses. */
enum { kMacEpochOffset = 2082844800u };

/* ---- writing ---------------------------------------------------------- */

typedef struct {
  /* A NULL text is allowed, because g_strdup(NULL) returns NULL. That is how a track gets a text
     the device leaves out, as opposed to an empty string. */
  const char *title, *artist, *album, *genre, *composer, *albumartist;
  guint32 mediatype, rating;
  time_t added, modified, played;
} TrackSpec;

/* Every number is derived from n, so tracks differ from one another yet are reproducible. For n =
   13: path ":iPod_Control:Music:F13:T00013.mp3", size 3016081, tracklen 193000, track 2, disc 2,
   year 2003, bitrate 224, samplerate 44100, playcount 39 % 17 = 5, and no artwork link. */
static Itdb_Track* make_track(const TrackSpec* s, int n) {
  Itdb_Track* t = itdb_track_new();
  t->title = g_strdup(s->title);
  t->artist = g_strdup(s->artist);
  t->album = g_strdup(s->album);
  t->genre = g_strdup(s->genre);
  t->composer = g_strdup(s->composer);
  t->albumartist = g_strdup(s->albumartist);
  t->ipod_path = g_strdup_printf(":iPod_Control:Music:F%02d:T%05d.mp3", n % 50, n);
  t->mediatype = s->mediatype;
  t->rating = s->rating;
  t->time_added = s->added;
  t->time_modified = s->modified;
  t->time_played = s->played;
  t->size = 3000000u + 1237u * (guint32)n;
  t->tracklen = 180000 + 1000 * (n % 300);
  t->track_nr = 1 + n % 12;
  t->tracks = 12;
  t->cd_nr = 1 + n % 2;
  t->cds = 2;
  t->year = 1990 + n % 30;
  t->bitrate = 128 + 32 * (n % 5);
  t->samplerate = n % 3 ? 44100 : 48000;
  t->playcount = (guint32)(n * 3 % 17);
  /* Only tracks with n divisible by 4 get an artwork link, 1000 + n; n = 20 gets 1020. */
  t->mhii_link = n % 4 ? 0 : 1000u + (guint32)n;
  return t;
}

static Itdb_Track* add_track(Itdb_iTunesDB* db, const TrackSpec* s, int n) {
  Itdb_Track* t = make_track(s, n);
  /* The track joins db's track list at the end (position -1). Adding it to a playlist is a
     separate step. */
  itdb_track_add(db, t, -1);
  return t;
}

static Itdb_Playlist* add_playlist(Itdb_iTunesDB* db, const char* name, gboolean smart, guint64 id) {
  Itdb_Playlist* pl = itdb_playlist_new(name, smart);
  pl->id = id;
  itdb_playlist_add(db, pl, -1);
  return pl;
}

static Itdb_Playlist* master(Itdb_iTunesDB* db) {
  /* This id uses the upper 32 bits, so a reader that keeps only 32 bits shows a different value. */
  Itdb_Playlist* mpl = add_playlist(db, "Snapwick iPod", FALSE, 0x0123456789ABCDEFull);
  itdb_playlist_set_mpl(mpl);
  return mpl;
}

static void typical(Itdb_iTunesDB* db) {
  Itdb_Playlist* mpl = master(db);
  /* With last = 4294967295 - kMacEpochOffset, mac_stamp(last) is 0xFFFFFFFF, the largest 32-bit
     stamp. A time of 0 stays 0. */
  const time_t jan2010 = 1262304000, mar2011 = 1300000000, last = 4294967295u - kMacEpochOffset;
  /* The rows mix NULL and empty texts, ratings 101 and 255 above the 100 that json_track accepts,
     and media types 0, 1, 2, 8, 32 and 64. */
  const TrackSpec specs[] = {
      {"Morning Song", "\xC3\x85nna \xC5\xBB\xC3\xB3\xC5\x82w", "Caf\xC3\xA9 Sessions", "Jazz", "\xC3\x9Cnal",
       "Various", 1, 60, jan2010, jan2010, mar2011},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x81\x86\xE3\x81\x9F", "", NULL, NULL, NULL, NULL,
       1, 50, jan2010, mar2011, 0},
      {"", NULL, "", "", "\xF0\x9F\x8E\xB5 Notes", "", 0, 100, 0, 0, 0},
      {"Future", "Later", "2040", "Pop", NULL, NULL, 1, 101, last, last, last},
      {"Clip", "Director", "Films", "Film", NULL, NULL, 2, 255, mar2011, mar2011, 0},
      {"Chapter One", "Reader", "Book", "Spoken", NULL, NULL, 8, 1, mar2011, mar2011, 0},
      {"Pilot", "Studio", "Season 1", "TV", NULL, NULL, 64, 20, mar2011, mar2011, 0},
      {"Dance Video", "Band", "Live", "Rock", NULL, NULL, 32, 80, mar2011, mar2011, mar2011},
  };
  Itdb_Track* t[G_N_ELEMENTS(specs)];
  for (guint i = 0; i < G_N_ELEMENTS(specs); i++) {
    t[i] = add_track(db, &specs[i], (int)i);
    itdb_playlist_add_track(mpl, t[i], -1);
  }
  const TrackSpec episode1 = {"Episode 1", "Host", "The Show", "Podcast", NULL, NULL,
                              4,           0,      mar2011,    mar2011,   0};
  const TrackSpec episode2 = {"Episode 2", "Host", "The Show", "Podcast", NULL, NULL,
                              6,           0,      mar2011,    mar2011,   0};
  /* Media types 4 and 6 carry the bit that json_track reports as is_podcast. These two tracks join
     only the Podcasts playlist, never the master. */
  Itdb_Track *e1 = add_track(db, &episode1, 20), *e2 = add_track(db, &episode2, 21);

  /* "Twice" holds t[0] twice, so item_track_ids lists three ids while track_ids lists t[0] once. */
  Itdb_Playlist* twice = add_playlist(db, "Twice", FALSE, 1001);
  itdb_playlist_add_track(twice, t[0], -1);
  itdb_playlist_add_track(twice, t[1], -1);
  itdb_playlist_add_track(twice, t[0], -1);

  Itdb_Playlist* smart = add_playlist(db, "Well Rated", TRUE, 1002);
  Itdb_SPLRule* rule = itdb_splr_add_new(smart, -1);
  rule->field = ITDB_SPLFIELD_RATING;
  rule->action = ITDB_SPLACTION_IS_GREATER_THAN;
  rule->fromvalue = 40;
  rule->fromunits = 1;
  /* Its members as a device's last update left them; nothing evaluates the rule here. */
  itdb_playlist_add_track(smart, t[0], -1);
  itdb_playlist_add_track(smart, t[7], -1);

  Itdb_Playlist* podcasts = add_playlist(db, "Podcasts", FALSE, 1003);
  itdb_playlist_set_podcasts(podcasts);
  itdb_playlist_add_track(podcasts, e1, -1);
  itdb_playlist_add_track(podcasts, e2, -1);

  /* A track the database does not hold: its item names no track. */
  static const TrackSpec gone = {"Gone", NULL, NULL, NULL, NULL, NULL, 1, 0, 0, 0, 0};
  /* This track is never passed to itdb_track_add, so the database holds no track with id 9999. Its
     item sits between two real ones. */
  Itdb_Track* dangling = make_track(&gone, 99);
  dangling->id = 9999;
  Itdb_Playlist* missing = add_playlist(db, "Missing track", FALSE, 1004);
  itdb_playlist_add_track(missing, t[2], -1);
  itdb_playlist_add_track(missing, dangling, -1);
  itdb_playlist_add_track(missing, t[3], -1);

  itdb_playlist_add_track(add_playlist(db,
                                       "\xC3\x9Cn\xC3\xAF"
                                       "code \xE2\x99\xAB",
                                       FALSE, 1005),
                          t[1], -1);
  /* This playlist has an empty name and an id near the top of the signed 64-bit range. */
  itdb_playlist_add_track(add_playlist(db, "", FALSE, 0x7FFFFFFFFFFFFFF0ull), t[4], -1);
}

static void many(Itdb_iTunesDB* db, int count) {
  Itdb_Playlist* mpl = master(db);
  enum { kPlaylists = 20 };
  Itdb_Playlist* lists[kPlaylists];
  for (int p = 0; p < kPlaylists; p++) {
    gchar* name = g_strdup_printf("Playlist %02d", p);
    lists[p] = add_playlist(db, name, FALSE, 5000u + (guint64)p);
    g_free(name);
  }
  for (int n = 0; n < count; n++) {
    /* make_track copies every text, so these buffers are freed once add_track returns. */
    gchar* title = g_strdup_printf("Track %05d \xE2\x80\x93 %s", n, n % 7 ? "take" : "\xC3\xA9t\xC3\xA9");
    gchar* artist = g_strdup_printf("Artist %03d", n % 400);
    gchar* album = g_strdup_printf("Album %04d", n / 12);
    const TrackSpec s = {title,
                         artist,
                         album,
                         n % 9 ? "Rock" : NULL,
                         n % 5 ? NULL : "Composer",
                         NULL,
                         n % 23 ? 1u : 4u,
                         (guint32)(n % 6) * 20,
                         1262304000 + n,
                         1262304000 + 2 * n,
                         n % 3 ? 0 : 1300000000 + n};
    Itdb_Track* t = add_track(db, &s, n);
    /* Tracks with n divisible by 23 get media type 4. They stay out of the master playlist but
       still join a numbered playlist; n = 0, 23 and 46 are such tracks. */
    if (!(t->mediatype & 4)) itdb_playlist_add_track(mpl, t, -1);
    /* Tracks go round-robin into the numbered lists: track 45 lands in "Playlist 05". */
    itdb_playlist_add_track(lists[n % kPlaylists], t, -1);
    g_free(title);
    g_free(artist);
    g_free(album);
  }
}

/* Little-endian words at any offset: record fields are not aligned. */
static guint32 get32(const void* at) {
  guint32 v;
  memcpy(&v, at, 4);
  return GUINT32_FROM_LE(v);
}

static void put32(void* at, guint32 value) {
  value = GUINT32_TO_LE(value);
  memcpy(at, &value, 4);
}

/* The database bytes with the section of type `type` cut out. */
static gboolean drop_section(gchar** bytes, gsize* len, guint32 type) {
  /* The root header's length is at offset 4. Each section after it has its total length at +8 and
     its type at +12. Cutting the first section of the given type shrinks the root total at +8 and
     lowers the count at +20 by one; for example, a 300-byte section cut from 2000 bytes leaves
     1700. */
  guchar* b = (guchar*)*bytes;
  guint32 header = get32(b + 4);
  for (gsize pos = header; pos + 16 <= *len;) {
    guint32 total = get32(b + pos + 8);
    /* Rejecting totals under 16 stops an endless loop on a zero length, and the bound check stops
       the walk from reading past the end. */
    if (total < 16 || pos + total > *len) return FALSE;
    if (get32(b + pos + 12) == type) {
      /* memmove is used because the source and destination ranges overlap. */
      memmove(b + pos, b + pos + total, *len - pos - total);
      *len -= total;
      put32(b + 8, (guint32)*len);
      put32(b + 20, get32(b + 20) - 1);
      return TRUE;
    }
    pos += total;
  }
  return FALSE;
}

/* The root header, then everything after it as one zlib stream; the root's
 * total size becomes header plus compressed length. */
static gboolean compress_database(const gchar* plain, gsize len, gchar** out, gsize* outLen) {
  guint32 header = get32(plain + 4);
  /* compressBound gives the worst-case size, so one compress2 call is enough. zlen then comes back
     holding the actual compressed length. */
  uLongf zlen = compressBound(len - header);
  *out = g_malloc(header + zlen);
  memcpy(*out, plain, header);
  if (compress2((Bytef*)*out + header, &zlen, (const Bytef*)plain + header, len - header, 6) != Z_OK)
    return FALSE;
  *outLen = header + zlen;
  put32(*out + 8, (guint32)*outLen);
  return TRUE;
}

static gchar* itunes_folder(const char* tree) {
  gchar* dir = g_build_filename(tree, "iPod_Control", "iTunes", NULL);
  g_mkdir_with_parents(dir, 0755);
  return dir;
}

static gboolean put_file(const char* folder, const char* name, const gchar* bytes, gsize len) {
  gchar* path = g_build_filename(folder, name, NULL);
  GError* error = NULL;
  gboolean ok = g_file_set_contents(path, bytes, (gssize)len, &error);
  if (!ok) fprintf(stderr, "%s: %s\n", path, error->message);
  g_free(path);
  return ok;
}

/* ---- reading (the oracle) --------------------------------------------- */

static void json_string(FILE* f, const char* s) {
  fputc('"', f);
  for (const unsigned char* p = (const unsigned char*)(s ? s : ""); *p; p++) {
    if (*p == '"' || *p == '\\')
      fprintf(f, "\\%c", *p);
    else if (*p < 0x20)
      fprintf(f, "\\u%04x", *p);
    else
      fputc(*p, f);
  }
  fputc('"', f);
}

static const char* or_default(const char* s, const char* fallback) {
  /* NULL and empty strings both take the fallback. */
  return s && *s ? s : fallback;
}

static guint32 mac_stamp(time_t t) {
  /* 0 stays 0, meaning no date. Other times add the offset in 64 bits before narrowing, so
     1300000000 becomes 3382844800. */
  return t == 0 ? 0u : (guint32)((guint64)t + kMacEpochOffset);
}

static void json_track(FILE* f, Itdb_Track* t) {
  /* Ratings above 100 read as 0, and star_rating is rating / 20: 60 gives 3, while 101 gives 0. */
  const guint32 rating = t->rating > 100 ? 0 : t->rating;
  const char* path = t->ipod_path ? t->ipod_path : "";
  fprintf(f, "{\"id\":%u,\"title\":", t->id);
  json_string(f, t->title);
  fputs(",\"artist\":", f);
  json_string(f, or_default(t->artist, "Unknown Artist"));
  fputs(",\"album\":", f);
  json_string(f, or_default(t->album, "Unknown Album"));
  fputs(",\"album_artist\":", f);
  json_string(f, t->albumartist);
  fputs(",\"genre\":", f);
  json_string(f, or_default(t->genre, "Unknown Genre"));
  fputs(",\"composer\":", f);
  json_string(f, t->composer);
  fputs(",\"file_path\":", f);
  /* A leading colon is dropped, so ":iPod_Control:Music:F00:T00000.mp3" prints without it. */
  json_string(f, path[0] == ':' ? path + 1 : path);
  /* sample_rate joins the two fields: samplerate in the high 16 bits and samplerate_low in the low
     16. */
  fprintf(f,
          ",\"media_type\":%u,\"is_podcast\":%s,\"rating\":%u,\"star_rating\":%u,\"size\":%u,\"length_ms\":%d"
          ",\"track_number\":%d,\"disc_number\":%d,\"year\":%d,\"play_count\":%u,\"bitrate\":%d"
          ",\"sample_rate\":%u,\"date_added\":%u,\"date_modified\":%u,\"date_played\":%u,\"artwork_id\":%u}",
          t->mediatype, (t->mediatype & 4) ? "true" : "false", rating, rating / 20, t->size, t->tracklen,
          t->track_nr, t->cd_nr, t->year, t->playcount, t->bitrate,
          ((guint32)t->samplerate << 16) | t->samplerate_low, mac_stamp(t->time_added),
          mac_stamp(t->time_modified), mac_stamp(t->time_played), t->mhii_link);
}

static void json_ids(FILE* f, GList* tracks, gboolean once) {
  GHashTable* seen = g_hash_table_new(NULL, NULL);
  gboolean first = TRUE;
  fputc('[', f);
  for (GList* m = tracks; m; m = m->next) {
    /* With once set, the pointer-keyed set skips a track already seen, because g_hash_table_add
       returns FALSE for a key that is already present. [a, b, a] prints as [a, b]. */
    if (once && !g_hash_table_add(seen, m->data)) continue;
    fprintf(f, "%s%u", first ? "" : ",", ((Itdb_Track*)m->data)->id);
    first = FALSE;
  }
  fputc(']', f);
  g_hash_table_destroy(seen);
}

static void json_playlist(FILE* f, Itdb_Playlist* pl) {
  const gboolean isMaster = itdb_playlist_is_mpl(pl);
  fputs("{\"name\":", f);
  json_string(f, pl->name ? pl->name : (isMaster ? "iPod" : "Unnamed"));
  fprintf(f, ",\"id\":%" G_GUINT64_FORMAT ",\"master\":%s,\"podcast\":%s,\"smart\":%s,\"item_track_ids\":",
          pl->id, isMaster ? "true" : "false", pl->podcastflag == 1 ? "true" : "false",
          pl->is_spl ? "true" : "false");
  json_ids(f, pl->members, FALSE);
  fputs(",\"track_ids\":", f);
  json_ids(f, pl->members, TRUE);
  fputc('}', f);
}

static int oracle(const char* mount, FILE* f) {
  GError* error = NULL;
  Itdb_iTunesDB* db = itdb_parse(mount, &error);
  if (!db) {
    fprintf(stderr, "itdb_parse %s: %s\n", mount, error ? error->message : "failed");
    return 1;
  }
  /* The reported file comes from the suffix of the path libgpod actually read, so the compressed
     tree should report iTunesCDB. */
  fprintf(f, "{\"file\":\"%s\",\"version\":%u,\"tracks\":[",
          g_str_has_suffix(db->filename, "iTunesCDB") ? "iTunesCDB" : "iTunesDB", db->version);
  for (GList* t = db->tracks; t; t = t->next) {
    if (t != db->tracks) fputc(',', f);
    json_track(f, t->data);
  }
  fputs("],\"playlists\":[", f);
  for (GList* p = db->playlists; p; p = p->next) {
    if (p != db->playlists) fputc(',', f);
    json_playlist(f, p->data);
  }
  fputs("]}\n", f);
  itdb_free(db);
  return 0;
}

static int oracle_file(const char* tree) {
  gchar* path = g_build_filename(tree, "oracle.json", NULL);
  FILE* f = fopen(path, "w");
  g_free(path);
  if (!f) return 1;
  int status = oracle(tree, f);
  /* The result is nonzero if either the close or the parse failed. */
  return fclose(f) != 0 || status;
}

/* ---- command line ----------------------------------------------------- */

static int write_case(const char* name, const char* out, int count) {
  Itdb_iTunesDB* db = itdb_new();
  /* v2only builds the same database as typical; it differs only in the section cut after writing. */
  if (!strcmp(name, "typical") || !strcmp(name, "v2only"))
    typical(db);
  else if (!strcmp(name, "empty"))
    master(db);
  else if (!strcmp(name, "many"))
    many(db, count);
  else {
    fprintf(stderr, "unknown case %s\n", name);
    return 2;
  }
  gchar *plainTree = g_build_filename(out, "plain", NULL),
        *cdbTree = g_build_filename(out, "compressed", NULL);
  gchar *plainDir = itunes_folder(plainTree), *cdbDir = itunes_folder(cdbTree);
  gchar* plainFile = g_build_filename(plainDir, "iTunesDB", NULL);
  GError* error = NULL;
  if (!itdb_write_file(db, plainFile, &error)) {
    fprintf(stderr, "itdb_write_file: %s\n", error ? error->message : "failed");
    return 1;
  }
  gchar *bytes = NULL, *compressed = NULL;
  gsize len = 0, compressedLen = 0;
  if (!g_file_get_contents(plainFile, &bytes, &len, NULL)) return 1;
  /* The type-2 section is cut from the bytes before they are compressed, and the plain file is
     rewritten, so both trees lack that section. */
  if (!strcmp(name, "v2only") &&
      (!drop_section(&bytes, &len, 2) || !put_file(plainDir, "iTunesDB", bytes, len)))
    return 1;
  if (!compress_database(bytes, len, &compressed, &compressedLen)) return 1;
  /* The compressed tree's iTunesDB is only the first header bytes of the plain database: a root
     header whose total size counts sections that are not there. */
  guint32 header = get32(bytes + 4);
  if (!put_file(cdbDir, "iTunesCDB", compressed, compressedLen) ||
      !put_file(cdbDir, "iTunesDB", bytes, header))
    return 1;
  itdb_free(db);
  /* Because of short-circuit evaluation, the compressed tree's oracle is written only if the plain
     one succeeded. */
  return oracle_file(plainTree) || oracle_file(cdbTree);
}

int main(int argc, char** argv) {
  /* atoi turns a non-numeric TRACKS into 0, so the many case then writes only the master playlist. */
  if (argc >= 4 && !strcmp(argv[1], "write"))
    return write_case(argv[2], argv[3], argc > 4 ? atoi(argv[4]) : 1500);
  if (argc == 3 && !strcmp(argv[1], "parse")) return oracle(argv[2], stdout);
  fprintf(stderr, "usage: gpod_music_fixture write CASE OUT [TRACKS] | parse MOUNT\n");
  return 2;
}
