/*
 * xpmColor.cpp --
 *
 *	The XPM colour-entry rules.  An entry's text is a sequence of keys
 *	("m", "g4", "g", "c", "s"), each followed by a value; a value may hold
 *	several words and ends where white space is followed by another key.
 *	The value whose key fits the display wins; failing that, the first
 *	value of another non-symbolic key.  The readers of the photo format
 *	and of the pixmap image type apply these rules with the differences
 *	of their XpmEntryRules.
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

/* Entries read from lines: the value runs on over the closing quote, any
 * value starting with "none" is transparent, a later entry replaces an
 * earlier one with the same code. */
const XpmEntryRules xpmPhotoRules = {1, 0, 0};

/* Entries that are whole strings: the value is taken whole, only "none"
 * itself is transparent, the first entry with a code counts. */
const XpmEntryRules xpmPixmapRules = {0, 1, 1};

int
XpmEntryColor(const char *text, const XpmDisplayFacts *facts,
	const XpmEntryRules *rules, const char **valuePtr, int *lengthPtr)
{
    const char *value;
    int length;
    if (!XpmChooseValue(text, facts, &value, &length)) {
	return XPM_ENTRY_BLACK;
    }
    if (rules->cutValue) {
	for (int i = 0; i < length; i++) {
	    if (value[i] == '\t' || value[i] == '"') {
		length = i;
		break;
	    }
	}
    }
    /* Upper and lower case of these letters differ in bit 0x20 alone. */
    if (length >= 4 && (!rules->noneWhole || length == 4)
	    && (value[0] | 0x20) == 'n' && (value[1] | 0x20) == 'o'
	    && (value[2] | 0x20) == 'n' && (value[3] | 0x20) == 'e') {
	return XPM_ENTRY_NONE;
    }
    *valuePtr = value;
    *lengthPtr = length;
    return XPM_ENTRY_COLOR;
}

XpmCodeTable::XpmCodeTable(int cpp, const XpmEntryRules *rules)
    : cpp(cpp), firstWins(rules->firstWins != 0), cache(nullptr)
{
    Tcl_InitHashTable(&table,
	    cpp > XPM_PACKED_CPP ? TCL_STRING_KEYS : TCL_ONE_WORD_KEYS);
}

bool
XpmCodeTable::Init(Tcl_Interp *interp)
{
    if (cpp > XPM_PACKED_CPP) {
	return keyText.Allocate((size_t) cpp + 1, interp);
    }
    if (!cacheMemory.AllocateZeroed(sizeof(XpmCache), interp)) {
	return false;
    }
    cache = (XpmCache *) cacheMemory.Get();
    return true;
}

const char *
XpmCodeTable::LongKey(const char *code)
{
    char *key = (char *) keyText.Get();
    memcpy(key, code, (size_t) cpp);
    key[cpp] = '\0';
    return key;
}

bool
XpmCodeTable::Define(const char *code, uint32_t value)
{
    const char *key;
    if (cpp > XPM_PACKED_CPP) {
	key = LongKey(code);
    } else {
	uint32_t packed = XpmPackCode(code, cpp);
	cache->key[XpmCacheSlot(packed)] = 0;	/* Looked up afresh. */
	key = XpmWordKey(packed);
    }
    int isNew;
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(&table, key, &isNew);
    if (!isNew && firstWins) {
	return false;
    }
    Tcl_SetHashValue(entry, (ClientData) (uintptr_t) value);
    return true;
}

void
XpmCodeTable::Fill(uint32_t key, unsigned slot)
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&table, XpmWordKey(key));
    cache->value[slot] = entry != nullptr
	    ? (uint32_t) (uintptr_t) Tcl_GetHashValue(entry) : 0;
    cache->key[slot] = (uint64_t) key + 1;
}

uint32_t
XpmCodeTable::FindLong(const char *code)
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&table, LongKey(code));
    return entry != nullptr ? (uint32_t) (uintptr_t) Tcl_GetHashValue(entry)
	    : 0;
}
