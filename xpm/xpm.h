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

enum {
    XPM_LINE_SIZE = 4096,	/* First size of the line buffer, and the
				 * longest colour name looked up + 1. */
    XPM_MAX_CPP = 4		/* Characters per pixel: 1 .. 4. */
};

/*
 * State of one match or read call.  Each string of the array is cut
 * from the reader's bytes as a line of its own.
 */
struct XpmReadState {
    OrvReader in;		/* The text. */
    char firstLine[XPM_LINE_SIZE];/* Line buffer for lines that fit. */
    OrvBuffer longLine;		/* Line buffer for longer lines, or none. */
    char *line;			/* The current line, zero-terminated, in
				 * firstLine or longLine (null before the
				 * first line). */
    int capacity;		/* Bytes at line. */
    int length;			/* Bytes in line (0 .. capacity - 1). */
    bool cut;			/* The line buffer could not grow: the line
				 * ends early, with neither a newline nor
				 * the data's end. */
};

/*
 * XpmReadHeader --
 *	Reads the XPM mark comment (on the first line), the opening brace,
 *	the header string's quote and its four numbers.  Returns 1 with
 *	width, height, ncolors and cpp, or 0 when there is no mark, brace or
 *	quote, or the width or height is not positive.  ncolors and cpp are
 *	not checked.
 */
int XpmReadHeader(XpmReadState *st, int *widthPtr, int *heightPtr,
	int *ncolorsPtr, int *cppPtr);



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

/* The photo format "xpm" (orvPhoto.h); it takes no options. */
struct XpmTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "xpm";
    static constexpr const char *errorName = "XPM";
    static const int encoding = ORV_DATA_TEXT;
    static const int signature = 0;
    static const bool hasInfo = true;
    static constexpr const char *writeBufferSize = "131072";
    typedef XpmReadState State;
    typedef XpmWriteState WriteState;

    /* Header -- XpmReadHeader's width and height. */
    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp);

    /*
     * Read --
     *	Reads an XPM image into the region of the photo.  Returns TCL_OK,
     *	or TCL_ERROR with a message (what was handed over stays in the
     *	photo).
     */
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r);

    /*
     * Info --
     *	The header facts of orv::xpm::info: width, height, palette (the
     *	number of colour entries) and cpp (characters per pixel), as the
     *	header gives them.  Returns TCL_OK, or TCL_ERROR with a message
     *	(UNRECOGNIZED for text without the XPM mark at its start).
     */
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict);

    /*
     * CheckWrite --
     *	Gathers the block's colours and checks that its rows fit the text.
     *	Returns TCL_OK, or TCL_ERROR with a message (also when memory for
     *	the colour table cannot be had).
     */
    static int CheckWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block, WriteState *ws);

    /*
     * Write --
     *	Writes the checked block as XPM text named after the output.
     *	Returns TCL_OK, or TCL_ERROR when the row buffer cannot be had.
     */
    static int Write(Tcl_Interp *interp, OrvWriter *out,
	    const char *fileName, WriteState *ws, Tk_PhotoImageBlock *block);
};

#endif /* ORV_XPM_H */
