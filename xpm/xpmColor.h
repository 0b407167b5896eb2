/*
 * xpmColor.h --
 *
 *	The XPM colour-entry rules: the key tokenizer, and the choice of one
 *	colour value from the text of a colour entry by the depth and the
 *	visual class of a display.  Compiled into every plug-in that reads
 *	XPM colour entries (the photo format "xpm" and the pixmap image type);
 *	the code depends on nothing but its arguments.
 */

#ifndef ORV_XPM_COLOR_H
#define ORV_XPM_COLOR_H

#include <tk.h>

/* The kinds of key that start a value in a colour entry. */
enum {
    XPM_KEY_MONO = 1,		/* "m": monochrome displays. */
    XPM_KEY_GRAY4 = 2,		/* "g4": 4-bit grey displays. */
    XPM_KEY_GRAY = 3,		/* "g": grey displays deeper than 4 bits. */
    XPM_KEY_COLOR = 4,		/* "c": colour displays. */
    XPM_KEY_SYMBOLIC = 5,	/* "s": a symbolic name, never used. */
    XPM_KEY_END = 6		/* No key: the entry's keys end here. */
};

/* What decides between the keys: the display's depth and whether its
 * visual is a grey one (StaticGray or GrayScale). */
typedef struct XpmDisplayFacts {
    int depth;			/* Depth of the window, in bits. */
    int grey;			/* Nonzero for a grey visual. */
} XpmDisplayFacts;

/* True for the six white-space characters of XPM text (never for bytes of
 * 128 or more). */
inline bool
XpmIsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
	    || c == '\r';
}

/* The depth and visual class of a window. */
inline void
XpmGetDisplayFacts(Tk_Window tkwin, XpmDisplayFacts *facts)
{
    const Visual *visual = Tk_Visual(tkwin);
    facts->depth = Tk_Depth(tkwin);
    facts->grey = visual != nullptr
	    && (visual->c_class == StaticGray || visual->c_class == GrayScale);
}

/*
 * XpmNextKey --
 *	Skips white space and recognises the key that starts there.  Returns
 *	the position just after the one white-space character that follows
 *	the key, with its kind in *kindPtr, or null with XPM_KEY_END when no
 *	key starts there.
 */
const char *XpmNextKey(const char *text, int *kindPtr);

/*
 * XpmChooseValue --
 *	Applies the colour-entry rules to the NUL-terminated entry text (what
 *	follows the code): picks the value of the key that fits the display,
 *	or else the first other non-symbolic value.  Returns 1 with the value
 *	as a span of the text (*valuePtr, *lengthPtr), or 0 when the entry
 *	gives no value.  The value is not cut or copied.
 */
int XpmChooseValue(const char *text, const XpmDisplayFacts *facts,
	const char **valuePtr, int *lengthPtr);

#endif /* ORV_XPM_COLOR_H */
