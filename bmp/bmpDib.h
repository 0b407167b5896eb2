/*
 * bmpDib.h --
 *
 *	Device-independent bitmaps: the information header in each of its
 *	sizes, the colour table and masks, and the decoding of the pixel
 *	data (1, 2, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or
 *	run-length coded, bottom-up or top-down).  Written once, for the BMP
 *	format (a file header before the bitmap) and the ICO/CUR format
 *	(bitmaps inside an icon, with an AND mask after the pixels).
 *
 *	The use: BmpParseDib on the header bytes, BmpReadColours for what
 *	follows the header, then either BmpDecodeToBuffer (every kind, into
 *	one buffer of the region's pixels) or, for the kinds that
 *	BmpStreams accepts, rows one at a time with BmpConvertRow.
 */

#ifndef ORV_BMP_DIB_H
#define ORV_BMP_DIB_H

#include <stddef.h>
#include <stdint.h>

#include "orvPhoto.h"

enum {
    BMP_CORE_HEADER = 12,	/* OS/2 1.x BITMAPCOREHEADER. */
    BMP_OS2_SHORT_HEADER = 16,	/* OS/2 2.x header cut after the depth. */
    BMP_INFO_HEADER = 40,	/* BITMAPINFOHEADER. */
    BMP_V2_HEADER = 52,		/* ... with the red, green and blue masks. */
    BMP_V3_HEADER = 56,		/* ... and the alpha mask. */
    BMP_OS2_HEADER = 64,	/* OS/2 2.x BITMAPINFOHEADER2. */
    BMP_V4_HEADER = 108,	/* BITMAPV4HEADER. */
    BMP_V5_HEADER = 124,	/* BITMAPV5HEADER. */
    BMP_MAX_HEADER = 124	/* The largest header read. */
};

/* Compression methods (biCompression). */
enum {
    BMP_RGB = 0, BMP_RLE8 = 1, BMP_RLE4 = 2, BMP_BITFIELDS = 3,
    BMP_JPEG = 4, BMP_PNG = 5, BMP_ALPHABITFIELDS = 6
};

/* What BmpParseDib says of a header. */
enum BmpVerdict {
    BMP_DIB_OK,			/* A bitmap this code decodes. */
    BMP_DIB_UNSUPPORTED,	/* A valid kind it does not decode (JPEG,
				 * PNG, OS/2 Huffman or 24-bit RLE). */
    BMP_DIB_BAD			/* Not a consistent header. */
};

/*
 * What the header says, with the masks and colour table once
 * BmpReadColours has read them.  Every size is checked: width and height
 * are positive, and a row's bytes fit in 32 bits.
 */

struct BmpDib {
    int headerSize;		/* 12, 16, 40, 52, 56, 64, 108 or 124. */
    int width, height;		/* The image's size, both > 0. */
    bool topDown;		/* Rows stored top first (negative
				 * height); else bottom first. */
    int planes;			/* 1 by the definition; not relied on. */
    int bits;			/* 1, 2, 4, 8, 16, 24, 32 (0 with JPEG or
				 * PNG compression). */
    int compression;		/* BMP_RGB ... BMP_ALPHABITFIELDS. */
    uint32_t imageSize;		/* biSizeImage (0 when not given). */
    uint32_t coloursUsed;	/* biClrUsed as it stands. */
    int entryBytes;		/* Bytes of a colour table entry: 3 in the
				 * core header, else 4. */
    uint32_t tableEntries;	/* Entries of the colour table stored after
				 * the header (and masks). */
    int maskBytes;		/* Bytes of masks stored after the header:
				 * 12 or 16 for a 40-byte header with
				 * (ALPHA)BITFIELDS, else 0. */
    uint32_t mask[4];		/* Red, green, blue and alpha masks of 16-
				 * and 32-bit pixels (BI_RGB: 5-5-5 or
				 * 8-8-8, alpha from a V3+ header). */
    uint32_t headerAlpha;	/* The alpha mask of a V3+ header (0 for
				 * smaller ones). */
    uint64_t rowBytes;		/* Bytes of one stored row (uncompressed),
				 * padded to 4. */
    uint32_t palette[256];	/* The colour table as opaque pixels of 4
				 * bytes (red, green, blue, 255 in memory
				 * order); entries the table lacks are
				 * opaque black. */
};

/*
 * BmpParseDib --
 *	Reads an information header of n bytes (the size field first; n is
 *	that size, at most BMP_MAX_HEADER) into *dib, taking the masks a V2+
 *	header holds and the standard ones of BI_RGB.  alphaFromRgb makes
 *	the fourth byte of 32-bit BI_RGB pixels alpha whatever the header
 *	(icons).  Returns the verdict; *whyPtr, when not null, gets a short
 *	reason for any other than BMP_DIB_OK.
 */
BmpVerdict BmpParseDib(const unsigned char *h, int n, bool alphaFromRgb,
	BmpDib *dib, const char **whyPtr);

/*
 * BmpHeaderSizeKnown --
 *	Whether size is one of the header sizes above.
 */
bool BmpHeaderSizeKnown(uint32_t size);

/*
 * BmpReadColours --
 *	Reads what follows the header: the masks stored after a 40-byte
 *	header, then at most available bytes of the colour table (entries
 *	that do not arrive are opaque black).  Checks the masks.  Returns
 *	TCL_OK with the bytes taken in *usedPtr, or TCL_ERROR with a
 *	message (TRUNCATED when the masks do not arrive, MALFORMED for
 *	unusable masks).
 */
int BmpReadColours(Tcl_Interp *interp, OrvReader *in, BmpDib *dib,
	uint64_t available, uint64_t *usedPtr);

/*
 * BmpHasAlpha --
 *	Whether the pixels carry an alpha mask (which may still turn out to
 *	hold 0 everywhere).
 */
inline bool
BmpHasAlpha(const BmpDib *dib)
{
    return (dib->bits == 16 || dib->bits == 32) && dib->mask[3] != 0
	    && (dib->compression == BMP_RGB
		|| dib->compression == BMP_BITFIELDS
		|| dib->compression == BMP_ALPHABITFIELDS);
}

/*
 * BmpStreams --
 *	Whether the rows can go to the photo as they are read: uncompressed
 *	and without alpha.
 */
inline bool
BmpStreams(const BmpDib *dib)
{
    return dib->compression != BMP_RLE8 && dib->compression != BMP_RLE4
	    && !BmpHasAlpha(dib);
}

/*
 * The tables that turn masked values into 8-bit components: one per
 * component (red, green, blue, alpha) whose mask has at most 16 bits,
 * value -> round(value * 255 / max).
 */

struct BmpMaskTables {
    int shift[4];		/* Lowest set bit of each mask. */
    uint32_t max[4];		/* The mask shifted down: the largest
				 * value. */
    OrvBuffer table[4];		/* max + 1 bytes each, for masks of at most
				 * 16 bits; empty for wider ones. */
    bool standard;		/* 32-bit pixels of the masks 0xFF0000,
				 * 0xFF00, 0xFF (and 0xFF000000 or 0): bytes
				 * taken as they are. */

    BmpMaskTables() = default;
    BmpMaskTables(const BmpMaskTables &) = delete;
    BmpMaskTables &operator=(const BmpMaskTables &) = delete;
};

/*
 * BmpPrepareTables --
 *	Fills the tables of a 16- or 32-bit image's masks (nothing for other
 *	depths).  Returns TCL_OK, or TCL_ERROR with the memory message.
 */
int BmpPrepareTables(Tcl_Interp *interp, const BmpDib *dib,
	BmpMaskTables *t);

/*
 * BmpConvertRow --
 *	Turns pixels x0 .. x0 + count - 1 of a stored uncompressed row into
 *	count pixels of 4 bytes (red, green, blue, alpha) at out; alpha is
 *	255 unless the image has an alpha mask.
 */
void BmpConvertRow(const BmpDib *dib, const BmpMaskTables *t,
	const unsigned char *row, int x0, int count, unsigned char *out);

/*
 * BmpRowAlphaSet --
 *	Whether some pixel of a stored uncompressed row has a nonzero value
 *	under the alpha mask.
 */
bool BmpRowAlphaSet(const BmpDib *dib, const unsigned char *row);

/* What BmpDecodeToBuffer found. */
struct BmpDecoded {
    int rowsDone;		/* Image rows (from the stored first one)
				 * complete before the data ended. */
    bool ended;			/* The data ended before the image. */
    bool transparent;		/* Some pixel of the buffer is not opaque
				 * (skipped by a run, or an alpha value
				 * other than 255). */
    bool alphaSeen;		/* Some pixel of the whole image has a
				 * nonzero alpha value (images with an alpha
				 * mask). */
};

/*
 * BmpDecodeToBuffer --
 *	Decodes the pixel data that starts at the reader's position into
 *	out: the region of the image (srcX, srcY, width, height; rows from
 *	the top), 4 bytes a pixel, 4 * width bytes a row.  Every stored row
 *	is looked at when the image has an alpha mask (to tell an image
 *	whose alpha is 0 everywhere); otherwise reading stops after the last
 *	row of the region.  Pixels that runs skip are transparent black.
 *	Returns TCL_OK with what was found in *res (also when the data ends
 *	early, which res tells), or TCL_ERROR with a message.
 */
int BmpDecodeToBuffer(Tcl_Interp *interp, OrvReader *in, const BmpDib *dib,
	const OrvRegion *r, unsigned char *out, BmpDecoded *res);

/*
 * BmpTake --
 *	Reads up to count bytes from the reader into dest, large counts
 *	straight from its stream.  Returns how many arrived (count unless
 *	the data ends).
 */
size_t BmpTake(OrvReader *in, unsigned char *dest, size_t count);

/*
 * BmpNumber16, BmpNumber32 --
 *	Little-endian numbers of the headers.
 */
inline uint32_t
BmpNumber16(const unsigned char *p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8);
}

inline uint32_t
BmpNumber32(const unsigned char *p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16)
	    | ((uint32_t) p[3] << 24);
}

/*
 * BmpPut16, BmpPut32 --
 *	Store little-endian numbers of the headers.
 */
inline void
BmpPut16(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char) v;
    p[1] = (unsigned char) (v >> 8);
}

inline void
BmpPut32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char) v;
    p[1] = (unsigned char) (v >> 8);
    p[2] = (unsigned char) (v >> 16);
    p[3] = (unsigned char) (v >> 24);
}

/*
 * BmpCompressionName --
 *	The word of the info commands for a compression method ("rgb",
 *	"rle8", ...; "unknown" for others).
 */
const char *BmpCompressionName(int compression);

#endif /* ORV_BMP_DIB_H */
