/*
 * xbm.h --
 *
 *	What the files of the XBM plug-in share: the read state and the
 *	traits of the photo format "xbm".
 */

#ifndef ORV_XBM_H
#define ORV_XBM_H

#include "orvPhoto.h"

enum {
    XBM_MAX_WORD = 100		/* Longest word accepted, in characters. */
};

/* State of one match or read call. */
struct XbmReadState {
    OrvReader in;		/* The text. */
    char word[XBM_MAX_WORD + 1];/* The current word, NUL-terminated. */
    int wordLength;		/* Number of characters in word. */
    long hot[2];		/* The hot spot's x and y read by the
				 * header ... */
    int hotSeen;		/* ... bit 0 set for x, bit 1 for y. */
};

/*
 * The photo format "xbm" (orvPhoto.h); it takes no options.  Its
 * procedures (defined in xbm/):
 *
 * Header --
 *	Reads the header up to the "{" that follows "char".  Returns 1
 *	with the bitmap's width and height (and the hot spot in st->hot),
 *	or 0 when the data is not an X bitmap (sizes outside 1 .. INT_MAX
 *	are refused).
 * Read --
 *	Reads the bitmap's rows down to the end of the region and hands
 *	each row of the region to the photo.  Returns TCL_OK, or TCL_ERROR
 *	with a message naming the source for data that ends early or holds
 *	a word that is not a number (rows already handed over stay in the
 *	photo).
 * Info --
 *	The header facts of orv::xbm::info: width, height, and hotspot
 *	(its x and y) when the header has both.  Data whose first 4096
 *	bytes hold no "_width" is not taken for an X bitmap.  Returns
 *	TCL_OK, or TCL_ERROR with a message (UNRECOGNIZED for data that is
 *	not XBM).
 * Write --
 *	Writes the block as X bitmap text named after the output.  Bits
 *	are set for every pixel that is not fully transparent.  Returns
 *	TCL_OK.
 */
struct XbmTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "xbm";
    static constexpr const char *errorName = "XBM";
    static const int encoding = ORV_DATA_TEXT;
    static const int signature = 0;
    typedef XbmReadState State;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_XBM_H */
