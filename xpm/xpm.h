/*
 * xpm.h --
 *
 *	What the files of the XPM plug-in share: the read and write states
 *	and the traits of the photo format "xpm".
 *	The colour-entry rules and the tables keyed by codes are in
 *	xpmColor.h, shared with the pixmap image type.
 */

#ifndef ORV_XPM_H
#define ORV_XPM_H

#include <stdint.h>

#include "orvPhoto.h"
#include "xpmColor.h"
#include "xpmText.h"

enum {
    XPM_MAX_CPP = 4		/* Characters per pixel: 1 .. 4. */
};



/*
 * What the check of a write hands to the writer: the block's distinct
 * opaque colours and the code length they need.
 */
struct XpmWriteState {
    XpmTable table;		/* Colour (red, green, blue bytes) -> its
				 * code's characters (as they lie in
				 * memory); entries numbered in the order
				 * the colours first appear. */
    OrvBuffer cacheMemory;	/* An XpmCache in front of the table. */
    long count;			/* Number of distinct opaque colours. */
    int cpp;			/* Characters per code. */
    int alpha;			/* Offset of the block's alpha, or -1. */
};

/*
 * The photo format "xpm" (orvPhoto.h); it takes no options.  Its
 * procedures (defined in xpm/):
 *
 * Header --
 *	XpmReadHeader's width and height.
 * Read --
 *	Reads an XPM image into the region of the photo.  Returns TCL_OK,
 *	or TCL_ERROR with a message (what was handed over stays in the
 *	photo).
 * Info --
 *	The header facts of orv::xpm::info: width, height, palette (the
 *	number of colour entries) and cpp (characters per pixel), as the
 *	header gives them.  Returns TCL_OK, or TCL_ERROR with a message
 *	(UNRECOGNIZED for text without the XPM mark at its start).
 * CheckWrite --
 *	Gathers the block's colours and checks that its rows fit the text.
 *	Returns TCL_OK, or TCL_ERROR with a message (also when memory for
 *	the colour table cannot be had).
 * Write --
 *	Writes the checked block as XPM text named after the output.
 *	Returns TCL_OK, or TCL_ERROR when the row buffer cannot be had.
 */
struct XpmTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "xpm";
    static constexpr const char *errorName = "XPM";
    static const int encoding = ORV_DATA_TEXT;
    static const int signature = 0;
    static constexpr const char *writeBufferSize = "131072";
    typedef XpmReadState State;
    typedef XpmWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_XPM_H */
