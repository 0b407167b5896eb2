/*
 * pngref.c --
 *
 *	Reference decoder for the PNG tests: a plain libpng decode with
 *	16-bit samples scaled to 8 bits, palette, low-depth grey and tRNS
 *	expanded, and no gamma correction, printed as RGBA (grey copied into
 *	all three colour components, opaque alpha added where the image has
 *	none).  Built with the tests, never installed.
 *
 *	Usage: pngref FILE
 *	Prints "OK width height\n" and the RGBA bytes, or "ERR message\n"
 *	with libpng's message (short input reads as "Read Error").
 *
 *	Usage: pngref -time COUNT FILE
 *	The benchmarks' floor: decodes the file, held in memory, COUNT
 *	times with the settings of the photo reader (16-bit samples scaled,
 *	palette and low-depth grey expanded, image data in 64 KB pieces)
 *	into one row, and prints the fastest time in milliseconds.
 *
 *	Usage: pngref -write LEVEL IN OUT
 *	Writes the pixels of the 8-bit PNG IN again as OUT with libpng
 *	alone, in one thread: the same colour type and interlace method,
 *	libpng's own filter choice, zlib level LEVEL (-1: libpng's default).
 *	Prints "OK" or "ERR message".
 */

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static jmp_buf recovery;
static char message[512];

static void
ErrorProc(png_structp png, png_const_charp msg)
{
    (void) png;
    snprintf(message, sizeof(message), "%s", msg);
    longjmp(recovery, 1);
}

static void
WarningProc(png_structp png, png_const_charp msg)
{
    (void) png;
    (void) msg;
}

static void
ReadProc(png_structp png, png_bytep data, size_t length)
{
    if (fread(data, 1, length, (FILE *) png_get_io_ptr(png)) != length) {
	png_error(png, "Read Error");
    }
}

/* The bytes of a file in memory, read from the front. */
typedef struct MemorySource {
    const unsigned char *data;	/* The bytes. */
    size_t length, pos;		/* Their number; the next to read. */
} MemorySource;

static void
ReadMemoryProc(png_structp png, png_bytep data, size_t length)
{
    MemorySource *src = (MemorySource *) png_get_io_ptr(png);
    if (src->length - src->pos < length) {
	png_error(png, "Read Error");
    }
    memcpy(data, src->data + src->pos, length);
    src->pos += length;
}

/*
 * DecodeOnce --
 *	Decodes the PNG in src row by row into one row buffer.  Returns 0, or
 *	1 when libpng fails.
 */

static int
DecodeOnce(MemorySource *src)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL,
	    ErrorProc, WarningProc);
    png_infop info = png_create_info_struct(png);
    png_bytep volatile row = NULL;
    if (setjmp(recovery)) {
	png_destroy_read_struct(&png, &info, NULL);
	free(row);
	return 1;
    }
    src->pos = 0;
    png_set_read_fn(png, src, ReadMemoryProc);
    /* Image data in the pieces the photo reader takes. */
    png_set_compression_buffer_size(png, 65536);
    png_read_info(png, info);
    png_set_scale_16(png);
    png_set_expand(png);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    row = malloc(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; pass++) {
	for (png_uint_32 y = 0; y < height; y++) {
	    png_read_row(png, row, NULL);
	}
    }
    png_destroy_read_struct(&png, &info, NULL);
    free(row);
    return 0;
}

/* pngref -time COUNT FILE (see the header). */
static int
TimeDecode(int count, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (f == NULL) {
	fprintf(stderr, "pngref: cannot open %s\n", path);
	return 2;
    }
    fseek(f, 0, SEEK_END);
    long length = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *data = malloc((size_t) length);
    if (data == NULL || fread(data, 1, (size_t) length, f) != (size_t) length) {
	fprintf(stderr, "pngref: cannot read %s\n", path);
	return 2;
    }
    fclose(f);
    MemorySource src = {data, (size_t) length, 0};
    double best = -1.0;
    for (int i = 0; i < count; i++) {
	struct timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	if (DecodeOnce(&src) != 0) {
	    printf("ERR %s\n", message);
	    return 1;
	}
	clock_gettime(CLOCK_MONOTONIC, &t1);
	double ms = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
	if (best < 0.0 || ms < best) {
	    best = ms;
	}
    }
    printf("%.3f\n", best);
    free(data);
    return 0;
}

/* A decoded image. */
typedef struct Decoded {
    png_uint_32 width, height;	/* Its size. */
    int depth, ctype, interlace;/* Its header's bit depth, colour type and
				 * interlace method. */
    size_t rowBytes;		/* Bytes of a row as decoded. */
    png_bytep pixels;		/* The rows, one after the other. */
    png_bytep *rows;		/* A pointer to each. */
} Decoded;

/*
 * DecodeFile --
 *	Decodes the PNG file f whole into im, as RGBA (16-bit samples scaled,
 *	palette and grey expanded, opaque alpha added) when rgba is 1, else
 *	as stored but de-interlaced.  Returns 0, or 1 after printing "ERR"
 *	and libpng's message.  The caller frees im's pixels and rows.
 */

static int
DecodeFile(FILE *f, int rgba, Decoded *im)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL,
	    ErrorProc, WarningProc);
    png_infop info = png_create_info_struct(png);
    png_bytep volatile pixels = NULL;
    png_bytep *volatile rows = NULL;
    png_uint_32 y;

    if (setjmp(recovery)) {
	printf("ERR %s\n", message);
	png_destroy_read_struct(&png, &info, NULL);
	free(pixels);
	free(rows);
	return 1;
    }
    png_set_read_fn(png, f, ReadProc);
    png_read_info(png, info);
    png_get_IHDR(png, info, &im->width, &im->height, &im->depth, &im->ctype,
	    &im->interlace, NULL, NULL);
    if (rgba) {
	png_set_scale_16(png);
	png_set_expand(png);
	png_set_gray_to_rgb(png);
	png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    im->rowBytes = png_get_rowbytes(png, info);
    pixels = malloc(im->rowBytes * im->height);
    rows = malloc(sizeof(png_bytep) * im->height);
    if (pixels == NULL || rows == NULL) {
	png_error(png, "reference: out of memory");
    }
    for (y = 0; y < im->height; y++) {
	rows[y] = pixels + y * im->rowBytes;
    }
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, NULL);
    im->pixels = pixels;
    im->rows = rows;
    return 0;
}

/* pngref -write LEVEL IN OUT (see the header). */
static int
Rewrite(int level, const char *inPath, const char *outPath)
{
    FILE *in = fopen(inPath, "rb");
    FILE *volatile out = NULL;
    png_structp png = NULL;
    png_infop info = NULL;
    Decoded im;

    if (in == NULL) {
	printf("ERR cannot open %s\n", inPath);
	return 0;
    }
    if (DecodeFile(in, 0, &im) != 0) {
	fclose(in);
	return 0;
    }
    fclose(in);
    out = fopen(outPath, "wb");
    if (out == NULL) {
	printf("ERR cannot create %s\n", outPath);
	free(im.pixels);
	free(im.rows);
	return 0;
    }
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, ErrorProc,
	    WarningProc);
    info = png_create_info_struct(png);
    if (setjmp(recovery)) {
	printf("ERR %s\n", message);
	png_destroy_write_struct(&png, &info);
    } else {
	png_init_io(png, out);
	if (level >= 0) {
	    png_set_compression_level(png, level);
	}
	png_set_IHDR(png, info, im.width, im.height, im.depth, im.ctype,
		im.interlace, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
	png_write_info(png, info);
	png_write_image(png, im.rows);
	png_write_end(png, NULL);
	png_destroy_write_struct(&png, &info);
	printf("OK\n");
    }
    free(im.pixels);
    free(im.rows);
    fclose(out);
    return 0;
}

int
main(int argc, char **argv)
{
    FILE *f;
    Decoded im;

    if (argc == 4 && strcmp(argv[1], "-time") == 0) {
	return TimeDecode(atoi(argv[2]), argv[3]);
    }
    if (argc == 5 && strcmp(argv[1], "-write") == 0) {
	return Rewrite(atoi(argv[2]), argv[3], argv[4]);
    }
    if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) {
	fprintf(stderr, "usage: pngref FILE\n");
	return 2;
    }
    if (DecodeFile(f, 1, &im) == 0) {
	if (im.rowBytes != 4 * (size_t) im.width) {
	    printf("ERR reference: unexpected row size\n");
	} else {
	    printf("OK %u %u\n", (unsigned) im.width, (unsigned) im.height);
	    fwrite(im.pixels, 1, im.rowBytes * im.height, stdout);
	}
	free(im.pixels);
	free(im.rows);
    }
    fclose(f);
    return 0;
}
