/*
 * xpmWrite.cpp --
 *
 *	The photo format "xpm", writing side: photos written as XPM text
 *	with codes from a 64-character alphabet, "None" for fully
 *	transparent pixels.
 */

#include <stdio.h>
#include <string.h>

#include "xpm.h"

namespace {

/* The code alphabet of the writer: index 0 .. 63. */
const char xpmAlphabet[] =
	".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

} // namespace

/*
 * XpmTraits::CheckWrite --
 *	(xpm.h)  Every distinct colour of a pixel whose alpha is not 0 gets
 *	a code of cpp characters, the fewest that number them all.
 */

int
XpmTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	Tk_PhotoImageBlock *block, WriteState *ws)
{
    const int alpha = OrvFindAlpha(block);
    const int red = block->offset[0];
    const int green = block->offset[1];
    const int blue = block->offset[2];
    ws->alpha = alpha;
    if (!ws->cacheMemory.AllocateZeroed(sizeof(XpmCache), interp)) {
	return TCL_ERROR;
    }
    XpmCache *cache = (XpmCache *) ws->cacheMemory.Get();

    /* The distinct opaque colours; the cache is keyed red | green << 8 |
     * blue << 16. */
    XpmTable *colors = &ws->table;
    if (!colors->Init(3, interp)) {
	return TCL_ERROR;
    }
    for (int y = 0; y < block->height; y++) {
	const unsigned char *px = block->pixelPtr + (size_t) y * block->pitch;
	for (int x = 0; x < block->width; x++, px += block->pixelSize) {
	    if (alpha >= 0 && px[alpha] == 0) {
		continue;
	    }
	    uint32_t key = px[red] | px[green] << 8 | px[blue] << 16;
	    unsigned slot = XpmCacheSlot(key);
	    if (cache->key[slot] == key + 1) {
		continue;
	    }
	    cache->key[slot] = key + 1;
	    const unsigned char rgb[3] = {px[red], px[green], px[blue]};
	    bool isNew;
	    if (colors->Insert(rgb, &isNew, interp) < 0) {
		return TCL_ERROR;
	    }
	}
    }
    const long count = colors->Count();
    int cpp = 1;
    for (long limit = 64; limit < count; limit *= 64) {
	cpp++;
    }

    ws->count = count;
    ws->cpp = cpp;

    /* A row is formed in one buffer: quote, codes, end. */
    if (block->width > (INT_MAX - 8) / cpp) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "image too wide for XPM");
    }
    return TCL_OK;
}

/*
 * XpmTraits::Write --
 *	(xpm.h)  A block with an alpha channel also gets the entry of cpp
 *	blanks for None, used by its fully transparent pixels.
 */

int
XpmTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *fileName,
	WriteState *ws, Tk_PhotoImageBlock *block)
{
    const char *name = OrvOutputName(fileName);
    const int alpha = ws->alpha;
    const int red = block->offset[0];
    const int green = block->offset[1];
    const int blue = block->offset[2];
    const long count = ws->count;
    const int cpp = ws->cpp;
    XpmTable *colors = &ws->table;
    XpmCache *cache = (XpmCache *) ws->cacheMemory.Get();

    /* The array's name: the file's base name up to its first ".", made a
     * C identifier. */
    OrvDString ident;
    const char *base = OrvIdentifier(name, ident.Get());
    const int baseLength = Tcl_DStringLength(ident.Get());
    out->Text("/* XPM */\nstatic char * ");
    out->Text(base, (size_t) baseLength);
    out->Text("[] = {\n");

    char text[64];
    snprintf(text, sizeof(text), "\"%d %d %ld %d\",\n", block->width,
	    block->height, count + (alpha >= 0), cpp);
    out->Text(text);
    if (alpha >= 0) {
	out->Text("\"");
	out->Text("    ", (size_t) cpp);
	out->Text(" s None c None\",\n");
    }

    /* Codes in the order of the entries; the first character carries
     * the lowest six bits of the entry's number.  Each code's characters
     * are kept in its entry's value, as they lie in memory. */
    for (long number = 0; number < count; number++) {
	char code[XPM_MAX_CPP] = {0};
	for (int k = 0; k < cpp; k++) {
	    code[k] = xpmAlphabet[(number >> (6 * k)) & 63];
	}
	uint32_t word;
	memcpy(&word, code, sizeof(word));
	colors->SetValue(number, word);
	const unsigned char *rgb = colors->Key(number);
	snprintf(text, sizeof(text), "\"%.*s c #%02x%02x%02x\",\n", cpp, code,
		rgb[0], rgb[1], rgb[2]);
	out->Text(text);
    }

    /* The rows, each formed in one buffer: quote, codes, end. */
    OrvBuffer rowText;
    if (!rowText.Allocate((size_t) block->width * cpp + 8, interp)) {
	return TCL_ERROR;
    }
    memset(cache->key, 0, sizeof(cache->key));
    for (int y = 0; y < block->height; y++) {
	const unsigned char *px = block->pixelPtr + (size_t) y * block->pitch;
	char *p = (char *) rowText.Get();
	*p++ = '"';
	for (int x = 0; x < block->width; x++, px += block->pixelSize) {
	    if (alpha >= 0 && px[alpha] == 0) {
		memcpy(p, "    ", (size_t) cpp);
		p += cpp;
		continue;
	    }
	    uint32_t key = px[red] | px[green] << 8 | px[blue] << 16;
	    unsigned slot = XpmCacheSlot(key);
	    if (cache->key[slot] != key + 1) {
		const unsigned char rgb[3] = {px[red], px[green], px[blue]};
		cache->value[slot] = colors->Value(colors->Find(rgb));
		cache->key[slot] = key + 1;
	    }
	    memcpy(p, &cache->value[slot], (size_t) cpp);
	    p += cpp;
	}
	const char *end = y == block->height - 1 ? "\"};" : "\",\n";
	memcpy(p, end, 3);
	p += 3;
	out->Text((const char *) rowText.Get(),
		(size_t) (p - (char *) rowText.Get()));
    }
    return TCL_OK;
}

