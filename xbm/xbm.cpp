/*
 * xbm.cpp --
 *
 *	The photo format "xbm": X bitmap text read as opaque black pixels for
 *	set bits and transparent pixels for clear bits, and photos written as
 *	X bitmap text.  The format takes no options.
 */

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "orvPhoto.h"
#include "xbm.h"

namespace {

enum {
    XBM_MAX_WORD = 100		/* Longest word accepted, in characters. */
};

/* State of one match or read call. */
struct XbmReadState {
    OrvBase_Stream stream;	/* The byte source. */
    char word[XBM_MAX_WORD + 1];/* The current word, NUL-terminated. */
    int wordLength;		/* Number of characters in word. */
};

inline bool
XbmIsSeparator(int c)
{
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\v'
	    || c == '\f' || c == '\r';
}

/*
 * XbmNextWord --
 *	Reads the next word: a maximal run of characters other than white
 *	space and commas.  The character that ends the word is consumed.
 *	Returns 0 with the word in st->word, or 1 at the end of the data or
 *	on a word longer than XBM_MAX_WORD characters.
 */

int
XbmNextWord(XbmReadState *st)
{
    char c;
    int got = OrvBase_ReadBytes(&st->stream, &c, 1);

    st->wordLength = 0;
    while (got == 1 && XbmIsSeparator((unsigned char) c)) {
	got = OrvBase_ReadBytes(&st->stream, &c, 1);
    }
    while (got == 1 && !XbmIsSeparator((unsigned char) c)) {
	st->word[st->wordLength++] = c;
	if (st->wordLength > XBM_MAX_WORD) {
	    return 1;
	}
	got = OrvBase_ReadBytes(&st->stream, &c, 1);
    }
    if (st->wordLength == 0) {
	return 1;
    }
    st->word[st->wordLength] = '\0';
    return 0;
}

/* True when word ends in suffix (the suffix may be the whole word). */
bool
XbmEndsWith(const XbmReadState *st, const char *suffix)
{
    int n = (int) strlen(suffix);
    return st->wordLength >= n
	    && memcmp(st->word + st->wordLength - n, suffix, (size_t) n) == 0;
}

/*
 * XbmNextNumber --
 *	Reads the next word as a whole number in C notation (decimal, 0x
 *	hexadecimal or leading-0 octal).  Returns 1 with the value, or 0
 *	when there is no word or characters are left over.
 */

int
XbmNextNumber(XbmReadState *st, long *valuePtr)
{
    if (XbmNextWord(st) != 0) {
	return 0;
    }
    char *end;
    errno = 0;
    long value = strtol(st->word, &end, 0);
    if (end == st->word || *end != '\0' || errno == ERANGE) {
	return 0;
    }
    *valuePtr = value;
    return 1;
}

/*
 * XbmReadHeader --
 *	Reads the header up to the "{" that follows "char".  Returns 1 with
 *	the bitmap's width and height, or 0 when the data is not an X bitmap
 *	(sizes outside 1 .. INT_MAX are refused).
 */

int
XbmReadHeader(XbmReadState *st, int *widthPtr, int *heightPtr)
{
    long width = 0, height = 0, value;

    while (XbmNextWord(st) == 0) {
	if (XbmEndsWith(st, "_width")) {
	    if (!XbmNextNumber(st, &width)) {
		return 0;
	    }
	} else if (XbmEndsWith(st, "_height")) {
	    if (!XbmNextNumber(st, &height)) {
		return 0;
	    }
	} else if (XbmEndsWith(st, "_x_hot") || XbmEndsWith(st, "_y_hot")) {
	    if (!XbmNextNumber(st, &value)) {
		return 0;
	    }
	} else if (strcmp(st->word, "char") == 0) {
	    do {
		if (XbmNextWord(st) != 0) {
		    return 0;
		}
	    } while (strcmp(st->word, "{") != 0);
	    if (width <= 0 || height <= 0 || width > INT_MAX
		    || height > INT_MAX) {
		return 0;
	    }
	    *widthPtr = (int) width;
	    *heightPtr = (int) height;
	    return 1;
	} else if (strcmp(st->word, "{") == 0) {
	    return 0;
	}
    }
    return 0;
}

/*
 * XbmReadImage --
 *	Reads the bitmap's rows down to the end of the region and hands each
 *	row of the region to the photo.  Returns TCL_OK, or TCL_ERROR with no
 *	message for data that ends early or holds a word that is not a
 *	number (rows already handed over stay in the photo); failures of the
 *	photo leave Tk's message.
 */

int
XbmReadImage(Tcl_Interp *interp, XbmReadState *st, Tk_PhotoHandle photo,
	OrvRegion *r)
{
    int W, H;
    if (!XbmReadHeader(st, &W, &H)) {
	return TCL_ERROR;
    }
    int status = OrvClipRegion(interp, photo, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    /* One row of the region, RGBA. */
    OrvBuffer row;
    if (!row.AllocateZeroed((size_t) r->width * 4, interp)) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, row.Get(), r->width, 1, 4);

    const int bytesPerRow = W / 8 + (W % 8 != 0);
    const int firstByte = r->srcX / 8;
    const int lastByte = (r->srcX + r->width - 1) / 8;
    const int rows = r->srcY + r->height;
    unsigned char *alphaOut = row.Get() + 3;

    for (int y = 0; y < rows; y++) {
	for (int b = 0; b < bytesPerRow; b++) {
	    if (XbmNextWord(st) != 0) {
		return TCL_ERROR;
	    }
	    char *end;
	    unsigned long value = (unsigned long) strtol(st->word, &end, 0);
	    if (end == st->word) {
		return TCL_ERROR;
	    }
	    if (y < r->srcY || b < firstByte || b > lastByte) {
		continue;
	    }
	    int x0 = 8 * b;
	    int from = r->srcX > x0 ? r->srcX - x0 : 0;
	    int to = r->srcX + r->width - x0;
	    if (to > 8) {
		to = 8;
	    }
	    for (int bit = from; bit < to; bit++) {
		alphaOut[4 * (x0 + bit - r->srcX)] =
			((value >> bit) & 1) ? 255 : 0;
	    }
	}
	if (y >= r->srcY
		&& OrvBase_PutPhotoBlock(interp, photo, &block, r->destX,
			r->destY + y - r->srcY, r->width, 1,
			TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/* The format's description for the shared skeleton. */
struct XbmFormat {
    typedef XbmReadState State;
    static const int family = ORV_FAMILY_TEXT;
    static const int signature = 0;
    static const bool readAhead = true;

    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return XbmReadHeader(st, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *,
	    Tcl_Obj *, Tk_PhotoHandle photo, OrvRegion *r) {
	return XbmReadImage(interp, st, photo, r);
    }
    static int WriteText(Tcl_Interp *interp, const char *name,
	    Tcl_DString *ds, Tcl_Obj *, Tk_PhotoImageBlock *block) {
	return XbmWriteImage(interp, name, ds, block);
    }
};

ORV_PHOTO_PROCS(Xbm, XbmFormat)

} // namespace

/*
 * XbmWriteImage --
 *	Writes the block as X bitmap text to the file name (ds null) or onto
 *	ds.  Bits are set for every pixel that is not fully transparent.
 *	Returns TCL_OK, or TCL_ERROR when the file cannot be opened or
 *	written.
 */

int
XbmWriteImage(Tcl_Interp *interp, const char *name, Tcl_DString *ds,
	Tk_PhotoImageBlock *block)
{
    const int alpha = OrvFindAlpha(block);
    OrvTextSink out;
    if (out.Open(interp, name, ds) != TCL_OK) {
	return TCL_ERROR;
    }

    /* The bitmap's name: the file's base name up to its first ".". */
    int baseLength;
    const char *base = OrvBaseName(name, &baseLength);

    char number[TCL_INTEGER_SPACE + 2];
    out.Write("#define ");
    out.Write(base, baseLength);
    snprintf(number, sizeof(number), "_width %d\n", block->width);
    out.Write(number);
    out.Write("#define ");
    out.Write(base, baseLength);
    snprintf(number, sizeof(number), "_height %d\n", block->height);
    out.Write(number);
    out.Write("static char ");
    out.Write(base, baseLength);
    out.Write("_bits[] = {\n");

    for (int y = 0; y < block->height; y++) {
	const unsigned char *pixel = block->pixelPtr + (size_t) y * block->pitch;
	char separator = ' ';
	char text[8];
	int value = 0, bits = 0;
	for (int x = 0; x < block->width; x++, pixel += block->pixelSize) {
	    if (alpha < 0 || pixel[alpha] != 0) {
		value |= 1 << bits;
	    }
	    if (++bits == 8) {
		snprintf(text, sizeof(text), "%c 0x%02x", separator, value);
		out.Write(text);
		separator = ',';
		value = bits = 0;
	    }
	}
	if (bits > 0) {
	    snprintf(text, sizeof(text), "%c 0x%02x", separator, value);
	    out.Write(text);
	}
	out.Write(y == block->height - 1 ? "};\n" : ",\n");
    }
    return out.Close(interp, name);
}

ORV_PHOTO_FORMAT(xbmFormat, "xbm", Xbm);
