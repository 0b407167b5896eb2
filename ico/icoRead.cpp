/*
 * icoRead.cpp --
 *
 *	The photo format "ico", reading side: Windows icons and cursors.
 *	The directory is read and checked (closely: the format's signature
 *	is weak, and with a file name Tk gives no hint), then one entry is
 *	read: the one "-index" names, else the largest.  A bitmap entry is
 *	decoded by the bitmap code (bmpDib.h) and its AND mask makes pixels
 *	transparent, unless a 32-bit entry has an alpha channel of its own;
 *	a PNG entry is read by the PNG reader.
 */

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ico.h"

namespace {

/* The read options, and their slots. */
const OrvOption icoOptions[] = {
    OrvInteger("-index", 0, INT_MAX),
    {}
};
enum { ICO_OPT_INDEX };

/* A 32-bit number, most significant byte first (PNG). */
inline uint32_t
IcoBig32(const unsigned char *p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16)
	    | ((uint32_t) p[2] << 8) | p[3];
}

const unsigned char icoPngSignature[8] = {
    0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A
};

/*
 * IcoLook --
 *	Tells an entry's kind, size and depth from the first n bytes of its
 *	data (n <= ICO_PEEK) and stores them in the entry.
 */

void
IcoLook(const unsigned char *p, size_t n, IcoEntry *e)
{
    e->kind = ICO_KIND_UNKNOWN;
    if (n >= 26 && memcmp(p, icoPngSignature, 8) == 0
	    && memcmp(p + 12, "IHDR", 4) == 0) {
	static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
	uint32_t w = IcoBig32(p + 16), h = IcoBig32(p + 20);
	int type = p[25];
	if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX || type > 6
		|| channels[type] == 0) {
	    return;
	}
	e->kind = ICO_KIND_PNG;
	e->dataWidth = (int) w;
	e->dataHeight = (int) h;
	e->dataBits = p[24] * channels[type];
	return;
    }
    if (n < 16) {
	return;
    }
    uint32_t size = BmpNumber32(p);
    if (!BmpHeaderSizeKnown(size) || size == BMP_OS2_SHORT_HEADER
	    || size == BMP_OS2_HEADER) {
	return;
    }
    int32_t w, h;
    int planes, bits;
    if (size == BMP_CORE_HEADER) {
	w = (int32_t) BmpNumber16(p + 4);
	h = (int32_t) BmpNumber16(p + 6);
	planes = (int) BmpNumber16(p + 8);
	bits = (int) BmpNumber16(p + 10);
    } else {
	w = (int32_t) BmpNumber32(p + 4);
	h = (int32_t) BmpNumber32(p + 8);
	planes = (int) BmpNumber16(p + 12);
	bits = (int) BmpNumber16(p + 14);
    }
    /* The height counts the pixels and the AND mask. */
    if (w <= 0 || h == INT32_MIN || (h < 0 ? -h : h) < 2 || planes != 1
	    || bits == 0 || bits > 32) {
	return;
    }
    e->kind = ICO_KIND_BMP;
    e->dataWidth = (int) w;
    e->dataHeight = (h < 0 ? -h : h) / 2;
    e->dataBits = bits;
}

/*
 * IcoDepth --
 *	The bits per pixel of an entry as the directory tells them: an
 *	icon's depth field, else (cursors, or 0) what the colour count
 *	implies (0 for 256 or more).
 */

int
IcoDepth(const IcoDirectory *dir, const IcoEntry *e)
{
    if (dir->type == ICO_ICON && e->bits != 0) {
	return e->bits;
    }
    int bits = 0;
    while (bits < 8 && (1 << bits) < e->colours) {
	bits++;
    }
    return e->colours == 0 ? 0 : bits;
}

/* Whether an icon's depth field holds a depth (0: not given). */
inline bool
IcoKnownDepth(int bits)
{
    switch (bits) {
    case 0: case 1: case 2: case 4: case 8: case 16: case 24: case 32:
	return true;
    default:
	return false;
    }
}

} // namespace

int
IcoReadDirectory(OrvReader *in, bool scan, IcoDirectory *dir)
{
    unsigned char h[ICO_HEADER];
    if (!in->GetBytes(h, ICO_HEADER) || h[0] != 0 || h[1] != 0
	    || (h[2] != ICO_ICON && h[2] != ICO_CURSOR) || h[3] != 0) {
	return 0;
    }
    dir->type = h[2];
    dir->count = (int) BmpNumber16(h + 4);
    if (dir->count == 0
	    || !dir->entries.Allocate((size_t) dir->count * sizeof(IcoEntry))) {
	return 0;
    }
    const uint64_t dirEnd = ICO_HEADER + (uint64_t) ICO_ENTRY * dir->count;
    for (int i = 0; i < dir->count; i++) {
	unsigned char b[ICO_ENTRY];
	if (!in->GetBytes(b, ICO_ENTRY)) {
	    return 0;
	}
	IcoEntry *e = dir->Entry(i);
	e->width = b[0] != 0 ? (int) b[0] : (int) ICO_MAX_SIDE;
	e->height = b[1] != 0 ? (int) b[1] : (int) ICO_MAX_SIDE;
	e->colours = b[2];
	e->planes = (int) BmpNumber16(b + 4);
	e->bits = (int) BmpNumber16(b + 6);
	e->size = BmpNumber32(b + 8);
	e->offset = BmpNumber32(b + 12);
	e->kind = ICO_KIND_UNKNOWN;
	e->dataWidth = e->dataHeight = e->dataBits = 0;
	if (e->offset < dirEnd || e->size < 8
		|| (uint64_t) e->offset + e->size > 0xFFFFFFFFu) {
	    return 0;
	}
	if (dir->type == ICO_ICON && (e->planes > 1 || !IcoKnownDepth(e->bits))) {
	    return 0;
	}
    }
    if (!scan) {
	return 1;
    }

    /* The entries' starts in the order of the data. */
    OrvBuffer orderMem;
    if (!orderMem.Allocate((size_t) dir->count * sizeof(int))) {
	return 0;
    }
    int *order = (int *) orderMem.Get();
    for (int i = 0; i < dir->count; i++) {
	order[i] = i;
    }
    std::sort(order, order + dir->count, [dir](int a, int b) {
	return dir->Entry(a)->offset < dir->Entry(b)->offset;
    });
    uint64_t pos = dirEnd, end = dirEnd;
    for (int k = 0; k < dir->count; k++) {
	IcoEntry *e = dir->Entry(order[k]);
	if ((uint64_t) e->offset + e->size > end) {
	    end = (uint64_t) e->offset + e->size;
	}
	if (e->offset < pos) {
	    /* Shares bytes with the entry before: not looked at. */
	    continue;
	}
	unsigned char p[ICO_PEEK];
	size_t n = e->size < (uint32_t) ICO_PEEK ? e->size : (size_t) ICO_PEEK;
	if (!in->Skip((size_t) (e->offset - pos)) || !in->GetBytes(p, n)) {
	    return 0;
	}
	pos = e->offset + n;
	IcoLook(p, n, e);
    }
    if (dir->Entry(0)->kind == ICO_KIND_UNKNOWN) {
	return 0;
    }
    return in->Skip((size_t) (end - pos)) ? 1 : 0;
}

int
IcoLargest(const IcoDirectory *dir)
{
    int best = 0;
    for (int i = 1; i < dir->count; i++) {
	const IcoEntry *a = dir->Entry(i), *b = dir->Entry(best);
	long long pa = (long long) a->width * a->height;
	long long pb = (long long) b->width * b->height;
	if (pa > pb || (pa == pb && IcoDepth(dir, a) > IcoDepth(dir, b))) {
	    best = i;
	}
    }
    return best;
}

namespace {

/*
 * IcoMatchIndex --
 *	The entry that "-index N" names in the option list, for the match,
 *	which leaves no message: N, or -1 when the list gives none or is
 *	not one the reader takes.
 */

int
IcoMatchIndex(Tcl_Obj *format)
{
    OrvOptionValue v[1];
    if (OrvParseOptions(nullptr, format, icoOptions, v) != TCL_OK) {
	return -1;
    }
    return v[ICO_OPT_INDEX].given ? v[ICO_OPT_INDEX].integer : -1;
}

/*
 * IcoReadPngCopy --
 *	Reads a PNG entry whose first 8 bytes (its signature) the reader
 *	has given already, from a copy of the entry's data: the PNG reader
 *	reads from the signature on.  Returns TCL_OK or TCL_ERROR with a
 *	message.
 */

int
IcoReadPngCopy(Tcl_Interp *interp, OrvReader *in, const char *name,
	const IcoEntry *e, const unsigned char first[8], Tk_PhotoHandle photo,
	OrvRegion *r)
{
    if (e->size > (uint32_t) INT_MAX) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "ICO data in \"", name,
		"\" holds a PNG entry of more than 2 GB");
    }
    OrvBuffer data;
    if (!data.Allocate(e->size, interp)) {
	return TCL_ERROR;
    }
    memcpy(data.Get(), first, 8);
    size_t got = 8 + BmpTake(in, data.Get() + 8, e->size - 8);
    OrvPlainState png{};
    png.in.stream.data = data.Get();
    png.in.stream.length = (int) got;
    png.in.stream.state = ORV_STREAM_STRING;
    png.in.Start();
    return PngTraits::Read(interp, &png, name, nullptr, photo, r);
}

/*
 * IcoReadBitmap --
 *	Reads a bitmap entry whose data starts with the 8 bytes first (which
 *	the reader has given already) and goes on at the reader's position:
 *	its header, colour table and pixels, then the AND mask, into the
 *	region of the photo.  Returns TCL_OK or TCL_ERROR with a message.
 */

int
IcoReadBitmap(Tcl_Interp *interp, OrvReader *in, const char *name,
	const IcoEntry *e, int index, const unsigned char first[8],
	Tk_PhotoHandle photo, OrvRegion *r)
{
    char where[64];
    snprintf(where, sizeof(where), "\" entry %d", index);
    unsigned char h[BMP_MAX_HEADER];
    memcpy(h, first, 8);
    uint32_t size = BmpNumber32(h);
    if (!BmpHeaderSizeKnown(size) || size < 12 || size > e->size) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "ICO data in \"", name,
		where, " starts with neither a bitmap header nor a PNG "
		"signature");
    }
    if (!in->GetBytes(h + 8, size - 8)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "ICO data in \"", name,
		where, " ends in its header");
    }
    BmpDib dib;
    const char *why;
    BmpVerdict verdict = BmpParseDib(h, (int) size, true, &dib, &why);
    if (verdict == BMP_DIB_OK && (dib.compression == BMP_RLE8
	    || dib.compression == BMP_RLE4)) {
	verdict = BMP_DIB_UNSUPPORTED;
	why = "run-length coded pixels";
    }
    if (verdict == BMP_DIB_OK && dib.height < 2) {
	verdict = BMP_DIB_BAD;
	why = "no room for pixels and an AND mask";
    }
    if (verdict != BMP_DIB_OK) {
	return OrvFail(interp, verdict == BMP_DIB_BAD ? ORV_ERR_MALFORMED
		: ORV_ERR_UNSUPPORTED, "ICO data in \"", name, where,
		" holds a bitmap with ", why, verdict == BMP_DIB_BAD ? ""
		: ", which this format does not read");
    }
    /* The height counts the pixels and the AND mask. */
    dib.height /= 2;
    const uint64_t tableBytes = (uint64_t) dib.maskBytes
	    + (uint64_t) dib.tableEntries * dib.entryBytes;
    const uint64_t pixelBytes = dib.rowBytes * (uint64_t) dib.height;
    if (size + tableBytes + pixelBytes > e->size) {
	char text[160];
	snprintf(text, sizeof(text), " declares %d x %d pixels of %d bits, "
		"more than its %u bytes hold", dib.width, dib.height,
		dib.bits, (unsigned) e->size);
	return OrvFail(interp, ORV_ERR_MALFORMED, "ICO data in \"", name,
		where, text);
    }
    int status = OrvCutRegionAndGrow(interp, photo, dib.width, dib.height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    uint64_t used;
    if (BmpReadColours(interp, in, &dib, (uint64_t) -1, &used) != TCL_OK) {
	return TCL_ERROR;
    }

    /* The whole image, for the AND mask after it. */
    OrvRegion all = {0, 0, dib.width, dib.height, 0, 0};
    int pitch;
    size_t bytes;
    OrvBuffer pixels;
    if (!OrvImageBytes(dib.width, dib.height, 4, &pitch, &bytes)) {
	return OrvNoMemory(interp);
    }
    if (!pixels.Allocate(bytes, interp)) {
	return TCL_ERROR;
    }
    BmpDecoded res;
    if (BmpDecodeToBuffer(interp, in, &dib, &all, pixels.Get(), &res)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (res.ended) {
	if (OrvDataEnded(interp, res.rowsDone, dib.height) != TCL_OK) {
	    return TCL_ERROR;
	}
	return OrvFail(interp, ORV_ERR_TRUNCATED, "ICO data in \"", name,
		where, " ends in its pixels");
    }

    /* The AND mask: a set bit is a transparent pixel.  32-bit entries
     * with an alpha channel of their own need none; an entry whose data
     * ends before its mask is opaque. */
    const bool ownAlpha = dib.bits == 32 && res.alphaSeen;
    bool transparent = ownAlpha;
    const uint64_t maskRow = ((uint64_t) dib.width + 31) / 32 * 4;
    const uint64_t maskStart = size + used + pixelBytes;
    unsigned char *px = pixels.Get();
    if (!ownAlpha) {
	for (size_t i = 0; i < bytes; i += 4) {
	    px[i + 3] = 255;
	}
    }
    if (!ownAlpha && maskStart + maskRow * dib.height <= e->size) {
	OrvBuffer row;
	if (!row.Allocate((size_t) maskRow, interp)) {
	    return TCL_ERROR;
	}
	for (int k = 0; k < dib.height; k++) {
	    if (!in->GetBytes(row.Get(), (size_t) maskRow)) {
		break;
	    }
	    int y = dib.topDown ? k : dib.height - 1 - k;
	    unsigned char *o = px + (size_t) y * pitch;
	    const unsigned char *m = row.Get();
	    for (int x = 0; x < dib.width; x++) {
		if ((m[x >> 3] >> (7 - (x & 7))) & 1) {
		    o[4 * (size_t) x + 3] = 0;
		    transparent = true;
		}
	    }
	}
    }

    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, px + (size_t) r->srcY * pitch + 4 * (size_t) r->srcX,
	    r->width, r->height, 4);
    block.pitch = pitch;
    if (!transparent) {
	block.offset[3] = 0;
    }
    return Tk_PhotoPutBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, r->height, TK_PHOTO_COMPOSITE_SET);
}

} // namespace

int
IcoTraits::Header(State *st, Tcl_Obj *format, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    IcoDirectory dir;
    if (!IcoReadDirectory(&st->in, true, &dir)) {
	return 0;
    }
    int index = IcoMatchIndex(format);
    if (index < 0 || index >= dir.count) {
	index = IcoLargest(&dir);
    }
    const IcoEntry *e = dir.Entry(index);
    bool known = e->kind != ICO_KIND_UNKNOWN;
    *widthPtr = known ? e->dataWidth : e->width;
    *heightPtr = known ? e->dataHeight : e->height;
    return 1;
}

int
IcoTraits::Read(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    OrvReader *in = &st->in;
    OrvOptionValue v[1];
    if (OrvParseOptions(interp, format, icoOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    int index = v[ICO_OPT_INDEX].given ? v[ICO_OPT_INDEX].integer : -1;
    IcoDirectory dir;
    if (!IcoReadDirectory(in, false, &dir)) {
	return OrvFail(interp, ORV_ERR_HEADER,
		"couldn't read ICO directory of \"", name, "\"");
    }
    if (index >= dir.count) {
	char text[100];
	snprintf(text, sizeof(text), "no image with index %d: ", index);
	char counts[60];
	snprintf(counts, sizeof(counts), "\" holds %d image%s", dir.count,
		dir.count == 1 ? "" : "s");
	return OrvFail(interp, ORV_ERR_NOIMAGE, text, "\"", name, counts);
    }
    if (index < 0) {
	index = IcoLargest(&dir);
    }
    const IcoEntry *e = dir.Entry(index);
    const uint64_t dirEnd = ICO_HEADER + (uint64_t) ICO_ENTRY * dir.count;
    if (!in->Skip((size_t) (e->offset - dirEnd))) {
	char text[60];
	snprintf(text, sizeof(text), "\" ends before the data of entry %d",
		index);
	return OrvFail(interp, ORV_ERR_TRUNCATED, "ICO data in \"", name, text);
    }
    /* A PNG entry is read where it stands when the reader holds its
     * signature; else (the signature across the end of the bytes at hand)
     * from a copy. */
    if ((in->Available() >= 8 || (in->Fill() && in->Available() >= 8))
	    && memcmp(in->Data(), icoPngSignature, 8) == 0) {
	return PngTraits::Read(interp, st, name, nullptr, photo, r);
    }
    unsigned char first[8];
    if (!in->GetBytes(first, 8)) {
	char text[60];
	snprintf(text, sizeof(text), "\" ends in the header of entry %d",
		index);
	return OrvFail(interp, ORV_ERR_TRUNCATED, "ICO data in \"", name, text);
    }
    if (memcmp(first, icoPngSignature, 8) == 0) {
	return IcoReadPngCopy(interp, in, name, e, first, photo, r);
    }
    return IcoReadBitmap(interp, in, name, e, index, first, photo, r);
}
