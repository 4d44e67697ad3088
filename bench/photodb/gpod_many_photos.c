/* Writes a device tree with COUNT photos in one album "Bench" for the export
 * benchmark, through libgpod for the given model.
 * Usage: gpod_many_photos MODEL OUTPUT-FOLDER COUNT
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gpod/itdb.h>
#include <stdio.h>
#include <stdlib.h>

/* Every picture is 800 by 600, and only eight distinct JPEG sources are written; the photos of the
   album reuse them. */
enum { kWidth = 800, kHeight = 600, kSources = 8 };

/* Gradients with a moving block and a little noise, different per seed. */
static GdkPixbuf *synthetic(int seed) {
  /* Three 8-bit channels without alpha, so each pixel is 3 bytes. */
  GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
  int stride = gdk_pixbuf_get_rowstride(pb);
  guchar *pixels = gdk_pixbuf_get_pixels(pb);
  /* Each seed starts the generator from its own state, so each of the eight sources gets different
     noise. */
  guint32 state = (guint32)seed * 2654435761u + 1;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      /* Rows are addressed through the rowstride, which may be wider than 3 × 800 bytes. */
      guchar *p = pixels + (gsize)y * stride + (gsize)x * 3;
      state = state * 1664525u + 1013904223u;
      /* The top four bits of the state give 0..15, so the noise runs from −8 to 7. */
      int noise = (int)(state >> 28) - 8;
      /* The block sits at x from seed×60 to seed×60+200, both ends excluded: seed 1 covers 61..259
         and seed 8 covers 481..679, always in rows 151..399. */
      int block = x > seed * 60 && x < seed * 60 + 200 && y > 150 && y < 400;
      p[0] = (guchar)CLAMP(x * 255 / kWidth + noise, 0, 255);
      p[1] = (guchar)CLAMP(y * 255 / kHeight + noise, 0, 255);
      /* Blue is 230 inside the block and seed×30 outside it, so seed 8 gives 240 before the noise
         is added. */
      p[2] = (guchar)CLAMP((block ? 230 : seed * 30) + noise, 0, 255);
    }
  return pb;
}

/* Creates iPod_Control/Device, iPod_Control/iTunes and Photos/Thumbs under root, and writes a
   one-line SysInfo naming the model. The folder results go unchecked; only the SysInfo write
   decides the returned value. */
static int write_sysinfo(const char *root, const char *model) {
  gchar *dir = g_build_filename(root, "iPod_Control", "Device", NULL);
  g_mkdir_with_parents(dir, 0755);
  gchar *itunes = g_build_filename(root, "iPod_Control", "iTunes", NULL);
  g_mkdir_with_parents(itunes, 0755);
  gchar *thumbs = g_build_filename(root, "Photos", "Thumbs", NULL);
  g_mkdir_with_parents(thumbs, 0755);
  gchar *path = g_build_filename(dir, "SysInfo", NULL);
  gchar *text = g_strdup_printf("ModelNumStr: %s\n", model);
  gboolean ok = g_file_set_contents(path, text, -1, NULL);
  g_free(text), g_free(path), g_free(thumbs), g_free(itunes), g_free(dir);
  return ok;
}

int main(int argc, char **argv) {
  /* atoi gives 0 for text that is not a number, so a count such as "x" is refused along with zero
     and negative counts. */
  if (argc != 4 || atoi(argv[3]) <= 0) {
    fprintf(stderr, "usage: gpod_many_photos MODEL OUTPUT-FOLDER COUNT\n");
    return 2;
  }
  const char *root = argv[2];
  int count = atoi(argv[3]);
  if (!write_sysinfo(root, argv[1])) {
    fprintf(stderr, "cannot write the device folders under %s\n", root);
    return 1;
  }
  gchar *sources = g_build_filename(root, "sources", NULL);
  g_mkdir_with_parents(sources, 0755);
  gchar *files[kSources];
  for (int i = 0; i < kSources; i++) {
    gchar *name = g_strdup_printf("photo%d.jpg", i + 1);
    files[i] = g_build_filename(sources, name, NULL);
    g_free(name);
    GdkPixbuf *pb = synthetic(i + 1);
    GError *error = NULL;
    if (!gdk_pixbuf_save(pb, files[i], "jpeg", &error, "quality", "90", NULL)) {
      fprintf(stderr, "save %s: %s\n", files[i], error ? error->message : "failed");
      return 1;
    }
    g_object_unref(pb);
  }
  Itdb_PhotoDB *db = itdb_photodb_create(root);
  Itdb_PhotoAlbum *album = itdb_photodb_photoalbum_create(db, "Bench", -1);
  for (int i = 0; i < count; i++) {
    GError *error = NULL;
    /* Photo i takes source i % 8, so a count of 20 uses sources 1..8, then 1..8 again, then 1..4. */
    Itdb_Artwork *photo = itdb_photodb_add_photo(db, files[i % kSources], -1, 0, &error);
    if (!photo) {
      fprintf(stderr, "add photo: %s\n", error ? error->message : "failed");
      return 1;
    }
    itdb_photodb_photoalbum_add_photo(db, album, photo, -1);
  }
  GError *error = NULL;
  /* Nothing reaches the device tree until this call, which writes the database once after every
     photo has been added. */
  if (!itdb_photodb_write(db, &error)) {
    fprintf(stderr, "write: %s\n", error ? error->message : "failed");
    return 1;
  }
  itdb_photodb_free(db);
  return 0;
}
