/*
 * pixmapRead.cpp --
 *
 *	XPM text as the pixmap image type reads it: the strings split by the
 *	pixmap rules of the XPM text parser (xpm/xpmText.h: the whole text
 *	at once, comments anywhere, several strings to a line), with this
 *	type's messages, and the header checked against the strings.
 *
 *	The header is checked here and nowhere else.  Besides the string
 *	count that the numbers must match, text whose numbers could make a
 *	later step read outside the strings is refused with "File format
 *	error" as well: a width or height below 1, ncolors below 0, cpp below
 *	1, a colour entry shorter than its code.  A size that no drawable can
 *	have is refused with a message of its own, and so is a size above
 *	the pixel limit (orv::base::limit), before anything of that size is
 *	made.
 */

#include <stdio.h>
#include <string.h>

#include "pixmap.h"
#include "xpmText.h"

namespace {

/* Appends the parser's one message, with its error code. */
void
PixmapFormatError(Tcl_Interp *interp)
{
    Tcl_AppendResult(interp, "File format error", (char *) nullptr);
    PixmapErrorCode(interp, ORV_ERR_MALFORMED);
}

/* Appends the message for text too large to split, with its error
 * code. */
void
PixmapNoText(Tcl_Interp *interp)
{
    Tcl_AppendResult(interp, "not enough free memory for image data",
	    (char *) nullptr);
    PixmapErrorCode(interp, ORV_ERR_NOMEM);
}

} // namespace

/*
 * PixmapParseText --
 *	Splits the XPM text (changed in place) into its strings by the
 *	pixmap rules of xpmText.h.  Returns the string list (one allocation,
 *	freed with Tcl_Free) with its length in *countPtr, or null with
 *	"File format error" in the result (after Tcl's message when the
 *	strings are no valid list), or with "not enough free memory for
 *	image data" when the list cannot be had.
 */

char **
PixmapParseText(Tcl_Interp *interp, char *text, int *countPtr)
{
    XpmSplitFailure failure;
    char **strings = XpmSplitText(interp, text, countPtr, &failure);
    if (strings == nullptr) {
	if (failure == XPM_SPLIT_NOMEM) {
	    PixmapNoText(interp);
	} else {
	    PixmapFormatError(interp);
	}
    }
    return strings;
}

/*
 * PixmapParseHeader --
 *	Reads width, height, ncolors and cpp from the header string (further
 *	words are ignored) and checks them against the strings.  Returns
 *	TCL_OK with the four numbers, or TCL_ERROR with the result reset to
 *	"File format error" (or to the size message for an image larger than
 *	a drawable can be, or to the limit's message naming the source name
 *	for one above the pixel limit).
 */

int
PixmapParseHeader(Tcl_Interp *interp, const char *name, char **strings,
	int count, int *widthPtr, int *heightPtr, int *ncolorsPtr,
	int *cppPtr)
{
    int numbers[4] = {0, 0, 0, 0};	/* width, height, ncolors, cpp */
    int words;
    const char **word;
    bool ok = Tcl_SplitList(interp, strings[0], &words, &word) == TCL_OK;
    if (ok) {
	ok = words >= 4;
	for (int i = 0; ok && i < 4; i++) {
	    ok = Tcl_GetInt(interp, word[i], &numbers[i]) == TCL_OK;
	}
	Tcl_Free((char *) word);
    }
    const int width = numbers[0], height = numbers[1];
    const int ncolors = numbers[2], cpp = numbers[3];
    ok = ok && (long long) height + ncolors + 1 == count
	    && width >= 1 && height >= 1 && ncolors >= 0 && cpp >= 1;
    for (int i = 1; ok && i <= ncolors; i++) {
	ok = strnlen(strings[i], (size_t) cpp) == (size_t) cpp;
    }
    if (!ok) {
	Tcl_ResetResult(interp);
	PixmapFormatError(interp);
	return TCL_ERROR;
    }
    if (width > PIXMAP_MAX_SIDE || height > PIXMAP_MAX_SIDE) {
	Tcl_ResetResult(interp);
	char text[160];
	snprintf(text, sizeof(text), "image of %d x %d pixels is too large: "
		"a pixmap holds at most %d x %d", width, height,
		PIXMAP_MAX_SIDE, PIXMAP_MAX_SIDE);
	Tcl_AppendResult(interp, text, (char *) nullptr);
	PixmapErrorCode(interp, ORV_ERR_TOOBIG);
	return TCL_ERROR;
    }
    if (OrvAbovePixelLimit(width, height)) {
	Tcl_ResetResult(interp);
	OrvErrorScope scope("PIXMAP");
	return OrvEnforceLimit(interp, width, height, name);
    }
    *widthPtr = width;
    *heightPtr = height;
    *ncolorsPtr = ncolors;
    *cppPtr = cpp;
    return TCL_OK;
}
