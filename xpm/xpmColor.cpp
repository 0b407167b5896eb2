/*
 * xpmColor.cpp --
 *
 *	The XPM colour-entry rules.  An entry's text is a sequence of keys
 *	("m", "g4", "g", "c", "s"), each followed by a value; a value may hold
 *	several words and ends where white space is followed by another key.
 *	The value whose key fits the display wins; failing that, the first
 *	value of another non-symbolic key.
 */

#include "xpmColor.h"

const char *
XpmNextKey(const char *text, int *kindPtr)
{
    while (XpmIsSpace((unsigned char) *text)) {
	text++;
    }
    const char *after = text + 1;	/* The character after the key. */
    int kind;

    switch (*text) {
    case 'm':
	kind = XPM_KEY_MONO;
	break;
    case 'g':
	if (text[1] == '4') {
	    kind = XPM_KEY_GRAY4;
	    after = text + 2;
	} else {
	    kind = XPM_KEY_GRAY;
	}
	break;
    case 'c':
	kind = XPM_KEY_COLOR;
	break;
    case 's':
	kind = XPM_KEY_SYMBOLIC;
	break;
    default:
	*kindPtr = XPM_KEY_END;
	return nullptr;
    }
    /* "g4x" is no key at all, neither g4 nor g. */
    if (!XpmIsSpace((unsigned char) *after)) {
	*kindPtr = XPM_KEY_END;
	return nullptr;
    }
    *kindPtr = kind;
    return after + 1;
}

namespace {

/*
 * XpmValueEnd --
 *	Finds the end of the value that starts at text (white space first
 *	skipped; the start is stored in *startPtr).  The value runs to the
 *	end of the text or to the first white space from which a key
 *	follows.  Returns the position just after the value.  Each run of
 *	white space is tried once, so the cost stays linear in the text.
 */

const char *
XpmValueEnd(const char *text, const char **startPtr)
{
    while (XpmIsSpace((unsigned char) *text)) {
	text++;
    }
    *startPtr = text;
    const char *p = text;
    while (*p != '\0') {
	if (!XpmIsSpace((unsigned char) *p)) {
	    p++;
	    continue;
	}
	int kind;
	if (XpmNextKey(p, &kind) != nullptr) {
	    break;
	}
	/* Trying from any later blank of this run would land on the same
	 * character, so the whole run belongs to the value. */
	while (XpmIsSpace((unsigned char) *p)) {
	    p++;
	}
    }
    return p;
}

/* True when a value of this kind is final on the display. */
bool
XpmKeyFits(int kind, const XpmDisplayFacts *facts)
{
    switch (kind) {
    case XPM_KEY_COLOR:
	return !facts->grey;
    case XPM_KEY_MONO:
	return facts->grey && facts->depth == 1;
    case XPM_KEY_GRAY4:
	return facts->grey && facts->depth == 4;
    case XPM_KEY_GRAY:
	return facts->grey && facts->depth > 4;
    default:
	return false;
    }
}

} // namespace

int
XpmChooseValue(const char *text, const XpmDisplayFacts *facts,
	const char **valuePtr, int *lengthPtr)
{
    const char *fallback = nullptr;	/* First value that did not fit. */
    int fallbackLength = 0;		/* Its length. */
    const char *p = text;

    while (*p != '\0') {
	int kind;
	const char *afterKey = XpmNextKey(p, &kind);
	if (afterKey == nullptr) {
	    break;
	}
	const char *start;
	p = XpmValueEnd(afterKey, &start);
	if (p == start || kind == XPM_KEY_SYMBOLIC) {
	    continue;
	}
	if (XpmKeyFits(kind, facts)) {
	    *valuePtr = start;
	    *lengthPtr = (int) (p - start);
	    return 1;
	}
	if (fallback == nullptr) {
	    fallback = start;
	    fallbackLength = (int) (p - start);
	}
    }
    if (fallback == nullptr) {
	return 0;
    }
    *valuePtr = fallback;
    *lengthPtr = fallbackLength;
    return 1;
}
