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

/*
 * XpmGrowLine --
 *	Doubles the line buffer, keeping the first length bytes.  Returns
 *	false when no larger buffer can be had.
 */

bool
XpmGrowLine(XpmReadState *st)
{
    if (st->capacity > INT_MAX / 2) {
	return false;
    }
    int capacity = 2 * st->capacity;
    OrvBuffer bigger;
    if (!bigger.Allocate((size_t) capacity)) {
	return false;
    }
    memcpy(bigger.Get(), st->line, (size_t) st->length);
    st->longLine.Swap(bigger);
    st->line = (char *) st->longLine.Get();
    st->capacity = capacity;
    return true;
}

/*
 * XpmReadLine --
 *	Reads the next line into st->line: up to and including a newline, or
 *	up to the end of the data, growing the line buffer as needed.
 *	Returns the line, or null when there was no byte left.  Sets
 *	st->length, and st->cut when the buffer could not grow.
 */

char *
XpmReadLine(XpmReadState *st)
{
    if (st->line == nullptr) {
	st->line = st->firstLine;
	st->capacity = XPM_LINE_SIZE;
    }
    int n = 0;
    st->cut = false;
    for (;;) {
	if (n == st->capacity - 1) {
	    st->length = n;
	    if (!XpmGrowLine(st)) {
		st->cut = true;
		break;
	    }
	}
	if (!st->in.Fill()) {
	    break;
	}
	const char *from = (const char *) st->in.Data();
	size_t take = st->in.Available();
	if (take > (size_t) (st->capacity - 1 - n)) {
	    take = (size_t) (st->capacity - 1 - n);
	}
	const char *newline = (const char *) memchr(from, '\n', take);
	if (newline != nullptr) {
	    take = (size_t) (newline - from) + 1;
	}
	memcpy(st->line + n, from, take);
	n += (int) take;
	st->in.Consume(take);
	if (newline != nullptr) {
	    break;
	}
    }
    st->line[n] = '\0';
    st->length = n;
    return n > 0 ? st->line : nullptr;
}

/*
 * XpmNextString --
 *	Reads lines until one holds a double quote.  Returns the position
 *	just after that line's first double quote, or null when the data
 *	ends first.
 */

const char *
XpmNextString(XpmReadState *st)
{
    while (XpmReadLine(st) != nullptr) {
	const char *quote = (const char *) memchr(st->line, '"',
		(size_t) st->length);
	if (quote != nullptr) {
	    return quote + 1;
	}
    }
    return nullptr;
}

/*
 * XpmLineWhole --
 *	Checks that the current line was read whole.  Returns true, or false
 *	with a message when the line buffer could not grow to hold it.
 */

bool
XpmLineWhole(Tcl_Interp *interp, XpmReadState *st)
{
    if (!st->cut) {
	return true;
    }
    OrvFail(interp, ORV_ERR_NOMEM, "not enough free memory for XPM line");
    return false;
}

/*
 * XpmParseNumber --
 *	Reads one header number as strtoul does with base 0: optional white
 *	space and sign, then hexadecimal digits after 0x or 0X, octal after a
 *	leading 0, else decimal, as an unsigned 32-bit value (4294967295 when
 *	it does not fit; a minus sign negates it modulo 2^32).  With no
 *	digits the value is 0 and the text is not advanced.  Stores the
 *	value as an int and returns the position after the number.
 */

const char *
XpmParseNumber(const char *text, int *valuePtr)
{
    const char *p = text;
    while (XpmIsSpace((unsigned char) *p)) {
	p++;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
	negative = *p == '-';
	p++;
    }
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '\0'
	    && strchr("0123456789abcdefABCDEF", p[2]) != nullptr) {
	base = 16;
	p += 2;
    } else if (p[0] == '0') {
	base = 8;
    }
    const char *digits = p;
    uint64_t value = 0;
    bool tooLarge = false;
    for (;; p++) {
	unsigned d;
	if (*p >= '0' && *p <= '9') {
	    d = (unsigned) (*p - '0');
	} else if (*p >= 'a' && *p <= 'f') {
	    d = (unsigned) (*p - 'a' + 10);
	} else if (*p >= 'A' && *p <= 'F') {
	    d = (unsigned) (*p - 'A' + 10);
	} else {
	    break;
	}
	if (d >= base) {
	    break;
	}
	value = value * base + d;
	if (value > 0xFFFFFFFFu) {
	    tooLarge = true;
	    value = 0xFFFFFFFFu;
	}
    }
    if (p == digits) {
	*valuePtr = 0;
	return text;
    }
    uint32_t v = (uint32_t) value;
    if (negative && !tooLarge) {
	v = 0u - v;
    }
    *valuePtr = (int) v;
    return p;
}

} // namespace

int
XpmReadHeader(XpmReadState *st, int *widthPtr, int *heightPtr,
	int *ncolorsPtr, int *cppPtr)
{
    if (XpmReadLine(st) == nullptr) {
	return 0;
    }
    const char *p = st->line;
    const char *end = st->line + st->length;
    while (p < end && XpmIsSpace((unsigned char) *p)) {
	p++;
    }
    if (end - p < 6 || memcmp(p, "/* XPM", 6) != 0) {
	return 0;
    }
    const char *found = (const char *) memchr(p, '{', (size_t) (end - p));
    while (found == nullptr) {
	if (XpmReadLine(st) == nullptr) {
	    return 0;
	}
	found = (const char *) memchr(st->line, '{', (size_t) st->length);
    }
    p = found;
    end = st->line + st->length;
    found = (const char *) memchr(p, '"', (size_t) (end - p));
    while (found == nullptr) {
	if (XpmReadLine(st) == nullptr) {
	    return 0;
	}
	found = (const char *) memchr(st->line, '"', (size_t) st->length);
    }

    int values[4];
    p = found + 1;
    for (int &v : values) {
	p = XpmParseNumber(p, &v);
    }
    if (values[0] <= 0 || values[1] <= 0) {
	return 0;
    }
    *widthPtr = values[0];
    *heightPtr = values[1];
    *ncolorsPtr = values[2];
    *cppPtr = values[3];
    return 1;
}

namespace {

/* State of one image read, besides the stream. */
struct XpmImageState {
    XpmDisplayFacts facts;	/* Depth and visual class of the main
				 * window: they choose the entry's key. */
    Display *display;		/* The main window's display and ... */
    Colormap colormap;		/* ... colormap, for XParseColor. */
    int cpp;			/* Characters per pixel, 1 .. 4. */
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
	    return XpmEndedEarly(interp, name, "pixel rows");
	}
	if (!XpmLineWhole(interp, st)) {
	    return TCL_ERROR;
	}
    }

    const int cpp = is->cpp;
    const long long skip = (long long) r->srcX * cpp;
    int status = TCL_OK;

    for (int y = 0; y < r->height; y++) {
	const char *p = XpmNextString(st);
	if (p == nullptr) {
	    return XpmEndedEarly(interp, name, "pixel rows");
	}
	if (!XpmLineWhole(interp, st)) {
	    return TCL_ERROR;
	}
	/* Pixels of the region that this row reaches. */
	long long avail = st->line + st->length - p - skip;
	int count = avail > 0 ? (int) (avail / cpp < r->width
		? avail / cpp : r->width) : 0;
	const char *codes = count > 0 ? p + skip : p;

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
	if (OrvBase_PutPhotoBlock(interp, photo, &block, r->destX,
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

    status = OrvClipRegion(interp, photo, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    return XpmReadRows(interp, st, name, &is, photo, r);
}
