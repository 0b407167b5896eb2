/*
 * xbmRead.cpp --
 *
 *	The photo format "xbm", reading side: X bitmap text read as opaque
 *	black pixels for set bits and transparent pixels for clear bits.
 *	The format takes no options.
 */

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "xbm.h"

namespace {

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
 *	Returns 0 with the word in st->word, 1 at the end of the data, or 2
 *	for a word longer than XBM_MAX_WORD characters.
 */

int
XbmNextWord(XbmReadState *st)
{
    int c = st->in.GetByte();

    st->wordLength = 0;
    while (c >= 0 && XbmIsSeparator(c)) {
	c = st->in.GetByte();
    }
    while (c >= 0 && !XbmIsSeparator(c)) {
	st->word[st->wordLength++] = (char) c;
	if (st->wordLength > XBM_MAX_WORD) {
	    return 2;
	}
	c = st->in.GetByte();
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

} // namespace

int
XbmTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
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
	    int axis = XbmEndsWith(st, "_y_hot");
	    if (!XbmNextNumber(st, &value)) {
		return 0;
	    }
	    st->hot[axis] = value;
	    st->hotSeen |= 1 << axis;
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

int
XbmTraits::Read(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *, Tk_PhotoHandle photo, OrvRegion *r)
{
    int W, H;
    if (!Header(st, nullptr, &W, &H, nullptr)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read XBM header "
		"from \"", name, "\"");
    }
    int status = OrvCutRegionAndGrow(interp, photo, W, H, r);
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
	    int status = XbmNextWord(st);
	    if (status == 1) {
		if (OrvDataEnded(interp, y, H) != TCL_OK) {
		    return TCL_ERROR;
		}
		return OrvFail(interp, ORV_ERR_TRUNCATED, "XBM data in \"",
			name, "\" ends before the end of the bitmap");
	    }
	    if (status != 0) {
		return OrvFail(interp, ORV_ERR_MALFORMED, "XBM data in \"",
			name, "\" holds a word longer than 100 characters");
	    }
	    char *end;
	    unsigned long value = (unsigned long) strtol(st->word, &end, 0);
	    if (end == st->word) {
		return OrvFail(interp, ORV_ERR_MALFORMED, "XBM data in \"",
			name, "\" holds \"", st->word,
			"\" where a number should be");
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
		&& Tk_PhotoPutBlock(interp, photo, &block, r->destX,
			r->destY + y - r->srcY, r->width, 1,
			TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}
