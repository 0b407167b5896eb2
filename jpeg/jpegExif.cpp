/*
 * jpegExif.cpp --
 *
 *	The parser of the EXIF block of an APP1 segment (jpegExif.h).
 */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "jpegExif.h"

const char *const jpegExifTagNames[JPEG_EXIF_TAGS] = {
    "Make", "Model", "DateTime", "DateTimeOriginal", "ExposureTime",
    "FNumber", "ISOSpeedRatings", "FocalLength", "Software", "Artist",
    "Copyright"
};

namespace {

/* Indices into jpegExifTagNames. */
enum {
    EXIF_MAKE, EXIF_MODEL, EXIF_DATETIME, EXIF_DATETIME_ORIGINAL,
    EXIF_EXPOSURE_TIME, EXIF_FNUMBER, EXIF_ISO, EXIF_FOCAL_LENGTH,
    EXIF_SOFTWARE, EXIF_ARTIST, EXIF_COPYRIGHT
};

/* Tag numbers of the TIFF and EXIF standards. */
enum {
    TAG_ORIENTATION = 0x0112,
    TAG_EXIF_IFD = 0x8769
};

/* TIFF field types that the parser reads (others are stepped over). */
enum {
    TYPE_ASCII = 2, TYPE_SHORT = 3, TYPE_LONG = 4, TYPE_RATIONAL = 5
};

/* Which tag of which directory is reported where. */
struct ExifTagPlace {
    unsigned int tag;		/* The tag number. */
    bool exifIfd;		/* In the Exif directory (else IFD0). */
    int index;			/* Its index in jpegExifTagNames. */
};

const ExifTagPlace exifTagPlaces[] = {
    {0x010F, false, EXIF_MAKE},
    {0x0110, false, EXIF_MODEL},
    {0x0132, false, EXIF_DATETIME},
    {0x0131, false, EXIF_SOFTWARE},
    {0x013B, false, EXIF_ARTIST},
    {0x8298, false, EXIF_COPYRIGHT},
    {0x9003, true, EXIF_DATETIME_ORIGINAL},
    {0x829A, true, EXIF_EXPOSURE_TIME},
    {0x829D, true, EXIF_FNUMBER},
    {0x8827, true, EXIF_ISO},
    {0x920A, true, EXIF_FOCAL_LENGTH}
};

/* Bytes of one value of the field types 1 .. 12 (0: unknown type). */
const unsigned int exifTypeSize[13] = {
    0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8
};

/* The TIFF structure: its bytes (from the byte-order mark on) and their
 * order. */
struct ExifBlock {
    const unsigned char *data;	/* The TIFF header's first byte. */
    size_t length;		/* Bytes from there to the segment's end. */
    bool big;			/* Motorola ("MM") byte order. */

    /* The 16- and 32-bit numbers at offset (the caller checked that
     * they lie within the block). */
    unsigned int U16(size_t offset) const {
	const unsigned char *p = data + offset;
	return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    }
    uint32_t U32(size_t offset) const {
	const unsigned char *p = data + offset;
	return big ? ((uint32_t) p[0] << 24 | (uint32_t) p[1] << 16
		| (uint32_t) p[2] << 8 | p[3])
		: ((uint32_t) p[3] << 24 | (uint32_t) p[2] << 16
		| (uint32_t) p[1] << 8 | p[0]);
    }
    /* Whether count bytes from offset lie within the block. */
    bool Holds(uint64_t offset, uint64_t count) const {
	return offset <= length && count <= length - offset;
    }
};

/*
 * ExifNumber --
 *	Writes a non-negative number as short decimal text: at most six
 *	significant digits, no trailing zeros.
 */

void
ExifNumber(double value, char *text)
{
    snprintf(text, JPEG_EXIF_TEXT_MAX, "%.6g", value);
}

/*
 * ExifFieldText --
 *	The text of one field (entry at entry, a 12-byte directory entry),
 *	for the tag reported at index.  Returns false (text untouched) when
 *	the field's type does not suit or its value lies outside the block.
 */

bool
ExifFieldText(const ExifBlock *b, size_t entry, int index, char *text)
{
    unsigned int type = b->U16(entry + 2);
    uint32_t count = b->U32(entry + 4);
    if (type == 0 || type > 12 || count == 0) {
	return false;
    }
    uint64_t size = (uint64_t) exifTypeSize[type] * count;
    size_t at = entry + 8;		/* The value lies in the entry ... */
    if (size > 4) {
	at = b->U32(entry + 8);		/* ... or at this offset. */
    }
    if (!b->Holds(at, size)) {
	return false;
    }
    switch (type) {
    case TYPE_ASCII: {
	size_t n = (size_t) size;
	if (n > JPEG_EXIF_TEXT_MAX - 1) {
	    n = JPEG_EXIF_TEXT_MAX - 1;
	}
	const unsigned char *p = b->data + at;
	const void *nul = memchr(p, 0, n);
	if (nul != nullptr) {
	    n = (size_t) ((const unsigned char *) nul - p);
	}
	memcpy(text, p, n);
	text[n] = '\0';
	return true;
    }
    case TYPE_SHORT:
	snprintf(text, JPEG_EXIF_TEXT_MAX, "%u", b->U16(at));
	return true;
    case TYPE_LONG:
	snprintf(text, JPEG_EXIF_TEXT_MAX, "%lu", (unsigned long) b->U32(at));
	return true;
    case TYPE_RATIONAL: {
	uint32_t num = b->U32(at), den = b->U32(at + 4);
	if (den == 0) {
	    return false;
	}
	if (index == EXIF_EXPOSURE_TIME && num != 0 && num < den
		&& den % num == 0) {
	    snprintf(text, JPEG_EXIF_TEXT_MAX, "1/%lu",
		    (unsigned long) (den / num));
	} else {
	    ExifNumber((double) num / (double) den, text);
	}
	return true;
    }
    default:
	return false;
    }
}

/*
 * ExifDirectory --
 *	Reads the directory at offset: the reported tags of that directory
 *	into *exif, and (IFD0) the orientation.  Returns the offset of the
 *	Exif directory when IFD0 points to one, else 0.
 */

uint32_t
ExifDirectory(const ExifBlock *b, uint32_t offset, bool exifIfd,
	JpegExif *exif)
{
    if (!b->Holds(offset, 2)) {
	return 0;
    }
    unsigned int entries = b->U16(offset);
    if (!b->Holds((uint64_t) offset + 2, (uint64_t) entries * 12)) {
	return 0;
    }
    uint32_t exifOffset = 0;
    for (unsigned int i = 0; i < entries; i++) {
	size_t entry = (size_t) offset + 2 + (size_t) i * 12;
	unsigned int tag = b->U16(entry);
	unsigned int type = b->U16(entry + 2);
	if (!exifIfd && tag == TAG_ORIENTATION && type == TYPE_SHORT) {
	    unsigned int value = b->U16(entry + 8);
	    exif->orientation = value >= 1 && value <= 8 ? (int) value : 1;
	    continue;
	}
	if (!exifIfd && tag == TAG_EXIF_IFD
		&& (type == TYPE_LONG || type == 13)) {
	    exifOffset = b->U32(entry + 8);
	    continue;
	}
	for (const ExifTagPlace &place : exifTagPlaces) {
	    if (place.tag == tag && place.exifIfd == exifIfd) {
		if (ExifFieldText(b, entry, place.index,
			exif->text[place.index])) {
		    exif->present[place.index] = true;
		}
		break;
	    }
	}
    }
    return exifOffset;
}

} // namespace

bool
JpegIsExif(const unsigned char *data, size_t length)
{
    return length >= 6 && memcmp(data, "Exif\0\0", 6) == 0;
}

bool
JpegParseExif(const unsigned char *data, size_t length, JpegExif *exif)
{
    exif->orientation = 1;
    for (int i = 0; i < JPEG_EXIF_TAGS; i++) {
	exif->present[i] = false;
	exif->text[i][0] = '\0';
    }
    if (!JpegIsExif(data, length) || length < 6 + 8) {
	return false;
    }
    ExifBlock b = {data + 6, length - 6, false};
    if (b.data[0] == 'M' && b.data[1] == 'M') {
	b.big = true;
    } else if (b.data[0] != 'I' || b.data[1] != 'I') {
	return false;
    }
    if (b.U16(2) != 42) {
	return false;
    }
    uint32_t exifOffset = ExifDirectory(&b, b.U32(4), false, exif);
    if (exifOffset != 0) {
	ExifDirectory(&b, exifOffset, true, exif);
    }
    return true;
}
