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
 */

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

int
main(int argc, char **argv)
{
    FILE *f;
    png_structp png;
    png_infop info;
    png_bytep volatile pixels = NULL;
    png_bytep *volatile rows = NULL;
    png_uint_32 width, height, y;
    size_t rowBytes;

    if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) {
	fprintf(stderr, "usage: pngref FILE\n");
	return 2;
    }
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, ErrorProc,
	    WarningProc);
    info = png_create_info_struct(png);
    if (setjmp(recovery)) {
	printf("ERR %s\n", message);
	png_destroy_read_struct(&png, &info, NULL);
	free(pixels);
	free(rows);
	fclose(f);
	return 0;
    }
    png_set_read_fn(png, f, ReadProc);
    png_read_info(png, info);
    png_set_scale_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != 4 * (size_t) width) {
	printf("ERR reference: unexpected row size\n");
	return 0;
    }
    pixels = malloc(rowBytes * height);
    rows = malloc(sizeof(png_bytep) * height);
    if (pixels == NULL || rows == NULL) {
	printf("ERR reference: out of memory\n");
	return 0;
    }
    for (y = 0; y < height; y++) {
	rows[y] = pixels + y * rowBytes;
    }
    png_read_image(png, rows);
    printf("OK %u %u\n", (unsigned) width, (unsigned) height);
    fwrite(pixels, 1, rowBytes * height, stdout);
    png_destroy_read_struct(&png, &info, NULL);
    free(pixels);
    free(rows);
    fclose(f);
    return 0;
}
