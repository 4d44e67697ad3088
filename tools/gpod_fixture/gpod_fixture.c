/* Writes a small device tree with libgpod: Photos/Photo Database, the thumbnail
 * files and iPod_Control/Device/SysInfo for the given model, from a few generated
 * pictures in two albums, plus "manifest.txt" listing what was written:
 *   model <model>
 *   album <title>|<image id> <image id> ...   (first line is the master album)
 *   image <id>
 *   format <id>                               (one per thumbnail file)
 *   source <image id> sources/photo<n>.png      (the picture each image was made from)
 * Usage: gpod_fixture MODEL OUTPUT-FOLDER
 */
#include <gpod/itdb.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Every generated picture is 640 by 480, so the integer halves used in quadrants are 320 and 240
   and each quadrant is 320 by 240 pixels. */
enum { kWidth = 640, kHeight = 480 };

typedef struct { guint8 r, g, b; } Rgb;

/* Paints the half-open rectangle from (x0,y0) up to but not including (x1,y1) with one colour. It
   writes only the first three bytes of each pixel, and it does no clipping, so callers must pass
   bounds inside the pixbuf. */
static void fill(GdkPixbuf *pb, int x0, int y0, int x1, int y1, Rgb c) {
  int stride = gdk_pixbuf_get_rowstride(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  guchar *pixels = gdk_pixbuf_get_pixels(pb);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      /* The row offset comes from the rowstride rather than width times channels because
         gdk-pixbuf may pad rows. The gsize casts keep the product out of int arithmetic. With a
         stride of 1920 and 3 channels, pixel (2,1) starts at byte 1920 + 6 = 1926. */
      guchar *p = pixels + (gsize)y * stride + (gsize)x * channels;
      p[0] = c.r; p[1] = c.g; p[2] = c.b;
    }
}

/* Four solid quadrants: top-left, top-right, bottom-left, bottom-right. */
static GdkPixbuf *quadrants(Rgb tl, Rgb tr, Rgb bl, Rgb br) {
  /* The pixbuf is RGB with no alpha at 8 bits per sample, so fill sees 3 channels and every byte
     of a pixel gets set. */
  GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
  /* Each fill's end bound is the next one's start bound, so the four quadrants cover the picture
     with no gap and no overlap. */
  fill(pb, 0, 0, kWidth / 2, kHeight / 2, tl);
  fill(pb, kWidth / 2, 0, kWidth, kHeight / 2, tr);
  fill(pb, 0, kHeight / 2, kWidth / 2, kHeight, bl);
  fill(pb, kWidth / 2, kHeight / 2, kWidth, kHeight, br);
  return pb;
}

/* Returns 1 only when both fopen and fclose succeed; a buffered write error from fputs shows up in
   fclose's result. */
static int write_text(const char *path, const char *text) {
  FILE *f = fopen(path, "w");
  if (!f) return 0;
  fputs(text, f);
  return fclose(f) == 0;
}

/* Albums are listed in the order of db->photoalbums, which the manifest format expects to start
   with the master album. Formats come from scanning the Thumbs folder, so this must run after
   itdb_photodb_write. */
static void write_manifest(FILE *m, const char *model, Itdb_PhotoDB *db, const char *thumbs) {
  fprintf(m, "model %s\n", model);
  for (GList *a = db->photoalbums; a; a = a->next) {
    Itdb_PhotoAlbum *album = a->data;
    fprintf(m, "album %s|", album->name ? album->name : "");
    for (GList *p = album->members; p; p = p->next)
      fprintf(m, "%s%u", p == album->members ? "" : " ", ((Itdb_Artwork *)p->data)->id);
    fputc('\n', m);
  }
  for (GList *p = db->photos; p; p = p->next) fprintf(m, "image %u\n", ((Itdb_Artwork *)p->data)->id);
  GDir *dir = g_dir_open(thumbs, 0, NULL);
  const gchar *name;
  /* If the folder cannot be opened, dir is NULL, the loop never runs and the manifest simply has
     no format lines. */
  while (dir && (name = g_dir_read_name(dir)) != NULL) {
    unsigned id;
    /* sscanf returns 1 as soon as the digits after "F" parse, so the .ithmb suffix test is what
       rejects other files. For example, "F1019_1.ithmb" gives "format 1019". */
    if (sscanf(name, "F%u_", &id) == 1 && g_str_has_suffix(name, ".ithmb")) fprintf(m, "format %u\n", id);
  }
  if (dir) g_dir_close(dir);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: gpod_fixture MODEL OUTPUT-FOLDER\n");
    return 2;
  }
  const char *model = argv[1], *root = argv[2];
  gchar *device_dir = g_build_filename(root, "iPod_Control", "Device", NULL);
  gchar *itunes_dir = g_build_filename(root, "iPod_Control", "iTunes", NULL);
  gchar *thumbs = g_build_filename(root, "Photos", "Thumbs", NULL);
  g_mkdir_with_parents(device_dir, 0755);
  g_mkdir_with_parents(itunes_dir, 0755);
  g_mkdir_with_parents(thumbs, 0755);
  gchar *sysinfo = g_build_filename(device_dir, "SysInfo", NULL);
  /* The model reaches libgpod only through this SysInfo line, so SysInfo is written before the
     photo database is created on the tree. */
  gchar *sysinfo_text = g_strdup_printf("ModelNumStr: %s\n", model);
  if (!write_text(sysinfo, sysinfo_text)) {
    fprintf(stderr, "cannot write %s\n", sysinfo);
    return 1;
  }

  Itdb_PhotoDB *db = itdb_photodb_create(root);
  const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, white = {255, 255, 255},
            black = {0, 0, 0}, yellow = {255, 255, 0}, cyan = {0, 255, 255}, magenta = {255, 0, 255};
  /* The three pictures differ in every quadrant. The second has a white top half and a black
     bottom half. */
  GdkPixbuf *pictures[3] = {quadrants(red, green, blue, white), quadrants(white, white, black, black),
                            quadrants(yellow, cyan, magenta, black)};
  gchar *sources = g_build_filename(root, "sources", NULL);
  g_mkdir_with_parents(sources, 0755);
  Itdb_Artwork *photos[3];
  for (int i = 0; i < 3; i++) {
    GError *error = NULL;
    gchar *name = g_strdup_printf("photo%d.png", i + 1);
    gchar *file = g_build_filename(sources, name, NULL);
    /* Each picture is saved as a PNG first because itdb_photodb_add_photo takes a file path. The
       same file stays under sources/ for the manifest's source lines. */
    if (!gdk_pixbuf_save(pictures[i], file, "png", &error, NULL)) {
      fprintf(stderr, "save %s: %s\n", file, error ? error->message : "failed");
      return 1;
    }
    photos[i] = itdb_photodb_add_photo(db, file, -1, 0, &error);
    if (!photos[i]) {
      fprintf(stderr, "add photo: %s\n", error ? error->message : "failed");
      return 1;
    }
  }
  Itdb_PhotoAlbum *holiday = itdb_photodb_photoalbum_create(db, "Holiday", -1);
  Itdb_PhotoAlbum *family = itdb_photodb_photoalbum_create(db, "Family: 2009", -1);
  itdb_photodb_photoalbum_add_photo(db, holiday, photos[0], -1);
  itdb_photodb_photoalbum_add_photo(db, holiday, photos[1], -1);
  /* photos[1] goes into both albums, so the manifest records one image shared by two albums. */
  itdb_photodb_photoalbum_add_photo(db, family, photos[1], -1);
  itdb_photodb_photoalbum_add_photo(db, family, photos[2], -1);

  GError *error = NULL;
  if (!itdb_photodb_write(db, &error)) {
    fprintf(stderr, "write: %s\n", error ? error->message : "failed");
    return 1;
  }
  gchar *manifest_path = g_build_filename(root, "manifest.txt", NULL);
  FILE *m = fopen(manifest_path, "w");
  if (!m) return 1;
  write_manifest(m, model, db, thumbs);
  /* Ids are read after itdb_photodb_write, so they match the ids printed in the album and image
     lines. */
  for (int i = 0; i < 3; i++) fprintf(m, "source %u sources/photo%d.png\n", photos[i]->id, i + 1);
  if (fclose(m) != 0) return 1;
  itdb_photodb_free(db);
  for (int i = 0; i < 3; i++) g_object_unref(pictures[i]);
  return 0;
}
