/*
 * pixmapRead.cpp --
 *
 *	XPM text as the pixmap image type reads it: the whole text at once,
 *	its comments blanked, the strings after the array's opening brace
 *	split as a Tcl list, and the header checked against the strings.
 *	Unlike the line reader of the photo format, comments may stand
 *	anywhere and several strings may share a line.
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
#include "xpmColor.h"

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

/* The position of the next c from p on, or of the text's end. */
inline char *
PixmapFind(char *p, char c)
{
    while (*p != '\0' && *p != c) {
	p++;
    }
    return p;
}

/*
 * PixmapBlankComments --
 *	Overwrites with blanks every comment ("/" "*" up to and including
 *	the next "*" "/", or to the end of the text) that stands outside the
 *	double-quoted strings, from text on.  A string that is not closed
 *	ends the pass.  One pass over the text.
 */

void
PixmapBlankComments(char *text)
{
    char *p = text;
    while (*p != '\0') {
	if (*p == '"') {
	    char *close = PixmapFind(p + 1, '"');
	    if (*close == '\0') {
		return;
	    }
	    p = close + 1;
	} else if (p[0] == '/' && p[1] == '*') {
	    p[0] = p[1] = ' ';
	    p += 2;
	    while (*p != '\0' && !(p[0] == '*' && p[1] == '/')) {
		*p++ = ' ';
	    }
	    if (*p != '\0') {
		p[0] = p[1] = ' ';
		p += 2;
	    }
	} else {
	    p++;
	}
    }
}

/*
 * PixmapBlankSeparators --
 *	From text on, outside the double-quoted strings: turns white space
 *	and commas into blanks and ends the text at the first closing brace.
 *	A string that is not closed runs to the end of the text.
 */

void
PixmapBlankSeparators(char *text)
{
    char *p = text;
    while (*p != '\0') {
	if (*p == '"') {
	    p = PixmapFind(p + 1, '"');
	    if (*p == '\0') {
		return;
	    }
	    p++;
	} else if (*p == '}') {
	    *p = '\0';
	    return;
	} else {
	    if (*p == ',' || XpmIsSpace((unsigned char) *p)) {
		*p = ' ';
	    }
	    p++;
	}
    }
}

} // namespace

/*
 * PixmapParseText --
 *	Normalises the XPM text in place (comments blanked, separators after
 *	the opening brace blanked, the text ended at the closing brace) and
 *	splits what follows the brace into its strings.  Returns the string
 *	list (one allocation, freed with Tcl_Free) with its length in
 *	*countPtr, or null with "File format error" in the result (after
 *	Tcl's message when the strings are no valid list), or with "not
 *	enough free memory for image data" when the list cannot be had.
 */

char **
PixmapParseText(Tcl_Interp *interp, char *text, int *countPtr)
{
    char *mark = text;
    while (XpmIsSpace((unsigned char) *mark)) {
	mark++;
    }
    if (strncmp(mark, "/* XPM", 6) != 0) {
	PixmapFormatError(interp);
	return nullptr;
    }
    PixmapBlankComments(mark);
    char *brace = PixmapFind(mark, '{');
    char *list = *brace != '\0' ? brace + 1 : brace;
    PixmapBlankSeparators(list);

    /*
     * Tcl_SplitList takes its memory (a pointer for each word and a copy
     * of the text) from Tcl's allocator, which ends the process when
     * there is none: try an allocation of at least that size first.
     */
    size_t words = 1, length = 0;
    for (const char *p = list; *p != '\0'; p++, length++) {
	words += XpmIsSpace((unsigned char) *p);
    }
    if (words + 1 > ((size_t) UINT_MAX - length - 1) / sizeof(char *)) {
	PixmapNoText(interp);
	return nullptr;
    }
    char *room = (char *) attemptckalloc(
	    (unsigned) ((words + 1) * sizeof(char *) + length + 1));
    if (room == nullptr) {
	PixmapNoText(interp);
	return nullptr;
    }
    ckfree(room);

    int count;
    const char **strings;
    if (Tcl_SplitList(interp, list, &count, &strings) != TCL_OK) {
	PixmapFormatError(interp);
	return nullptr;
    }
    if (count == 0) {
	Tcl_Free((char *) strings);
	PixmapFormatError(interp);
	return nullptr;
    }
    *countPtr = count;
    return (char **) strings;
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
