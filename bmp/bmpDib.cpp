/*
 * bmpDib.cpp --
 *
 *	Device-independent bitmaps (bmpDib.h): the information header, the
 *	masks and colour table after it, and the pixel data.
 */

#include <string.h>

#include "bmpDib.h"
#include "orvHandOver.h"

namespace {

/* Whether bits is a depth of uncompressed pixels. */
inline bool
BmpRgbDepth(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16
	    || bits == 24 || bits == 32;
}

/* The lowest set bit of a nonzero mask. */
inline int
BmpLowBit(uint32_t mask)
{
    return __builtin_ctz(mask);
}

} // namespace

bool
BmpHeaderSizeKnown(uint32_t size)
{
    switch (size) {
    case BMP_CORE_HEADER: case BMP_OS2_SHORT_HEADER: case BMP_INFO_HEADER:
    case BMP_V2_HEADER: case BMP_V3_HEADER: case BMP_OS2_HEADER:
    case BMP_V4_HEADER: case BMP_V5_HEADER:
	return true;
    default:
	return false;
    }
}

const char *
BmpCompressionName(int compression)
{
    static const char *const names[] = {
	"rgb", "rle8", "rle4", "bitfields", "jpeg", "png", "alphabitfields"
    };
    return compression >= 0 && compression <= BMP_ALPHABITFIELDS
	    ? names[compression] : "unknown";
}

BmpVerdict
BmpParseDib(const unsigned char *h, int n, bool alphaFromRgb, BmpDib *dib,
	const char **whyPtr)
{
    const char *dummy;
    const char **why = whyPtr != nullptr ? whyPtr : &dummy;
    memset(dib, 0, offsetof(BmpDib, palette));
    uint32_t size = BmpNumber32(h);
    if (!BmpHeaderSizeKnown(size) || (int) size != n) {
	*why = "an information header of unknown size";
	return BMP_DIB_BAD;
    }
    dib->headerSize = (int) size;
    int32_t height;
    if (size == BMP_CORE_HEADER) {
	dib->width = (int) BmpNumber16(h + 4);
	height = (int32_t) BmpNumber16(h + 6);
	dib->planes = (int) BmpNumber16(h + 8);
	dib->bits = (int) BmpNumber16(h + 10);
	dib->entryBytes = 3;
    } else {
	dib->width = (int32_t) BmpNumber32(h + 4);
	height = (int32_t) BmpNumber32(h + 8);
	dib->planes = (int) BmpNumber16(h + 12);
	dib->bits = (int) BmpNumber16(h + 14);
	dib->entryBytes = 4;
	if (size >= 40) {
	    dib->compression = (int) BmpNumber32(h + 16);
	    dib->imageSize = BmpNumber32(h + 20);
	    dib->coloursUsed = BmpNumber32(h + 32);
	}
    }
    if (dib->width <= 0 || height == 0 || height == INT32_MIN) {
	*why = "a size of zero";
	return BMP_DIB_BAD;
    }
    dib->topDown = height < 0;
    dib->height = height < 0 ? -height : height;
    /* The plane count (1 in the format's definition) is not looked at:
     * writers have left other values, which other readers take too. */

    const bool os2 = size == BMP_OS2_HEADER || size == BMP_OS2_SHORT_HEADER;
    switch (dib->compression) {
    case BMP_RGB:
	if (!BmpRgbDepth(dib->bits)) {
	    *why = "an unknown depth";
	    return BMP_DIB_BAD;
	}
	break;
    case BMP_RLE8:
	if (dib->bits != 8) {
	    *why = "8-bit run-length coding of another depth";
	    return BMP_DIB_BAD;
	}
	break;
    case BMP_RLE4:
	if (dib->bits != 4) {
	    *why = "4-bit run-length coding of another depth";
	    return BMP_DIB_BAD;
	}
	break;
    case BMP_BITFIELDS:
    case BMP_JPEG:
	if (os2) {
	    /* OS/2 2.x: Huffman 1D and 24-bit run-length coding. */
	    *why = dib->compression == BMP_BITFIELDS
		    ? "Huffman-coded pixels" : "24-bit run-length coding";
	    return dib->bits == (dib->compression == BMP_BITFIELDS ? 1 : 24)
		    ? BMP_DIB_UNSUPPORTED : BMP_DIB_BAD;
	}
	if (dib->compression == BMP_JPEG) {
	    *why = "an embedded JPEG image";
	    return BMP_DIB_UNSUPPORTED;
	}
	/* FALLTHRU */
    case BMP_ALPHABITFIELDS:
	if (dib->bits != 16 && dib->bits != 32) {
	    *why = "bit masks of a depth other than 16 or 32";
	    return BMP_DIB_BAD;
	}
	break;
    case BMP_PNG:
	*why = "an embedded PNG image";
	return BMP_DIB_UNSUPPORTED;
    case 11: case 12: case 13:
	*why = "CMYK pixels";
	return BMP_DIB_UNSUPPORTED;
    default:
	*why = "an unknown compression";
	return BMP_DIB_BAD;
    }

    /* Rows hold at most 2^31 * 32 bits: the product fits in 64 bits. */
    dib->rowBytes = ((uint64_t) dib->bits * (uint64_t) dib->width + 31)
	    / 32 * 4;

    /* The colour table: 2^bits entries unless biClrUsed says fewer (or
     * more, which are stored but never named). */
    if (dib->bits <= 8) {
	dib->tableEntries = dib->coloursUsed != 0 ? dib->coloursUsed
		: 1u << dib->bits;
    } else {
	dib->tableEntries = dib->coloursUsed;
    }

    /* The masks. */
    if (size >= BMP_V3_HEADER && !os2) {
	dib->headerAlpha = BmpNumber32(h + 52);
    }
    if (dib->compression == BMP_BITFIELDS
	    || dib->compression == BMP_ALPHABITFIELDS) {
	if (size >= BMP_V2_HEADER && !os2) {
	    for (int c = 0; c < 3; c++) {
		dib->mask[c] = BmpNumber32(h + 40 + 4 * c);
	    }
	    dib->mask[3] = dib->headerAlpha;
	} else {
	    dib->maskBytes = dib->compression == BMP_ALPHABITFIELDS ? 16 : 12;
	}
    } else if (dib->bits == 16 || dib->bits == 32) {
	const bool wide = dib->bits == 32;
	dib->mask[0] = wide ? 0xFF0000u : 0x7C00u;
	dib->mask[1] = wide ? 0xFF00u : 0x3E0u;
	dib->mask[2] = wide ? 0xFFu : 0x1Fu;
	uint32_t alpha = dib->headerAlpha;
	if (alphaFromRgb && wide) {
	    alpha = 0xFF000000u;
	}
	if ((alpha & (dib->mask[0] | dib->mask[1] | dib->mask[2])) == 0) {
	    dib->mask[3] = alpha;
	}
    }
    if (dib->bits == 16) {
	for (int c = 0; c < 4; c++) {
	    dib->mask[c] &= 0xFFFFu;
	}
    }
    return BMP_DIB_OK;
}

int
BmpReadColours(Tcl_Interp *interp, OrvReader *in, BmpDib *dib,
	uint64_t available, uint64_t *usedPtr)
{
    uint64_t used = 0;
    if (dib->maskBytes > 0) {
	unsigned char m[16];
	if (!in->GetBytes(m, (size_t) dib->maskBytes)) {
	    return OrvFail(interp, ORV_ERR_TRUNCATED, "BMP data in \"",
		    OrvErrorSource(), "\" ends in its bit masks");
	}
	for (int c = 0; c < dib->maskBytes / 4; c++) {
	    dib->mask[c] = BmpNumber32(m + 4 * c);
	    if (dib->bits == 16) {
		dib->mask[c] &= 0xFFFFu;
	    }
	}
	if (dib->maskBytes == 12) {
	    dib->mask[3] = 0;
	}
	used = (uint64_t) dib->maskBytes;
	available = available > used ? available - used : 0;
    }

    /* Entries not in the table are opaque black. */
    const unsigned char black[4] = {0, 0, 0, 255};
    for (int i = 0; i < 256; i++) {
	memcpy(&dib->palette[i], black, 4);
    }

    uint64_t tableBytes = (uint64_t) dib->tableEntries * dib->entryBytes;
    if (tableBytes > available) {
	tableBytes = available - available % dib->entryBytes;
    }
    uint64_t entries = tableBytes / dib->entryBytes;
    if (dib->bits > 8) {
	entries = 0;
    } else if (entries > (1u << dib->bits)) {
	entries = 1u << dib->bits;
    }
    unsigned char table[256 * 4];
    const size_t readBytes = (size_t) entries * dib->entryBytes;
    if (!in->GetBytes(table, readBytes)
	    || !in->Skip((size_t) (tableBytes - readBytes))) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "BMP data in \"",
		OrvErrorSource(), "\" ends in its colour table");
    }
    for (uint64_t i = 0; i < entries; i++) {
	const unsigned char *e = table + i * dib->entryBytes;
	unsigned char c[4] = {e[2], e[1], e[0], 255};
	memcpy(&dib->palette[i], c, 4);
    }
    *usedPtr = used + tableBytes;
    return TCL_OK;
}

int
BmpPrepareTables(Tcl_Interp *interp, const BmpDib *dib, BmpMaskTables *t)
{
    t->standard = false;
    if (dib->bits != 16 && dib->bits != 32) {
	return TCL_OK;
    }
    for (int c = 0; c < 4; c++) {
	uint32_t m = dib->mask[c];
	t->shift[c] = m != 0 ? BmpLowBit(m) : 0;
	t->max[c] = m >> t->shift[c];
	if (t->max[c] <= 0xFFFFu) {
	    uint32_t max = t->max[c];
	    if (!t->table[c].Allocate((size_t) max + 1, interp)) {
		return TCL_ERROR;
	    }
	    unsigned char *tab = t->table[c].Get();
	    for (uint32_t v = 0; v <= max; v++) {
		/* v * 255 / max, rounded; a zero mask gives 0. */
		tab[v] = max == 0 ? 0
			: (unsigned char) ((v * 255u + max / 2) / max);
	    }
	}
    }
    t->standard = dib->bits == 32 && dib->mask[0] == 0xFF0000u
	    && dib->mask[1] == 0xFF00u && dib->mask[2] == 0xFFu
	    && (dib->mask[3] == 0 || dib->mask[3] == 0xFF000000u);
    return TCL_OK;
}

namespace {

/*
 * BmpComponent --
 *	One component of a masked pixel value, scaled to 8 bits.
 */

inline unsigned char
BmpComponent(const BmpMaskTables *t, int c, uint32_t v, uint32_t mask)
{
    uint32_t x = (v & mask) >> t->shift[c];
    if (t->table[c].Get() != nullptr) {
	return t->table[c].Get()[x];
    }
    uint64_t max = t->max[c];
    return (unsigned char) (((uint64_t) x * 255u + max / 2) / max);
}

/*
 * BmpConvertIndexed --
 *	Pixels of 1, 2 or 4 bits (leftmost in the high bits): count of them
 *	from pixel x0 on, through the palette.
 */

void
BmpConvertIndexed(const uint32_t *palette, int bits,
	const unsigned char *row, int x0, int count, unsigned char *out)
{
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int j = 0; j < count; j++, out += 4) {
	int x = x0 + j;
	int shift = 8 - bits * (x % perByte + 1);
	memcpy(out, &palette[(row[x / perByte] >> shift) & mask], 4);
    }
}

/*
 * BmpConvertMasked --
 *	16- or 32-bit pixels with masks: count of them from pixel x0 on.
 */

void
BmpConvertMasked(const BmpDib *dib, const BmpMaskTables *t,
	const unsigned char *row, int x0, int count, unsigned char *out)
{
    const bool alpha = BmpHasAlpha(dib);
    if (dib->bits == 16) {
	const unsigned char *r = t->table[0].Get(), *g = t->table[1].Get();
	const unsigned char *b = t->table[2].Get(), *a = t->table[3].Get();
	const int s0 = t->shift[0], s1 = t->shift[1], s2 = t->shift[2];
	const int s3 = t->shift[3];
	const uint32_t m0 = dib->mask[0], m1 = dib->mask[1];
	const uint32_t m2 = dib->mask[2], m3 = dib->mask[3];
	const unsigned char *p = row + 2 * (size_t) x0;
	for (int j = 0; j < count; j++, p += 2, out += 4) {
	    uint32_t v = BmpNumber16(p);
	    out[0] = r[(v & m0) >> s0];
	    out[1] = g[(v & m1) >> s1];
	    out[2] = b[(v & m2) >> s2];
	    out[3] = alpha ? a[(v & m3) >> s3] : 255;
	}
	return;
    }
    const unsigned char *p = row + 4 * (size_t) x0;
    if (t->standard) {
	for (int j = 0; j < count; j++, p += 4, out += 4) {
	    out[0] = p[2];
	    out[1] = p[1];
	    out[2] = p[0];
	    out[3] = alpha ? p[3] : 255;
	}
	return;
    }
    for (int j = 0; j < count; j++, p += 4, out += 4) {
	uint32_t v = BmpNumber32(p);
	out[0] = BmpComponent(t, 0, v, dib->mask[0]);
	out[1] = BmpComponent(t, 1, v, dib->mask[1]);
	out[2] = BmpComponent(t, 2, v, dib->mask[2]);
	out[3] = alpha ? BmpComponent(t, 3, v, dib->mask[3]) : 255;
    }
}

} // namespace

void
BmpConvertRow(const BmpDib *dib, const BmpMaskTables *t,
	const unsigned char *row, int x0, int count, unsigned char *out)
{
    switch (dib->bits) {
    case 1: case 2: case 4:
	BmpConvertIndexed(dib->palette, dib->bits, row, x0, count, out);
	break;
    case 8:
	OrvExpandIndices(row + x0, (size_t) count, dib->palette, out);
	break;
    case 24: {
	const unsigned char *p = row + 3 * (size_t) x0;
	int j = 0;
	/* Four pixels at a time: three words in, four out. */
	for (; j + 4 <= count; j += 4, p += 12, out += 16) {
	    unsigned char o[16] = {
		p[2], p[1], p[0], 255, p[5], p[4], p[3], 255,
		p[8], p[7], p[6], 255, p[11], p[10], p[9], 255
	    };
	    memcpy(out, o, 16);
	}
	for (; j < count; j++, p += 3, out += 4) {
	    out[0] = p[2];
	    out[1] = p[1];
	    out[2] = p[0];
	    out[3] = 255;
	}
	break;
    }
    default:
	BmpConvertMasked(dib, t, row, x0, count, out);
	break;
    }
}

bool
BmpRowAlphaSet(const BmpDib *dib, const unsigned char *row)
{
    const uint32_t m = dib->mask[3];
    uint32_t seen = 0;
    if (dib->bits == 16) {
	for (int x = 0; x < dib->width; x++) {
	    seen |= BmpNumber16(row + 2 * (size_t) x);
	}
    } else {
	for (int x = 0; x < dib->width; x++) {
	    seen |= BmpNumber32(row + 4 * (size_t) x);
	}
    }
    return (seen & m) != 0;
}

namespace {

/*
 * The state of one run-length decode: the position in the image (the
 * stored row and the column) and what it writes.
 */

struct BmpRunState {
    const BmpDib *dib;		/* The image. */
    const OrvRegion *r;		/* The region kept. */
    unsigned char *out;		/* The region's pixels. */
    int x;			/* Column of the next pixel. */
    int k;			/* Stored row of the next pixel (0 is the
				 * first row stored). */
    uint64_t written;		/* Pixels of the region written. */
};

/*
 * BmpRunRow --
 *	The start of the region's row for stored row k, or null when the row
 *	lies outside the region.
 */

inline unsigned char *
BmpRunRow(BmpRunState *s)
{
    int y = s->dib->topDown ? s->k : s->dib->height - 1 - s->k;
    if (y < s->r->srcY || y >= s->r->srcY + s->r->height) {
	return nullptr;
    }
    return s->out + (size_t) (y - s->r->srcY) * 4 * (size_t) s->r->width;
}

/*
 * BmpRunPixels --
 *	Writes count pixels at the current position and moves past them (the
 *	part beyond the row's end is dropped); the index of pixel i is
 *	index(i).
 */

template <typename Index>
inline void
BmpRunPixels(BmpRunState *s, int count, Index index)
{
    unsigned char *row = BmpRunRow(s);
    const int x0 = s->x;
    long long end = (long long) x0 + count;
    if (end > s->dib->width) {
	end = s->dib->width;
    }
    s->x = (int) end;
    if (row == nullptr) {
	return;
    }
    const int from = x0 > s->r->srcX ? x0 : s->r->srcX;
    const long long to = end < (long long) s->r->srcX + s->r->width ? end
	    : (long long) s->r->srcX + s->r->width;
    for (int x = from; x < to; x++) {
	memcpy(row + 4 * (size_t) (x - s->r->srcX),
		&s->dib->palette[index(x - x0)], 4);
    }
    if (to > from) {
	s->written += (uint64_t) (to - from);
    }
}

/*
 * BmpDecodeRuns --
 *	Decodes 8- or 4-bit run-length coded pixels into the region's
 *	buffer (zeroed by the caller).  Returns with *res filled.
 */

void
BmpDecodeRuns(OrvReader *in, const BmpDib *dib, const OrvRegion *r,
	unsigned char *out, BmpDecoded *res)
{
    BmpRunState s = {dib, r, out, 0, 0, 0};
    const bool four = dib->compression == BMP_RLE4;
    /* The stored row after which the region is complete. */
    const int lastRow = dib->topDown ? r->srcY + r->height - 1
	    : dib->height - 1 - r->srcY;
    bool ended = false;

    while (s.k <= lastRow) {
	int count = in->GetByte();
	int value = in->GetByte();
	if (value < 0) {
	    ended = true;
	    break;
	}
	if (count > 0) {
	    /* A run: count pixels of one index, or of two alternating. */
	    if (four) {
		BmpRunPixels(&s, count, [value](int i) {
		    return (i & 1) ? value & 15 : value >> 4;
		});
	    } else {
		BmpRunPixels(&s, count, [value](int) { return value; });
	    }
	    continue;
	}
	if (value == 0) {		/* End of line. */
	    s.x = 0;
	    s.k++;
	} else if (value == 1) {	/* End of bitmap. */
	    break;
	} else if (value == 2) {	/* Delta: right and up. */
	    int dx = in->GetByte();
	    int dy = in->GetByte();
	    if (dy < 0) {
		ended = true;
		break;
	    }
	    long long x = (long long) s.x + dx;
	    s.x = x > dib->width ? dib->width : (int) x;
	    s.k += dy;
	} else {
	    /* Absolute mode: value indices, padded to a 16-bit boundary. */
	    unsigned char bytes[256];
	    int n = four ? (value + 1) / 2 : value;
	    int padded = (n + 1) & ~1;
	    if (!in->GetBytes(bytes, (size_t) padded)) {
		ended = true;
		break;
	    }
	    if (four) {
		BmpRunPixels(&s, value, [&bytes](int i) {
		    return (i & 1) ? bytes[i / 2] & 15 : bytes[i / 2] >> 4;
		});
	    } else {
		BmpRunPixels(&s, value, [&bytes](int i) { return bytes[i]; });
	    }
	}
    }
    /* Data that ends right after the last row's pixels lacks only its
     * end codes. */
    if (ended && (s.k > lastRow || (s.k == lastRow && s.x >= dib->width))) {
	ended = false;
    }
    res->ended = ended;
    res->rowsDone = s.k;
    res->transparent = s.written < (uint64_t) r->width * (uint64_t) r->height;
    res->alphaSeen = false;
}

} // namespace

size_t
BmpTake(OrvReader *in, unsigned char *dest, size_t count)
{
    size_t done = in->Available() < count ? in->Available() : count;
    memcpy(dest, in->Data(), done);
    in->Consume(done);
    /* Large remainders straight from the stream, the rest through the
     * reader's buffer. */
    while (count - done >= ORV_READ_SIZE) {
	size_t want = count - done > ((size_t) 1 << 30) ? (size_t) 1 << 30
		: count - done;
	int got = OrvBase_ReadBytes(&in->stream, (char *) dest + done,
		(int) want);
	if (got <= 0) {
	    return done;
	}
	done += (size_t) got;
    }
    while (done < count && in->Fill()) {
	size_t n = in->Available() < count - done ? in->Available()
		: count - done;
	memcpy(dest + done, in->Data(), n);
	in->Consume(n);
	done += n;
    }
    return done;
}

int
BmpDecodeToBuffer(Tcl_Interp *interp, OrvReader *in, const BmpDib *dib,
	const OrvRegion *r, unsigned char *out, BmpDecoded *res)
{
    if (dib->compression == BMP_RLE8 || dib->compression == BMP_RLE4) {
	memset(out, 0, (size_t) r->width * 4 * (size_t) r->height);
	BmpDecodeRuns(in, dib, r, out, res);
	return TCL_OK;
    }

    BmpMaskTables tables;
    if (BmpPrepareTables(interp, dib, &tables) != TCL_OK) {
	return TCL_ERROR;
    }
    const bool alpha = BmpHasAlpha(dib);
    const size_t rowBytes = (size_t) dib->rowBytes;
    const int lastRow = alpha ? dib->height - 1 : dib->topDown
	    ? r->srcY + r->height - 1 : dib->height - 1 - r->srcY;
    OrvBuffer copy;
    res->ended = false;
    res->transparent = false;
    res->alphaSeen = false;
    for (int k = 0; k <= lastRow; k++) {
	const int y = dib->topDown ? k : dib->height - 1 - k;
	const bool inRegion = y >= r->srcY && y < r->srcY + r->height;
	if (!inRegion && !alpha) {
	    if (!in->Skip(rowBytes)) {
		res->ended = true;
		res->rowsDone = k;
		return TCL_OK;
	    }
	    continue;
	}
	/* The row in place when the reader holds it whole, else copied. */
	const unsigned char *row;
	if (in->Available() >= rowBytes || (in->Fill()
		&& in->Available() >= rowBytes)) {
	    row = in->Data();
	} else {
	    if (copy.Get() == nullptr && !copy.Allocate(rowBytes, interp)) {
		return TCL_ERROR;
	    }
	    if (BmpTake(in, copy.Get(), rowBytes) < rowBytes) {
		res->ended = true;
		res->rowsDone = k;
		return TCL_OK;
	    }
	    row = copy.Get();
	}
	if (alpha && !res->alphaSeen) {
	    res->alphaSeen = BmpRowAlphaSet(dib, row);
	}
	if (inRegion) {
	    BmpConvertRow(dib, &tables, row, r->srcX, r->width,
		    out + (size_t) (y - r->srcY) * 4 * (size_t) r->width);
	}
	if (row != copy.Get()) {
	    in->Consume(rowBytes);
	}
    }
    res->rowsDone = lastRow + 1;
    res->transparent = res->alphaSeen;
    return TCL_OK;
}
