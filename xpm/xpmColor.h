/*
 * xpmColor.h --
 *
 *	The XPM colour-entry rules: the key tokenizer, the choice of one
 *	colour value from the text of a colour entry by the depth and the
 *	visual class of a display, what counts as transparent, and the table
 *	from codes to what their entries define.  Compiled into every plug-in
 *	that reads XPM colour entries: the photo format "xpm" reads them from
 *	lines, the image type "pixmap" from whole strings, and the two differ
 *	in the few points of XpmEntryRules.
 */

#ifndef ORV_XPM_COLOR_H
#define ORV_XPM_COLOR_H

#include <stdint.h>

#include "orvUtil.h"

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

/*
 * Where the readers of colour entries differ.
 */

typedef struct XpmEntryRules {
    int cutValue;		/* Cut the chosen value at its first tab or
				 * double quote: an entry taken from a line
				 * runs on over the string's closing quote. */
    int noneWhole;		/* "none" (in any case) is transparent only
				 * as the whole value; otherwise every value
				 * that starts with those four letters is. */
    int firstWins;		/* Of two entries with one code the first
				 * counts; otherwise the later replaces it. */
} XpmEntryRules;

extern const XpmEntryRules xpmPhotoRules;	/* The photo format. */
extern const XpmEntryRules xpmPixmapRules;	/* The pixmap image type. */

/* What a colour entry defines (XpmEntryColor). */
enum {
    XPM_ENTRY_BLACK = 0,	/* No value chosen: opaque black. */
    XPM_ENTRY_NONE = 1,		/* Transparent. */
    XPM_ENTRY_COLOR = 2		/* The colour named by the value. */
};

/*
 * XpmEntryColor --
 *	Applies the colour-entry rules to the entry text after the code.
 *	Returns XPM_ENTRY_COLOR with the colour's name as a span of the text
 *	(*valuePtr, *lengthPtr; cut as the rules say), XPM_ENTRY_NONE for a
 *	transparent entry, or XPM_ENTRY_BLACK when the entry chooses no
 *	value.
 */
int XpmEntryColor(const char *text, const XpmDisplayFacts *facts,
	const XpmEntryRules *rules, const char **valuePtr, int *lengthPtr);

/*
 * Tables keyed by small words.
 */

enum {
    XPM_CACHE_BITS = 14,	/* A cache has 2^14 slots. */
    XPM_CACHE_SIZE = 1 << XPM_CACHE_BITS
};

/* A Tcl hash table with one-word keys, deleted when the owner ends. */
class XpmWordTable {
public:
    XpmWordTable() { Tcl_InitHashTable(&table, TCL_ONE_WORD_KEYS); }
    XpmWordTable(const XpmWordTable &) = delete;
    XpmWordTable &operator=(const XpmWordTable &) = delete;
    ~XpmWordTable() { Tcl_DeleteHashTable(&table); }
    Tcl_HashTable *Get() { return &table; }

private:
    Tcl_HashTable table;	/* The table itself. */
};

/* A one-word hash key from an integer. */
inline const char *
XpmWordKey(uintptr_t key)
{
    return (const char *) key;
}

/*
 * A direct-mapped cache in front of a table keyed by 32-bit words, so
 * that most look-ups need no call into the table.
 */
struct XpmCache {
    uint64_t key[XPM_CACHE_SIZE];	/* The slot's key + 1 (0: empty). */
    uint32_t value[XPM_CACHE_SIZE];	/* The key's value. */
};

/* The cache slot (0 .. XPM_CACHE_SIZE - 1) of a 32-bit key. */
inline unsigned
XpmCacheSlot(uint32_t key)
{
    return (key * 2654435769u) >> (32 - XPM_CACHE_BITS);
}

/* The cpp (1 .. 4) characters of a code packed into a key, first one
 * lowest. */
inline uint32_t
XpmPackCode(const char *code, int cpp)
{
    uint32_t key = 0;
    for (int k = 0; k < cpp; k++) {
	key |= (uint32_t) (unsigned char) code[k] << (8 * k);
    }
    return key;
}

/*
 * The codes of an image's colour entries, each mapped to a nonzero 32-bit
 * value of the caller's; a code without an entry finds 0.  Codes of 1 to
 * 4 characters are packed into one-word keys with a cache in front;
 * longer codes are string keys (they hold no zero byte).
 */

class XpmCodeTable {
public:
    XpmCodeTable(int cpp, const XpmEntryRules *rules);
    XpmCodeTable(const XpmCodeTable &) = delete;
    XpmCodeTable &operator=(const XpmCodeTable &) = delete;
    ~XpmCodeTable() { Tcl_DeleteHashTable(&table); }

    /* Takes the cache and key memory; false (with a message when given
     * an interpreter) when they cannot be had. */
    bool Init(Tcl_Interp *interp);
    /* Defines the code at code (cpp characters) as value; of two
     * definitions of one code the rules say which counts.  Returns false
     * when this definition does not count.  Init() must have succeeded. */
    bool Define(const char *code, uint32_t value);
    /* The value of the code at code (cpp characters), or 0. */
    uint32_t Find(const char *code) {
	if (cpp > XPM_PACKED_CPP) {
	    return FindLong(code);
	}
	uint32_t key = XpmPackCode(code, cpp);
	unsigned slot = XpmCacheSlot(key);
	if (cache->key[slot] != (uint64_t) key + 1) {
	    Fill(key, slot);
	}
	return cache->value[slot];
    }

private:
    enum { XPM_PACKED_CPP = 4 };	/* Longest code packed into a key. */
    void Fill(uint32_t key, unsigned slot);
    uint32_t FindLong(const char *code);
    /* The zero-terminated copy of a long code, in keyText. */
    const char *LongKey(const char *code);

    int cpp;			/* Characters per code, >= 1. */
    bool firstWins;		/* The first definition of a code counts. */
    Tcl_HashTable table;	/* Code -> value. */
    XpmCache *cache;		/* In cacheMemory; packed codes only. */
    OrvBuffer cacheMemory;	/* The cache. */
    OrvBuffer keyText;		/* cpp + 1 bytes: a long code as a key. */
};

#endif /* ORV_XPM_COLOR_H */
