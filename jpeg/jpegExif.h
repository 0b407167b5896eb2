/*
 * jpegExif.h --
 *
 *	The EXIF block of a JPEG file's APP1 segment: a small TIFF structure
 *	whose first directory (IFD0) holds the orientation and the camera's
 *	names, and whose Exif directory holds the exposure.  The parser knows
 *	nothing of Tcl or libjpeg: it takes the segment's bytes and hands
 *	back what it found, so that it can be tried on any bytes at all.
 *
 *	Only IFD0 and the Exif directory it points to are read; every offset
 *	and count is checked against the segment before it is followed, so
 *	the work is bounded by the segment's length (at most 65533 bytes).
 */

#ifndef ORV_JPEG_EXIF_H
#define ORV_JPEG_EXIF_H

#include <stddef.h>

enum {
    JPEG_EXIF_TAGS = 11,	/* Tags reported as text (jpegExifTagNames). */
    JPEG_EXIF_TEXT_MAX = 256	/* Most bytes of one tag's text, with its
				 * terminating null; longer texts are
				 * cut. */
};

/*
 * The names of the reported tags, in the order of JpegExif::text, with
 * indices 0 .. JPEG_EXIF_TAGS - 1.
 */
extern const char *const jpegExifTagNames[JPEG_EXIF_TAGS];

/* What the parser found. */
struct JpegExif {
    int orientation;		/* 1 .. 8; 1 when absent or out of
				 * range. */
    bool present[JPEG_EXIF_TAGS];
				/* Whether tag i was found. */
    char text[JPEG_EXIF_TAGS][JPEG_EXIF_TEXT_MAX];
				/* Its value as text, null-terminated. */
};

/*
 * JpegIsExif --
 *	Whether an APP1 segment's data (after the length field) starts with
 *	the EXIF identifier "Exif\0\0".
 */
bool JpegIsExif(const unsigned char *data, size_t length);

/*
 * JpegParseExif --
 *	Parses the data of an APP1 segment (after its length field,
 *	starting with "Exif\0\0").  Fills *exif (orientation 1 and nothing
 *	present when the data holds no readable EXIF block) and returns
 *	whether the block's TIFF header was readable.  Text values are
 *	ASCII as stored, up to their first null byte; unsigned rationals
 *	are decimal numbers (ExposureTime "1/N" when it is one over a whole
 *	number); short and long numbers decimal.
 */
bool JpegParseExif(const unsigned char *data, size_t length,
	JpegExif *exif);

#endif /* ORV_JPEG_EXIF_H */
