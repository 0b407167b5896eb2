/*
 * xpmRead.cpp --
 *
 *	The photo format "xpm", reading side: XPM text read line by line
 *	into a photo, its colours resolved against the display of the
 *	interpreter's main window ("None" entries transparent).  The format
 *	takes no options.
 *
 *	The reader takes each string of the array (header, colour entry,
 *	pixel row) as the first double-quoted text of a line of its own.
 *	Lines of any length are read whole (the line buffer starts at
 *	XPM_LINE_SIZE bytes and grows for longer lines, such as the rows of
 *	a wide image that the writer makes).  Strings shorter than what the
 *	reader takes from them are read no further than their line: a colour
 *	entry cut within its code defines nothing, and pixels that a row does
 *	not reach stay transparent (the photo keeps what it held there).
 */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <X11/Xlib.h>

#include "xpm.h"
#include "xpmColor.h"

namespace {

/* Opaque black (red, green, blue 0, alpha 255) as a pixel value. */
const unsigned char xpmBlack[4] = {0, 0, 0, 255};

} // namespace

namespace {

/* State of one image read, besides the stream. */
struct XpmImageState {
    XpmDisplayFacts facts;	/* Depth and visual class of the main
				 * window: they choose the entry's key. */
    Display *display;		/* The main window's display and ... */
    Colormap colormap;		/* ... colormap, for XParseColor. */
    int cpp;			/* Characters per pixel, 1 .. 4. */
    int height;			/* Pixel rows the header declares. */
    XpmCodeTable *colors;	/* Code -> pixel value (four bytes red,
				 * green, blue, alpha; 0 transparent). */
};

/*
 * XpmColorValue --
 *	Turns the text of a colour entry after its code into a pixel value:
 *	0 for a value starting with "none" in any case, the colour that
 *	XParseColor gives, or opaque black when no value is chosen or the
 *	colour cannot be resolved.
 */

uint32_t
XpmColorValue(const XpmImageState *is, const char *text)
{
    uint32_t pixel;
    memcpy(&pixel, xpmBlack, 4);

    const char *value;
    int length;
    switch (XpmEntryColor(text, &is->facts, &xpmPhotoRules, &value,
	    &length)) {
    case XPM_ENTRY_BLACK:
	return pixel;
    case XPM_ENTRY_NONE:
	return 0;
    }
    char name[XPM_LINE_SIZE];	/* No colour name is longer. */
    if (length >= (int) sizeof(name)) {
	return pixel;
    }
    memcpy(name, value, (size_t) length);
    name[length] = '\0';
    XColor color;
    if (XParseColor(is->display, is->colormap, name, &color)) {
	unsigned char rgba[4] = {
	    (unsigned char) (color.red >> 8), (unsigned char) (color.green >> 8),
	    (unsigned char) (color.blue >> 8), 255
	};
	memcpy(&pixel, rgba, 4);
    }
    return pixel;
}

/*
 * XpmEndedEarly --
 *	Fails for data that ends inside the part named.  Returns TCL_ERROR.
 */

int
XpmEndedEarly(Tcl_Interp *interp, const char *name, const char *part)
{
    return OrvFail(interp, ORV_ERR_TRUNCATED, "XPM data in \"", name,
	    "\" ends inside its ", part);
}

/*
 * XpmRowsEnded --
 *	Fails for data that ends after rows of the height pixel rows (under
 *	strict reading, with the count of the rows that came).  Returns
 *	TCL_ERROR.
 */

int
XpmRowsEnded(Tcl_Interp *interp, const char *name, int rows, int height)
{
    if (OrvDataEnded(interp, rows, height) != TCL_OK) {
	return TCL_ERROR;
    }
    return XpmEndedEarly(interp, name, "pixel rows");
}

/*
 * XpmReadColors --
 *	Reads ncolors colour entries into the colour table (a later entry
 *	for a code replaces an earlier one).  Returns TCL_OK, or TCL_ERROR
 *	when the data ends first, an entry's line is too long or the table
 *	cannot grow.
 */

int
XpmReadColors(Tcl_Interp *interp, XpmReadState *st, const char *name,
	XpmImageState *is, int ncolors)
{
    for (int i = 0; i < ncolors; i++) {
	const char *code = XpmNextString(st);
	if (code == nullptr) {
	    return XpmEndedEarly(interp, name, "colour table");
	}
	if (!XpmLineWhole(interp, st)) {
	    return TCL_ERROR;
	}
	if (st->line + st->length - code < is->cpp) {
	    continue;		/* Cut within its code: defines nothing. */
	}
	if (!is->colors->Define(code, XpmColorValue(is, code + is->cpp),
		interp)) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * XpmReadRows --
 *	Decodes the rows of the region into 4-byte pixels (alpha 0 or 255)
 *	and hands each row to the photo, its transparent pixels leaving the
 *	photo as it was.  A failed hand-over is reported after the remaining
 *	rows were read.  Returns TCL_OK or TCL_ERROR.
 */

int
XpmReadRows(Tcl_Interp *interp, XpmReadState *st, const char *name,
	const XpmImageState *is, Tk_PhotoHandle photo, const OrvRegion *r)
{
    OrvBuffer row;
    int pitch;
    size_t size;
    if (!OrvImageBytes(r->width, 1, 4, &pitch, &size)) {
	return OrvNoMemory(interp);
    }
    if (!row.Allocate(size, interp)) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, row.Get(), r->width, 1, 4);

    for (int y = 0; y < r->srcY; y++) {
	if (XpmNextString(st) == nullptr) {
	    return XpmRowsEnded(interp, name, y, is->height);
	}
	if (!XpmLineWhole(interp, st)) {
	    return TCL_ERROR;
	}
    }

    const int cpp = is->cpp;
    const long long skip = (long long) r->srcX * cpp;
    int status = TCL_OK;
    int whole = r->srcY;	/* Rows from the top that reached across the
				 * region (the last one may be cut). */

    for (int y = 0; y < r->height; y++) {
	const char *p = XpmNextString(st);
	if (p == nullptr) {
	    return XpmRowsEnded(interp, name, whole, is->height);
	}
	if (!XpmLineWhole(interp, st)) {
	    return TCL_ERROR;
	}
	/* Pixels of the region that this row reaches. */
	long long avail = st->line + st->length - p - skip;
	int count = avail > 0 ? (int) (avail / cpp < r->width
		? avail / cpp : r->width) : 0;
	const char *codes = count > 0 ? p + skip : p;
	if (whole == r->srcY + y && count == r->width) {
	    whole++;
	}

	/* The row of the region: pixels of unknown or transparent codes,
	 * and those the row does not reach, are 0 (alpha 0). */
	unsigned char *out = row.Get();
	int opaque = 0;
	for (int x = 0; x < count; x++) {
	    uint32_t pixel = is->colors->Find(codes + (size_t) x * cpp);
	    memcpy(out + (size_t) x * 4, &pixel, 4);
	    opaque += pixel != 0;
	}
	if (opaque == 0) {
	    continue;
	}
	/* A row that is opaque throughout replaces the photo's row; any
	 * other is laid over it, so that its transparent pixels leave the
	 * photo as it was.  One call per row: Tk's bookkeeping of
	 * transparency grows with every call within a row. */
	int rule = opaque == r->width ? TK_PHOTO_COMPOSITE_SET
		: TK_PHOTO_COMPOSITE_OVERLAY;
	if (count < r->width) {
	    memset(out + (size_t) count * 4, 0,
		    (size_t) (r->width - count) * 4);
	}
	if (Tk_PhotoPutBlock(interp, photo, &block, r->destX,
		r->destY + y, r->width, 1, rule) != TCL_OK) {
	    status = TCL_ERROR;
	}
    }
    return status;
}

} // namespace

int
XpmTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    int ncolors, cpp;
    return XpmReadHeader(st, widthPtr, heightPtr, &ncolors, &cpp);
}

int
XpmTraits::Read(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *, Tk_PhotoHandle photo, OrvRegion *r)
{
    Tk_Window mainWin = Tk_MainWindow(interp);
    if (mainWin == nullptr) {
	/* Tk's message is in the result. */
	OrvSetErrorKind(interp, ORV_ERR_TK);
	return TCL_ERROR;
    }
    XpmImageState is;
    XpmGetDisplayFacts(mainWin, &is.facts);
    is.display = Tk_Display(mainWin);
    is.colormap = Tk_Colormap(mainWin);

    int W, H, ncolors;
    if (!XpmReadHeader(st, &W, &H, &ncolors, &is.cpp)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read raw XPM header");
    }
    is.height = H;
    if (is.cpp < 1 || is.cpp > XPM_MAX_CPP) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "XPM image file has "
		"invalid byte size ", "(should be 1, 2, 3 or 4)");
    }

    /* An image above the pixel limit, or nothing of the region in the
     * image: nothing more is read. */
    int status = OrvCutRegion(interp, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    XpmCodeTable colors(is.cpp, &xpmPhotoRules);
    if (!colors.Init(interp)) {
	return TCL_ERROR;
    }
    is.colors = &colors;
    if (XpmReadColors(interp, st, name, &is, ncolors) != TCL_OK) {
	return TCL_ERROR;
    }

    status = OrvCutRegionAndGrow(interp, photo, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    return XpmReadRows(interp, st, name, &is, photo, r);
}
