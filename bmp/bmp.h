/*
 * bmp.h --
 *
 *	What the files of the BMP plug-in share: the file header, and the
 *	workers that bmpEntry.cpp's traits hand to the skeleton.  The bitmap
 *	after the file header is read by the code of bmpDib.h, which the
 *	ICO/CUR plug-in shares.
 */

#ifndef ORV_BMP_H
#define ORV_BMP_H

#include "bmpDib.h"

enum {
    BMP_FILE_HEADER = 14,	/* "BM", file size, 4 reserved bytes, offset
				 * of the pixel data. */
    BMP_SIGNATURE = 'B'		/* First byte of every BMP file. */
};

/* The file header and the information header of a BMP file. */
struct BmpFile {
    uint32_t fileSize;		/* As the file header says (not relied on). */
    uint32_t offset;		/* Offset of the pixel data from the start
				 * of the file. */
    BmpVerdict verdict;		/* What BmpParseDib said of the bitmap. */
    const char *why;		/* Its reason, when not BMP_DIB_OK. */
    BmpDib dib;			/* The bitmap's header. */
};

/* State of one match or read call. */
typedef OrvPlainState BmpReadState;

/* What the check of a write hands to the writer. */
struct BmpWriteState {
    bool alpha;			/* Some pixel is not opaque: 32-bit V5 with
				 * an alpha mask, else 24-bit. */
    int alphaOffset;		/* The block's alpha byte, or -1. */
    uint32_t rowBytes;		/* Bytes of a stored row, padded to 4. */
    uint32_t fileSize;		/* Bytes of the whole file. */
};

/*
 * BmpCheckHeader --
 *	Reads the file header and the information header.  Returns 1 when
 *	the data starts with "BM" and a consistent bitmap header, also one of
 *	a kind the reader refuses (embedded JPEG or PNG), with the size in
 *	*widthPtr and *heightPtr and the headers in *file; else 0.  Leaves
 *	no message.
 */
int BmpCheckHeader(OrvReader *in, int *widthPtr, int *heightPtr,
	BmpFile *file);

/* The photo format "bmp" (orvPhoto.h). */
struct BmpTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "bmp";
    static constexpr const char *errorName = "BMP";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = BMP_SIGNATURE;
    typedef BmpReadState State;
    typedef BmpWriteState WriteState;
    /* Rows are written one at a time: a large channel buffer takes many
     * of them per system call. */
    static constexpr const char *writeBufferSize = "1048576";

    /*
     * Header --
     *	The match: BmpCheckHeader.
     *
     * Read --
     *	Reads the headers again (the match procedure accepted them just
     *	before), cuts the region, grows the photo and reads the pixels
     *	into it.  Returns TCL_OK (also when the region lies outside the
     *	image) or TCL_ERROR with a message; rows already handed over stay.
     */
    ORV_PHOTO_READER;

    /*
     * Info --
     *	The header facts of orv::bmp::info: width, height, bits,
     *	compression, header (its size in bytes), origin (bottom-up,
     *	top-down), colours (entries of the colour table), masks (red,
     *	green, blue and alpha of 16- and 32-bit images, else empty), alpha
     *	(1 where the pixels carry an alpha mask) and offset.  Returns
     *	TCL_OK, or TCL_ERROR with a message (UNRECOGNIZED for data that is
     *	not BMP).
     */
    ORV_PHOTO_INFO;

    /*
     * CheckWrite --
     *	Looks whether the block has a pixel that is not opaque and checks
     *	that the file's size fits its 32-bit field.  Returns TCL_OK with
     *	the layout in *ws, or TCL_ERROR with a message.
     *
     * Write --
     *	Writes the checked block: 24-bit BI_RGB, or 32-bit BITMAPV5 with
     *	masks and an alpha mask, rows bottom-up.  Returns TCL_OK, or
     *	TCL_ERROR with a message.
     */
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_BMP_H */
