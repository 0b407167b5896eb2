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

/*
 * XpmTable --
 *	A hash table from keys of a fixed number of bytes to 32-bit values,
 *	its memory taken with the attempt allocator: a table that outgrows
 *	the memory left fails with "not enough free memory for XPM colour
 *	table" (error code NOMEM) instead of ending the process.  Entries are
 *	numbered from 0 in the order they were added; memory is about
 *	keyLength + 12 bytes an entry.
 */

class XpmTable {
public:
    XpmTable() = default;
    XpmTable(const XpmTable &) = delete;
    XpmTable &operator=(const XpmTable &) = delete;

    /* Makes the table empty, for keys of keyLength (>= 1) bytes.  Returns
     * false (with the message when given an interpreter) when its first
     * memory cannot be had. */
    bool Init(size_t keyLength, Tcl_Interp *interp);
    /* The number of the entry with the key (keyLength bytes), or -1. */
    long Find(const void *key) const;
    /* The number of the entry with the key, added with the value 0 when
     * there was none (*isNewPtr says which); -1 (with the message when
     * given an interpreter) when memory for a new entry cannot be had. */
    long Insert(const void *key, bool *isNewPtr, Tcl_Interp *interp);
    /* The number of entries. */
    long Count() const { return count; }
    /* The key of an entry. */
    const unsigned char *Key(long entry) const {
	return keys.Get() + (size_t) entry * keyLength;
    }
    uint32_t Value(long entry) const {
	return ((const uint32_t *) values.Get())[entry];
    }
    void SetValue(long entry, uint32_t value) {
	((uint32_t *) values.Get())[entry] = value;
    }

private:
    /* The first slot that the key tries. */
    uint32_t Home(const unsigned char *key) const;
    /* Doubles the room for entries and slots; false when it cannot. */
    bool Grow(Tcl_Interp *interp);

    size_t keyLength = 1;	/* Bytes of a key. */
    long count = 0;		/* Entries in the table. */
    long capacity = 0;		/* Entries that keys and values hold. */
    uint32_t mask = 0;		/* Number of slots - 1 (a power of 2,
				 * at least twice the capacity). */
    OrvBuffer keys;		/* capacity keys, in entry order. */
    OrvBuffer values;		/* capacity uint32_t values. */
    OrvBuffer slots;		/* mask + 1 uint32_t: entry + 1, or 0 for
				 * an empty slot. */
};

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
 * 4 characters have a cache in front of the table, keyed by the code's
 * characters packed into one word.
 */

class XpmCodeTable {
public:
    XpmCodeTable(int cpp, const XpmEntryRules *rules);
    XpmCodeTable(const XpmCodeTable &) = delete;
    XpmCodeTable &operator=(const XpmCodeTable &) = delete;

    /* Takes the table's and the cache's memory; false (with a message
     * when given an interpreter) when they cannot be had. */
    bool Init(Tcl_Interp *interp);
    /* Defines the code at code (cpp characters) as value; of two
     * definitions of one code the rules say which counts.  Returns false
     * (with a message when given an interpreter) when memory for the
     * entry cannot be had.  Init() must have succeeded. */
    bool Define(const char *code, uint32_t value, Tcl_Interp *interp);
    /* The value of the code at code (cpp characters), or 0. */
    uint32_t Find(const char *code) {
	if (cpp > XPM_PACKED_CPP) {
	    return Lookup(code);
	}
	uint32_t key = XpmPackCode(code, cpp);
	unsigned slot = XpmCacheSlot(key);
	if (cache->key[slot] != (uint64_t) key + 1) {
	    Fill(code, key, slot);
	}
	return cache->value[slot];
    }

private:
    enum { XPM_PACKED_CPP = 4 };	/* Longest code with a cache. */
    /* The value of the code in the table, or 0. */
    uint32_t Lookup(const char *code) const;
    /* Puts the code (packed: key) with its value into cache slot slot. */
    void Fill(const char *code, uint32_t key, unsigned slot);

    int cpp;			/* Characters per code, >= 1. */
    bool firstWins;		/* The first definition of a code counts. */
    XpmTable table;		/* Code -> value. */
    XpmCache *cache;		/* In cacheMemory; codes of up to
				 * XPM_PACKED_CPP characters only. */
    OrvBuffer cacheMemory;	/* The cache. */
};

#endif /* ORV_XPM_COLOR_H */
