/*
 * jpegInks.c --
 *
 *	Writer of the JPEGs for the tests that neither cjpeg nor ImageMagick
 *	nor Pillow makes: CMYK with or without Adobe's APP14 marker, YCCK
 *	(which libjpeg makes from CMYK samples), and a two-component image
 *	of no known colour space.  The samples are written as given, without
 *	any inversion.  Built with the tests, never installed.
 *
 *	Usage: jpeginks IN OUT WIDTH HEIGHT SPACE MARKER ?QUALITY?
 *	IN holds WIDTH * HEIGHT pixels of raw samples, 4 bytes each for the
 *	SPACE "cmyk" or "ycck", 2 for "two"; MARKER is "adobe" to write the
 *	APP14 marker, anything else not to.  Exits 0 when the file is made.
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

int
main(int argc, char **argv)
{
    if (argc < 7) {
	fprintf(stderr, "usage: jpeginks IN OUT WIDTH HEIGHT "
		"cmyk|ycck|two adobe|none ?QUALITY?\n");
	return 2;
    }
    int width = atoi(argv[3]);
    int height = atoi(argv[4]);
    const char *space = argv[5];
    int components = strcmp(space, "two") == 0 ? 2 : 4;
    if (width < 1 || height < 1 || width > 4096 || height > 4096) {
	fprintf(stderr, "jpeginks: bad size\n");
	return 2;
    }
    size_t rowBytes = (size_t) width * (size_t) components;
    size_t size = rowBytes * (size_t) height;
    unsigned char *pixels = malloc(size);
    FILE *in = fopen(argv[1], "rb");
    if (pixels == NULL || in == NULL || fread(pixels, 1, size, in) != size) {
	fprintf(stderr, "jpeginks: cannot read %zu bytes from %s\n", size,
		argv[1]);
	return 1;
    }
    fclose(in);
    FILE *out = fopen(argv[2], "wb");
    if (out == NULL) {
	fprintf(stderr, "jpeginks: cannot open %s\n", argv[2]);
	return 1;
    }

    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = (JDIMENSION) width;
    cinfo.image_height = (JDIMENSION) height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 4 ? JCS_CMYK : JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    if (components == 4) {
	jpeg_set_colorspace(&cinfo,
		strcmp(space, "ycck") == 0 ? JCS_YCCK : JCS_CMYK);
    }
    cinfo.write_Adobe_marker = strcmp(argv[6], "adobe") == 0;
    jpeg_set_quality(&cinfo, argc > 7 ? atoi(argv[7]) : 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
	JSAMPROW row = pixels + rowBytes * cinfo.next_scanline;
	jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(pixels);
    return fclose(out) == 0 ? 0 : 1;
}
