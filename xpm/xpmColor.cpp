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

/* --- The tables --------------------------------------------------------- */

namespace {

/* Entries of a new table. */
const long XPM_TABLE_FIRST = 64;

/* Fails for a table that cannot grow (when given an interpreter). */
bool
XpmTableNoMemory(Tcl_Interp *interp)
{
    if (interp != nullptr) {
	OrvFail(interp, ORV_ERR_NOMEM,
		"not enough free memory for XPM colour table");
    }
    return false;
}

} // namespace

bool
XpmTable::Init(size_t length, Tcl_Interp *interp)
{
    keyLength = length;
    count = 0;
    capacity = 0;
    mask = 0;
    keys.Release();
    values.Release();
    slots.Release();
    return Grow(interp);
}

uint32_t
XpmTable::Home(const unsigned char *key) const
{
    /* FNV-1a over the key, then mixed so that every bit counts. */
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < keyLength; i++) {
	h = (h ^ key[i]) * 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h & mask;
}

long
XpmTable::Find(const void *key) const
{
    const unsigned char *k = (const unsigned char *) key;
    const uint32_t *slot = (const uint32_t *) slots.Get();
    for (uint32_t i = Home(k);; i = (i + 1) & mask) {
	if (slot[i] == 0) {
	    return -1;
	}
	long entry = (long) slot[i] - 1;
	if (memcmp(Key(entry), k, keyLength) == 0) {
	    return entry;
	}
    }
}

long
XpmTable::Insert(const void *key, bool *isNewPtr, Tcl_Interp *interp)
{
    long entry = Find(key);
    *isNewPtr = entry < 0;
    if (entry >= 0) {
	return entry;
    }
    if (count == capacity && !Grow(interp)) {
	return -1;
    }
    entry = count++;
    memcpy(keys.Get() + (size_t) entry * keyLength, key, keyLength);
    SetValue(entry, 0);
    uint32_t *slot = (uint32_t *) slots.Get();
    uint32_t i = Home(Key(entry));
    while (slot[i] != 0) {
	i = (i + 1) & mask;
    }
    slot[i] = (uint32_t) entry + 1;
    return entry;
}

bool
XpmTable::Grow(Tcl_Interp *interp)
{
    /* Twice the entries, and twice as many slots as entries: a probe
     * meets few full slots. */
    long newCapacity = capacity == 0 ? XPM_TABLE_FIRST : 2 * capacity;
    if (newCapacity > (long) (UINT32_MAX / 4) / 2
	    || (size_t) newCapacity > (size_t) UINT_MAX / keyLength) {
	return XpmTableNoMemory(interp);
    }
    const size_t newSlots = 2 * (size_t) newCapacity;
    OrvBuffer newKeys, newValues, newSlotMemory;
    if (!newKeys.Allocate((size_t) newCapacity * keyLength)
	    || !newValues.Allocate((size_t) newCapacity * sizeof(uint32_t))
	    || !newSlotMemory.AllocateZeroed(newSlots * sizeof(uint32_t))) {
	return XpmTableNoMemory(interp);
    }
    if (count > 0) {
	memcpy(newKeys.Get(), keys.Get(), (size_t) count * keyLength);
	memcpy(newValues.Get(), values.Get(), (size_t) count * 4);
    }
    keys.Swap(newKeys);
    values.Swap(newValues);
    slots.Swap(newSlotMemory);
    capacity = newCapacity;
    mask = (uint32_t) (newSlots - 1);
    uint32_t *slot = (uint32_t *) slots.Get();
    for (long entry = 0; entry < count; entry++) {
	uint32_t i = Home(Key(entry));
	while (slot[i] != 0) {
	    i = (i + 1) & mask;
	}
	slot[i] = (uint32_t) entry + 1;
    }
    return true;
}

XpmCodeTable::XpmCodeTable(int cpp, const XpmEntryRules *rules)
    : cpp(cpp), firstWins(rules->firstWins != 0), cache(nullptr)
{
}

bool
XpmCodeTable::Init(Tcl_Interp *interp)
{
    if (!table.Init((size_t) cpp, interp)) {
	return false;
    }
    if (cpp > XPM_PACKED_CPP) {
	return true;
    }
    if (!cacheMemory.AllocateZeroed(sizeof(XpmCache), interp)) {
	return false;
    }
    cache = (XpmCache *) cacheMemory.Get();
    return true;
}

bool
XpmCodeTable::Define(const char *code, uint32_t value, Tcl_Interp *interp)
{
    if (cpp <= XPM_PACKED_CPP) {
	/* Looked up afresh. */
	cache->key[XpmCacheSlot(XpmPackCode(code, cpp))] = 0;
    }
    bool isNew;
    long entry = table.Insert(code, &isNew, interp);
    if (entry < 0) {
	return false;
    }
    if (isNew || !firstWins) {
	table.SetValue(entry, value);
    }
    return true;
}

uint32_t
XpmCodeTable::Lookup(const char *code) const
{
    long entry = table.Find(code);
    return entry >= 0 ? table.Value(entry) : 0;
}

void
XpmCodeTable::Fill(const char *code, uint32_t key, unsigned slot)
{
    cache->value[slot] = Lookup(code);
    cache->key[slot] = (uint64_t) key + 1;
}
