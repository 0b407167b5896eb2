/*
 * xpmText.h --
 *
 *	The one parser of XPM text, with its two rule sets: those of the
 *	photo format "xpm" (XPM_TEXT_PHOTO) and those of the image type
 *	"pixmap" (XPM_TEXT_PIXMAP).  Both start at the mark comment "/" "*"
 *	" XPM" and take the C strings of the array that follows its opening
 *	brace; they differ in how they find them:
 *
 *	  photo:  the mark on the first line (after blanks); the text read
 *		  line by line as it comes, each string the first
 *		  double-quoted text of a line of its own, comments not
 *		  looked at;
 *	  pixmap: the mark after any white space; the whole text at once,
 *		  comments blanked wherever they stand outside the strings,
 *		  several strings to a line, the strings after the brace
 *		  split as a Tcl list (so backslash sequences are replaced).
 *
 *	The colour entries of both are read by the rules of xpmColor.h.
 *	Compiled once (xpmText.cpp, in the object library orvxpmtext) for
 *	the two plug-ins.
 */

#ifndef ORV_XPM_TEXT_H
#define ORV_XPM_TEXT_H

#include "orvRead.h"
#include "orvUtil.h"
#include "xpmColor.h"

/* The rule sets. */
enum XpmTextRules {
    XPM_TEXT_PHOTO,		/* The photo format's. */
    XPM_TEXT_PIXMAP		/* The image type's. */
};

/*
 * XpmMarkAt --
 *	Whether the text from p to end starts with the mark after blanks:
 *	blanks of the first line only by the photo rules, any white space by
 *	the pixmap rules.  Returns the position of the mark, or null.
 */
const char *XpmMarkAt(const char *p, const char *end, XpmTextRules rules);

/* --- The photo rules ------------------------------------------------- */

enum {
    XPM_LINE_SIZE = 4096	/* First size of the line buffer, and the
				 * longest colour name looked up + 1. */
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
 * XpmReadLine --
 *	Reads the next line into st->line: up to and including a newline, or
 *	up to the end of the data, growing the line buffer as needed.
 *	Returns the line, or null when there was no byte left.  Sets
 *	st->length, and st->cut when the buffer could not grow.
 */
char *XpmReadLine(XpmReadState *st);

/*
 * XpmNextString --
 *	Reads lines until one holds a double quote.  Returns the position
 *	just after that line's first double quote, or null when the data
 *	ends first.
 */
const char *XpmNextString(XpmReadState *st);

/*
 * XpmLineWhole --
 *	Checks that the current line was read whole.  Returns true, or false
 *	with a message when the line buffer could not grow to hold it.
 */
bool XpmLineWhole(Tcl_Interp *interp, XpmReadState *st);

/*
 * XpmParseNumber --
 *	Reads one header number as strtoul does with base 0: optional white
 *	space and sign, then hexadecimal digits after 0x or 0X, octal after a
 *	leading 0, else decimal, as an unsigned 32-bit value (4294967295 when
 *	it does not fit; a minus sign negates it modulo 2^32).  With no
 *	digits the value is 0 and the text is not advanced.  Stores the
 *	value as an int and returns the position after the number.
 */
const char *XpmParseNumber(const char *text, int *valuePtr);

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

/* --- The pixmap rules ------------------------------------------------ */

/* How XpmSplitText failed. */
enum XpmSplitFailure {
    XPM_SPLIT_MALFORMED = 1,	/* No mark, the strings are no list (Tcl's
				 * message in the result), or no string. */
    XPM_SPLIT_NOMEM = 2		/* No memory for the list. */
};

/*
 * XpmSplitText --
 *	Normalises the XPM text in place (comments blanked, separators after
 *	the opening brace blanked, the text ended at the closing brace) and
 *	splits what follows the brace into its strings.  Returns the string
 *	list (one allocation, freed with Tcl_Free) with its length in
 *	*countPtr, or null with the failure in *failurePtr.
 */
char **XpmSplitText(Tcl_Interp *interp, char *text, int *countPtr,
	XpmSplitFailure *failurePtr);

#endif /* ORV_XPM_TEXT_H */
