/* Exports every photo of albums 1 and up of a device tree with libgpod: the
 * largest stored rendition, saved as JPEG at quality 75 into
 * OUT-DIR/<album>/<album> <id>.jpg, or with --png as PNG (the exact pixels of
 * libgpod's own reader). Prints one line: photos, albums, seconds.
 * Usage: gpod_export DEVICE-ROOT OUT-DIR [--png]
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gpod/itdb.h>
#include <stdio.h>
#include <string.h>

/* A folder name without separators; enough for a benchmark's albums. */
static gchar *clean_name(const gchar *name) {
  gchar *clean = g_strdup(name && *name ? name : "Unknown");
  g_strdelimit(clean, "/\\:*?\"<>|", '_');
  if (strcmp(clean, ".") == 0 || strcmp(clean, "..") == 0) g_strdelimit(clean, ".", '_');
  return clean;
}

static int export_album(Itdb_PhotoDB *db, Itdb_PhotoAlbum *album, const char *out, gboolean png, int *photos) {
  gchar *name = clean_name(album->name);
  gchar *folder = g_build_filename(out, name, NULL);
  int failures = 0;
  g_mkdir_with_parents(folder, 0755);
  for (GList *p = album->members; p; p = p->next) {
    Itdb_Artwork *artwork = p->data;
    GdkPixbuf *pixbuf = itdb_artwork_get_pixbuf(db->device, artwork, -1, -1);
    gchar *file_name = g_strdup_printf("%s %u.%s", name, artwork->id, png ? "png" : "jpg");
    gchar *file = g_build_filename(folder, file_name, NULL);
    GError *error = NULL;
    gboolean saved = pixbuf && (png ? gdk_pixbuf_save(pixbuf, file, "png", &error, NULL)
                                    : gdk_pixbuf_save(pixbuf, file, "jpeg", &error, "quality", "75", NULL));
    if (!saved) {
      fprintf(stderr, "%s: %s\n", file, error ? error->message : "no picture");
      g_clear_error(&error);
      failures++;
    } else {
      (*photos)++;
    }
    if (pixbuf) g_object_unref(pixbuf);
    g_free(file);
    g_free(file_name);
  }
  g_free(folder);
  g_free(name);
  return failures;
}

int main(int argc, char **argv) {
  gboolean png = argc == 4 && strcmp(argv[3], "--png") == 0;
  if (argc != 3 && !png) {
    fprintf(stderr, "usage: gpod_export DEVICE-ROOT OUT-DIR [--png]\n");
    return 2;
  }
  gint64 start = g_get_monotonic_time();
  GError *error = NULL;
  Itdb_PhotoDB *db = itdb_photodb_parse(argv[1], &error);
  if (!db) {
    fprintf(stderr, "cannot read the photo database: %s\n", error ? error->message : "unknown error");
    return 1;
  }
  int photos = 0, albums = 0, failures = 0;
  /* The first album holds every photo; it is not exported. */
  for (GList *a = db->photoalbums ? db->photoalbums->next : NULL; a; a = a->next, albums++)
    failures += export_album(db, a->data, argv[2], png, &photos);
  itdb_photodb_free(db);
  printf("photos %d albums %d seconds %.3f\n", photos, albums, (g_get_monotonic_time() - start) / 1e6);
  return failures == 0 ? 0 : 1;
}
