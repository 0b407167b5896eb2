/*
 * xpmText.cpp --
 *
 *	The parser of XPM text with its two rule sets (xpmText.h).
 */

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "xpmText.h"

const char *
XpmMarkAt(const char *p, const char *end, XpmTextRules rules)
{
    while (p < end && XpmIsSpace((unsigned char) *p)
	    && (rules == XPM_TEXT_PIXMAP || *p != '\n')) {
	p++;
    }
    return end - p >= 6 && memcmp(p, "/* XPM", 6) == 0 ? p : nullptr;
}

/* --- The photo rules ------------------------------------------------- */

namespace {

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

} // namespace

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

bool
XpmLineWhole(Tcl_Interp *interp, XpmReadState *st)
{
    if (!st->cut) {
	return true;
    }
    OrvFail(interp, ORV_ERR_NOMEM, "not enough free memory for XPM line");
    return false;
}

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

int
XpmReadHeader(XpmReadState *st, int *widthPtr, int *heightPtr,
	int *ncolorsPtr, int *cppPtr)
{
    if (XpmReadLine(st) == nullptr) {
	return 0;
    }
    const char *end = st->line + st->length;
    const char *p = XpmMarkAt(st->line, end, XPM_TEXT_PHOTO);
    if (p == nullptr) {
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

/* --- The pixmap rules ------------------------------------------------ */

namespace {

/* The position of the next c from p on, or of the text's end. */
inline char *
XpmFind(char *p, char c)
{
    while (*p != '\0' && *p != c) {
	p++;
    }
    return p;
}

/*
 * XpmBlankComments --
 *	Overwrites with blanks every comment ("/" "*" up to and including
 *	the next "*" "/", or to the end of the text) that stands outside the
 *	double-quoted strings, from text on.  A string that is not closed
 *	ends the pass.  One pass over the text.
 */

void
XpmBlankComments(char *text)
{
    char *p = text;
    while (*p != '\0') {
	if (*p == '"') {
	    char *close = XpmFind(p + 1, '"');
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
 * XpmBlankSeparators --
 *	From text on, outside the double-quoted strings: turns white space
 *	and commas into blanks and ends the text at the first closing brace.
 *	A string that is not closed runs to the end of the text.
 */

void
XpmBlankSeparators(char *text)
{
    char *p = text;
    while (*p != '\0') {
	if (*p == '"') {
	    p = XpmFind(p + 1, '"');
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

char **
XpmSplitText(Tcl_Interp *interp, char *text, int *countPtr,
	XpmSplitFailure *failurePtr)
{
    char *mark = (char *) XpmMarkAt(text, text + strlen(text),
	    XPM_TEXT_PIXMAP);
    if (mark == nullptr) {
	*failurePtr = XPM_SPLIT_MALFORMED;
	return nullptr;
    }
    XpmBlankComments(mark);
    char *brace = XpmFind(mark, '{');
    char *list = *brace != '\0' ? brace + 1 : brace;
    XpmBlankSeparators(list);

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
	*failurePtr = XPM_SPLIT_NOMEM;
	return nullptr;
    }
    char *room = (char *) attemptckalloc(
	    (unsigned) ((words + 1) * sizeof(char *) + length + 1));
    if (room == nullptr) {
	*failurePtr = XPM_SPLIT_NOMEM;
	return nullptr;
    }
    ckfree(room);

    int count;
    const char **strings;
    if (Tcl_SplitList(interp, list, &count, &strings) != TCL_OK) {
	*failurePtr = XPM_SPLIT_MALFORMED;
	return nullptr;
    }
    if (count == 0) {
	Tcl_Free((char *) strings);
	*failurePtr = XPM_SPLIT_MALFORMED;
	return nullptr;
    }
    *countPtr = count;
    return (char **) strings;
}
