/*
 * ico.h --
 *
 *	What the files of the ICO/CUR plug-in share: the icon directory, and
 *	the workers that icoEntry.cpp's traits hand to the skeleton.  Entries
 *	stored as bitmaps are read by the bitmap code of the BMP plug-in
 *	(bmpDib.h), entries stored as PNG by the reader of the PNG plug-in
 *	(pngPlugin.h), through the libpng table of the package orvpng.
 */

#ifndef ORV_ICO_H
#define ORV_ICO_H

#include "bmpDib.h"
#include "pngPlugin.h"

enum {
    ICO_HEADER = 6,		/* Reserved 0, type, entry count. */
    ICO_ENTRY = 16,		/* Bytes of a directory entry. */
    ICO_ICON = 1,		/* Type of an icon ... */
    ICO_CURSOR = 2,		/* ... and of a cursor. */
    ICO_MAX_SIDE = 256,		/* Largest side an entry can describe (0
				 * in the directory). */
    ICO_PEEK = 26,		/* Bytes of an entry's start that tell its
				 * kind, size and depth (PNG: up to the
				 * colour type of IHDR). */
    ICO_SIGNATURE = 0		/* First byte of every icon and cursor. */
};

/* What an entry's data starts with. */
enum IcoKind {
    ICO_KIND_UNKNOWN,		/* Not looked at, or neither of these. */
    ICO_KIND_BMP,		/* A bitmap information header. */
    ICO_KIND_PNG		/* A PNG signature and IHDR. */
};

/* One entry of the directory. */
struct IcoEntry {
    int width, height;		/* As the directory says (256 for 0). */
    int colours;		/* Colour count byte (0: 256 or more). */
    int planes;			/* Icons: colour planes; cursors: the
				 * hotspot's x. */
    int bits;			/* Icons: bits per pixel; cursors: the
				 * hotspot's y. */
    uint32_t size;		/* Bytes of the entry's data. */
    uint32_t offset;		/* Where the data starts in the file. */
    IcoKind kind;		/* What the data starts with, once the scan
				 * looked. */
    int dataWidth, dataHeight;	/* The size its own header gives ... */
    int dataBits;		/* ... and its bits per pixel (0 when the
				 * scan did not look). */
};

/* The directory of an icon or cursor file. */
struct IcoDirectory {
    int type;			/* ICO_ICON or ICO_CURSOR. */
    int count;			/* Entries, 1 .. 65535. */
    OrvBuffer entries;		/* count IcoEntry records. */

    IcoEntry *Entry(int i) const {
	return (IcoEntry *) entries.Get() + i;
    }
};

/* State of one match or read call. */
typedef OrvPlainState IcoReadState;

/* What the check of a write hands to the writer. */
struct IcoWriteState {
    bool png;			/* The entry is stored as PNG (a side of
				 * 256), else as a 32-bit bitmap. */
    PngWriteState pngWrite;	/* The PNG writer's objects, for a PNG
				 * entry. */
};

/*
 * IcoReadDirectory --
 *	Reads the directory: "00 00", type 1 or 2, a nonzero count, entries
 *	whose data lies after the directory within 32 bits and, in icons,
 *	whose plane count and depth are those of icons.  With scan set it
 *	goes on through the data: every entry's start (in the order of
 *	their offsets) for its kind, size and depth, and the data's end,
 *	which must reach every entry's end; the first entry must start with
 *	a bitmap header or a PNG signature.  Returns 1 with the directory
 *	in *dir, or 0 (the data is not an icon or cursor).  Leaves no
 *	message.
 */
int IcoReadDirectory(OrvReader *in, bool scan, IcoDirectory *dir);

/*
 * IcoLargest --
 *	The entry read without -index: most pixels, then most bits, the
 *	first of equals.  Returns its index.
 */
int IcoLargest(const IcoDirectory *dir);

/* The photo format "ico" (orvPhoto.h), for icons and cursors. */
struct IcoTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "ico";
    static constexpr const char *errorName = "ICO";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = ICO_SIGNATURE;
    typedef IcoReadState State;
    typedef IcoWriteState WriteState;

    /*
     * Header --
     *	The match: IcoReadDirectory with the scan, and the size of the
     *	entry a read takes: the one -index names (when the option list is
     *	good), else the largest.
     *
     * Read --
     *	The directory, the entry asked for with -index (or the largest),
     *	and its pixels into the region of the photo.  Returns TCL_OK (also
     *	when the region lies outside the image) or TCL_ERROR with a
     *	message.
     */
    ORV_PHOTO_READER;

    /*
     * Info --
     *	The header facts of orv::ico::info: type (icon, cursor), count,
     *	index (the entry read without -index), width and height of that
     *	entry, and entries, a list with a dictionary per entry (width,
     *	height, bits, kind bmp or png, hotspot {x y} for cursors, offset
     *	and size).  Returns TCL_OK, or TCL_ERROR with a message
     *	(UNRECOGNIZED for data that is not an icon or cursor).
     */
    ORV_PHOTO_INFO;

    /*
     * CheckWrite --
     *	Checks that both sides are 1 to 256 and prepares a PNG entry's
     *	writer when a side is 256.  Returns TCL_OK, or TCL_ERROR with a
     *	message.
     *
     * Write --
     *	Writes an icon of one entry: the directory, then the image as PNG
     *	or as a 32-bit bitmap with its AND mask.  Returns TCL_OK, or
     *	TCL_ERROR with a message.
     */
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_ICO_H */
