/*
 * xbm.h --
 *
 *	What the files of the XBM plug-in share: the read state and the
 *	workers that xbmEntry.cpp's traits hand to the skeleton.
 */

#ifndef ORV_XBM_H
#define ORV_XBM_H

#include "orvPhoto.h"

/* The registration record of the photo format "xbm". */
extern Tk_PhotoImageFormat xbmFormat;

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
 * XbmReadHeader --
 *	Reads the header up to the "{" that follows "char".  Returns 1 with
 *	the bitmap's width and height (and the hot spot in st->hot), or 0
 *	when the data is not an X bitmap (sizes outside 1 .. INT_MAX are
 *	refused).
 */
int XbmReadHeader(XbmReadState *st, int *widthPtr, int *heightPtr);

/*
 * XbmInfo --
 *	The header facts of orv::xbm::info: width, height, and hotspot (its
 *	x and y) when the header has both.  Data whose first 4096 bytes hold
 *	no "_width" is not taken for an X bitmap.  Returns TCL_OK, or
 *	TCL_ERROR with a message (UNRECOGNIZED for data that is not XBM).
 */
int XbmInfo(Tcl_Interp *interp, XbmReadState *st, const char *name,
	Tcl_Obj *dict);

/*
 * XbmReadImage --
 *	Reads the bitmap's rows down to the end of the region and hands each
 *	row of the region to the photo.  Returns TCL_OK, or TCL_ERROR with a
 *	message naming the source for data that ends early or holds a word
 *	that is not a number (rows already handed over stay in the photo).
 */
int XbmReadImage(Tcl_Interp *interp, XbmReadState *st, const char *name,
	Tk_PhotoHandle photo, OrvRegion *r);

/* The writer needs nothing from a check. */
typedef OrvNoWriteState XbmWriteState;

/*
 * XbmWriteImage --
 *	Writes the block as X bitmap text named after name.  Bits are set
 *	for every pixel that is not fully transparent.  Returns TCL_OK.
 */
int XbmWriteImage(OrvWriter *out, const char *name,
	Tk_PhotoImageBlock *block);

#endif /* ORV_XBM_H */
