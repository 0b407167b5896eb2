/*
 * gifRead.cpp --
 *
 *	The photo format "gif", reading side: recognising GIF87a and GIF89a
 *	data, walking the block structure up to the image chosen with
 *	"-index", colour tables and the transparency of graphic control
 *	extensions, and the LZW decoder that turns an image's data into
 *	palette indices, which become pixels a few rows at a time on their
 *	way to the photo.  The writer is in gifWrite.cpp.
 */

#include <stdint.h>
#include <string.h>

#include "gif.h"
#include "orvHandOver.h"

namespace {

enum {
    GIF_TABLE_SIZE = 4096,	/* Entries of the LZW string table, codes
				 * 0 .. 4095. */
    GIF_MAX_CODE_SIZE = 12,	/* Largest initial code size accepted. */
    GIF_COLORS = 256		/* Entries of a colour table. */
};

/* One colour table entry: red, green, blue, alpha. */
typedef unsigned char GifColor[4];

/* Reads count bytes; true only when all of them arrive. */
inline bool
GifRead(GifReadState *st, void *dest, int count)
{
    return st->in.GetBytes(dest, (size_t) count);
}

/* A 64-bit word loaded from memory, taken least significant byte first. */
inline uint64_t
GifLittle64(uint64_t word)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(word);
#else
    return word;
#endif
}

} // namespace

int
GifTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    unsigned char buf[10];
    if (!GifRead(st, buf, 10)
	    || (memcmp(buf, "GIF87a", 6) != 0 && memcmp(buf, "GIF89a", 6) != 0)) {
	return 0;
    }
    *widthPtr = GifLittle16(buf + 6);
    *heightPtr = GifLittle16(buf + 8);
    return 1;
}

namespace {

/*
 * GifReadColorMap --
 *	Reads count entries of red, green and blue into the table, each with
 *	alpha 255.  The entries above count become opaque black, so that an
 *	index beyond the table read has a defined colour.  Returns 1, or 0 on
 *	a short read.
 */

int
GifReadColorMap(GifReadState *st, int count, GifColor *table)
{
    unsigned char rgb[3 * GIF_COLORS];
    if (!GifRead(st, rgb, 3 * count)) {
	return 0;
    }
    for (int i = 0; i < GIF_COLORS; i++) {
	if (i < count) {
	    table[i][0] = rgb[3 * i];
	    table[i][1] = rgb[3 * i + 1];
	    table[i][2] = rgb[3 * i + 2];
	} else {
	    table[i][0] = table[i][1] = table[i][2] = 0;
	}
	table[i][3] = 255;
    }
    return 1;
}

/* --- The LZW decoder ------------------------------------------------ */

/* Start rows and steps of the four passes of an interlaced image. */
const int gifPassStart[4] = {0, 4, 2, 1};
const int gifPassStep[4] = {8, 8, 4, 2};

/*
 * GifDecodeOrder --
 *	The place of row y among the rows of an image of h rows in the order
 *	the data gives them: y itself, or for an interlaced image the rows of
 *	the earlier passes and those of y's pass before it.
 */

int
GifDecodeOrder(int y, int h, int interlace)
{
    if (!interlace) {
	return y;
    }
    int before = 0;
    for (int p = 0; p < 4; p++) {
	const int start = gifPassStart[p], step = gifPassStep[p];
	if (y >= start && (y - start) % step == 0) {
	    return before + (y - start) / step;
	}
	if (h > start) {
	    before += (h - start + step - 1) / step;
	}
    }
    return before;		/* (Not reached: every row has a pass.) */
}

enum {
    GIF_SEED = 256,		/* The output buffer starts with the 256 byte
				 * values, the strings of the first codes;
				 * the image's indices follow. */
    GIF_SLACK = 16,		/* Bytes after the output that copies of 8
				 * bytes at a time may write. */
    GIF_STAGE_PAD = 8,		/* Zero bytes after the staged bytes. */
    GIF_STAGE_SIZE = 2 + 255 + GIF_STAGE_PAD
				/* The bytes of one sub-block behind at most
				 * 2 left over from the one before (fewer
				 * bits than a code of 13), and the pad. */
};

/*
 * One entry of the decoder's string table.  Every string the table holds
 * has been written to the output already (or is among the seed bytes), so
 * an entry is where it lies there; writing a code's string is a copy from
 * the earlier output.
 */
struct GifEntry {
    uint32_t pos;		/* Offset of the string in the output
				 * buffer. */
    uint32_t length;		/* Bytes in the string, 1 .. 4097. */
};

/* Where the decoder's bit reader stands in its stage. */
struct GifBits {
    size_t pos;			/* Next bit to take, from stage[0]. */
    size_t end;			/* 8 x the bytes held in stage. */
    int ended;			/* The terminator, or the end of the data,
				 * was met. */
};

/*
 * The decoder of one image, between two runs (GifLzwRun): the string
 * table, the bits not yet used, and where the codes stand.
 */
struct GifLzw {
    GifEntry entry[GIF_TABLE_SIZE];	/* The string table. */
    unsigned char stage[GIF_STAGE_SIZE];/* Bytes of the current sub-block
					 * (GifNextBlocks). */
    GifBits bits;			/* The bit reader's position. */
    int codeBits;			/* Initial code size less one: the
					 * data's first byte, 0 .. 12. */
    int nextFree;			/* The next entry to make. */
    int codeSize;			/* Bits of the next code. */
    int previous;			/* The last code, or -1 after a
					 * clear. */
    uint32_t previousPos;		/* Where its string was written. */
    uint32_t previousLength;		/* The length of its string. */
    bool done;				/* No more output: end code, a code
					 * the table does not hold, the end
					 * of the data or of the pixels
					 * kept. */
};

/*
 * GifNextBlocks --
 *	Moves the bytes of stage not used up to its front and puts the next
 *	sub-blocks from the reader behind them, until a code of size bits is
 *	held or the data ends (a sub-block cut short is not used).  Returns
 *	the new position; a code is held unless ended is set.
 */

GifBits
GifNextBlocks(OrvReader *in, unsigned char *stage, GifBits b, int size)
{
    while (b.pos + (size_t) size > b.end && !b.ended) {
	size_t from = b.pos >> 3;
	size_t keep = (b.end >> 3) - from;
	memmove(stage, stage + from, keep);
	b.pos &= 7;
	b.end = keep << 3;
	int n = in->GetByte();
	size_t got = n > 0 ? (size_t) n : 0;
	if (n <= 0 || !in->GetBytes(stage + keep, got)) {
	    b.ended = 1;
	    got = 0;
	}
	memset(stage + keep + got, 0, GIF_STAGE_PAD);
	b.end += got << 3;
    }
    return b;
}

/*
 * GifLzwStart --
 *	Readies the decoder for an image's data whose first byte (the
 *	initial code size, at most 12) was codeBits, and writes the seed
 *	bytes at the start of the output buffer.
 */

void
GifLzwStart(GifLzw *z, int codeBits, unsigned char *base)
{
    const int clear = 1 << codeBits;
    for (int i = 0; i < GIF_SEED; i++) {
	base[i] = (unsigned char) i;
    }
    /* Codes above 255 (initial code sizes above 8) name their low byte,
     * as a pixel holds no more. */
    for (int i = 0; i < clear && i < GIF_TABLE_SIZE; i++) {
	z->entry[i].pos = (uint32_t) (i & 0xFF);
	z->entry[i].length = 1;
    }
    z->bits = GifBits{0, 0, 0};
    z->codeBits = codeBits;
    z->nextFree = clear + 2;
    z->codeSize = codeBits + 1;
    z->previous = -1;
    z->previousPos = 0;
    z->previousLength = 0;
    z->done = false;
}

/* Copies 8 bytes, all read before any is written. */
inline void
GifCopy8(unsigned char *dest, const unsigned char *src)
{
    uint64_t v;
    memcpy(&v, src, 8);
    memcpy(dest, &v, 8);
}

/*
 * GifLzwRun --
 *	The decoder proper.  Reads codes and writes their strings to the
 *	output buffer from offset pos on, until the output reaches stop, the
 *	end of the pixels kept (offset end, which a string is cut at) or the
 *	data ends (end code, a code the table does not hold, no more
 *	sub-blocks); in the last three cases it sets z->done.  Returns the
 *	offset reached: every byte before it is final.  May write up to
 *	GIF_SLACK - 1 bytes beyond it (and beyond end).
 *
 *	The codes are read least significant bit first from one sub-block
 *	at a time, taken from the reader's bytes into a stage behind the one
 *	or two bytes of the last sub-block not yet used up (GifNextBlocks),
 *	so that a code is one unaligned load however the sub-blocks cut the
 *	codes.  Bits left over at the end that do not make a whole code are
 *	not a code.
 */

size_t
GifLzwRun(OrvReader *in, GifLzw *z, unsigned char *base, size_t pos,
	size_t stop, size_t end)
{
    const int clear = 1 << z->codeBits;
    const int endCode = clear + 1;
    /* The decoder's state in locals whose address is never taken, so
     * that they stay in registers. */
    int nextFree = z->nextFree;
    int codeSize = z->codeSize;
    unsigned int mask = (1u << codeSize) - 1;	/* codeSize 1 bits */
    /* The largest code that the table holds or is about to. */
    int limit = nextFree < GIF_TABLE_SIZE ? nextFree : GIF_TABLE_SIZE - 1;
    int previous = z->previous;
    uint32_t previousPos = z->previousPos;
    uint32_t previousLength = z->previousLength;
    size_t bitPos = z->bits.pos;
    size_t bitEnd = z->bits.end;
    const unsigned char *stage = z->stage;
    bool done = false;

    while (pos < stop) {
	/* The next code of codeSize bits. */
	if (bitPos + (size_t) codeSize > bitEnd) {
	    z->bits.pos = bitPos;
	    z->bits.end = bitEnd;
	    z->bits = GifNextBlocks(in, z->stage, z->bits, codeSize);
	    bitPos = z->bits.pos;
	    bitEnd = z->bits.end;
	    if (bitPos + (size_t) codeSize > bitEnd) {
		done = true;
		break;
	    }
	}
	uint64_t word;
	memcpy(&word, stage + (bitPos >> 3), 8);
	const int code = (int) ((GifLittle64(word) >> (bitPos & 7)) & mask);
	bitPos += (size_t) codeSize;
	if ((unsigned int) (code - clear) <= 1u) {
	    if (code == endCode) {
		done = true;
		break;
	    }
	    codeSize = z->codeBits + 1;
	    mask = (1u << codeSize) - 1;
	    nextFree = clear + 2;
	    limit = nextFree < GIF_TABLE_SIZE ? nextFree : GIF_TABLE_SIZE - 1;
	    previous = -1;
	    continue;
	}
	/*
	 * A code not yet in the table, or one beyond the table (initial
	 * code size 12), ends the data.
	 */
	if (code > limit) {
	    done = true;
	    break;
	}
	bool fresh = false;	/* The code is the entry being made. */
	if (previous == -1) {
	    /*
	     * The first code after a clear must be a single byte: a longer
	     * one would enter the table as its own prefix.
	     */
	    if (code > clear) {
		done = true;
		break;
	    }
	} else if (nextFree < GIF_TABLE_SIZE) {
	    /*
	     * The new entry: the previous string and the first byte of this
	     * one, which follows it in the output.
	     */
	    fresh = code == nextFree;
	    z->entry[nextFree].pos = previousPos;
	    z->entry[nextFree].length = previousLength + 1;
	    nextFree++;
	    limit = nextFree < GIF_TABLE_SIZE ? nextFree : GIF_TABLE_SIZE - 1;
	    if (nextFree >= (1 << codeSize) && nextFree < GIF_TABLE_SIZE) {
		codeSize++;
		mask = (1u << codeSize) - 1;
	    }
	}

	/* The string, 8 bytes at a time (bytes beyond it are written over
	 * by the strings that follow), cut at the end of the pixels. */
	const GifEntry e = z->entry[code];
	unsigned char *dest = base + pos;
	const unsigned char *src = base + e.pos;
	size_t n = e.length;
	const bool last = n >= end - pos;
	if (last) {
	    n = end - pos;
	}
	GifCopy8(dest, src);
	for (size_t k = 8; k < n; k += 8) {
	    GifCopy8(dest + k, src + k);
	}
	if (fresh && n == e.length) {
	    /* Its last byte is its own first, which the copy read before
	     * writing it. */
	    dest[n - 1] = dest[0];
	}
	previous = code;
	previousPos = (uint32_t) pos;
	previousLength = e.length;
	pos += n;
	if (last) {
	    done = true;
	    break;
	}
    }

    z->bits.pos = bitPos;
    z->bits.end = bitEnd;
    z->nextFree = nextFree;
    z->codeSize = codeSize;
    z->previous = previous;
    z->previousPos = previousPos;
    z->previousLength = previousLength;
    z->done = done;
    return pos;
}

/*
 * GifReadCodeSize --
 *	Reads the first byte of an image's data, the initial code size.
 *	Returns it (0 .. 12), or -1 with a message when it is missing or
 *	above 12.
 */

int
GifReadCodeSize(Tcl_Interp *interp, GifReadState *st)
{
    unsigned char codeBits;
    if (!GifRead(st, &codeBits, 1)) {
	OrvFail(interp, ORV_ERR_TRUNCATED, "error reading GIF image: ",
		Tcl_PosixError(interp));
	return -1;
    }
    if (codeBits > GIF_MAX_CODE_SIZE) {
	OrvFail(interp, ORV_ERR_MALFORMED,
		"error reading GIF image: malformed image");
	return -1;
    }
    return codeBits;
}

/*
 * GifDecodeImage --
 *	Decodes the chosen image, w x h pixels (rows in four passes when
 *	interlace is set), whose data follows in st after its code size
 *	byte codeBits, and hands the part the region shows (the region cut
 *	to the image, starting at column sx and row sy of it) to the photo.
 *	Pixels take the colours of table, whose transparent entry, when
 *	there is one, is (0, 0, 0, 0); pixels that the data never reaches
 *	are transparent then, else opaque black.  Returns TCL_OK or
 *	TCL_ERROR with a message.
 *
 *	The decoder writes palette indices, a byte per pixel, into one
 *	buffer in the order the data gives the rows, and only down to the
 *	last row the region needs (an image may be far larger than the
 *	screen that shows it); a few rows at a time they are turned into
 *	pixels in the hand-over's buffer and go to the photo.  An image
 *	whose rows come in order is decoded just ahead of that, so that its
 *	indices are still in the cache.
 */

int
GifDecodeImage(Tcl_Interp *interp, GifReadState *st, Tk_PhotoHandle photo,
	const OrvRegion *r, int w, int h, int sx, int sy, int interlace,
	int codeBits, GifColor *table, bool transparent)
{
    int lastRow = sy + r->height - 1;
    if (interlace) {
	lastRow = 0;
	for (int y = sy; y < sy + r->height; y++) {
	    int at = GifDecodeOrder(y, h, interlace);
	    if (at > lastRow) {
		lastRow = at;
	    }
	}
    }
    int pitch;
    size_t total;
    if (!OrvImageBytes(w, lastRow + 1, 1, &pitch, &total)) {
	return OrvNoMemory(interp);
    }
    /* The decoder, too large for the C stack of every caller. */
    OrvBuffer decoder, indices;
    if (!decoder.Allocate(sizeof(GifLzw), interp)
	    || !indices.Allocate(GIF_SEED + total + GIF_SLACK, interp)) {
	return TCL_ERROR;
    }
    GifLzw *z = (GifLzw *) decoder.Get();
    unsigned char *base = indices.Get();
    indices.AdviseLarge(GIF_SEED + total);
    GifLzwStart(z, codeBits, base);
    const size_t end = GIF_SEED + total;
    size_t pos = GIF_SEED;

    uint32_t colors[GIF_COLORS];
    memcpy(colors, table, sizeof(colors));
    static const unsigned char opaqueBlack[4] = {0, 0, 0, 255};
    uint32_t fill = 0;
    if (!transparent) {
	memcpy(&fill, opaqueBlack, 4);
    }

    OrvPhotoRows out;
    if (out.Start(interp, photo, r, 4, 4 * r->width, 0,
	    transparent ? ORV_ROWS_ALPHA : ORV_ROWS_OPAQUE, transparent
	    ? TK_PHOTO_COMPOSITE_OVERLAY : TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
	return TCL_ERROR;
    }
    if (interlace) {
	pos = GifLzwRun(&st->in, z, base, pos, end, end);
    }
    const size_t width = (size_t) r->width;
    for (int row = 0; row < r->height; ) {
	int n = r->height - row < out.Capacity()
		? r->height - row : out.Capacity();
	if (!interlace && !z->done) {
	    size_t stop = GIF_SEED + (size_t) (sy + row + n) * (size_t) w;
	    if (pos < stop) {
		pos = GifLzwRun(&st->in, z, base, pos, stop, end);
	    }
	}
	for (int i = 0; i < n; i++) {
	    size_t at = GIF_SEED + (size_t) GifDecodeOrder(sy + row + i, h,
		    interlace) * (size_t) w + (size_t) sx;
	    size_t have = pos > at ? pos - at : 0;
	    if (have > width) {
		have = width;
	    }
	    unsigned char *o = out.Row(i);
	    OrvExpandIndices(base + at, have, colors, o);
	    for (size_t j = have; j < width; j++) {
		memcpy(o + 4 * j, &fill, 4);
	    }
	}
	if (out.Put(row, n) != TCL_OK) {
	    return TCL_ERROR;
	}
	row += n;
    }
    return TCL_OK;
}

/* --- The reader ----------------------------------------------------- */

/*
 * GifParseOptions --
 *	Reads the image index from the format list: {gif}, {gif N} or
 *	{gif -index N} (any prefix of -index from -i on).  Returns TCL_OK
 *	with *indexPtr set (0 by default), or TCL_ERROR with a message.
 */

int
GifParseOptions(Tcl_Interp *interp, Tcl_Obj *format, int *indexPtr)
{
    int count;
    Tcl_Obj **elements;
    *indexPtr = 0;
    if (OrvBase_ListElements(interp, format, &count, &elements) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count <= 1) {
	return TCL_OK;
    }
    bool bad = count > 3;
    if (count == 3) {
	int length;
	const char *word = OrvBase_GetString(elements[1], &length);
	bad = length < 2 || length > 6 || strncmp(word, "-index", length) != 0;
    }
    if (bad) {
	return OrvFail(interp, ORV_ERR_OPTION, "invalid format: \"",
		OrvBase_GetString(format, nullptr), "\"");
    }
    return Tcl_GetIntFromObj(interp, elements[count - 1], indexPtr);
}

} // namespace

bool
GifSkipSubBlocks(OrvReader *in)
{
    for (;;) {
	int count = in->GetByte();
	if (count <= 0) {
	    return count == 0;
	}
	if (!in->Skip((size_t) count)) {
	    return false;
	}
    }
}

/*
 * GifTraits::Read --
 *	(gif.h)  The photo grows to the region's part of the screen; the
 *	read state's data is consumed.
 */

int
GifTraits::Read(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    GifColor table[GIF_COLORS];	/* Colours of the image being read. */
    GifColor scratch[GIF_COLORS];	/* Local tables of skipped images. */
    unsigned char buf[9];
    int index, W, H;

    if (GifParseOptions(interp, format, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    /* The screen descriptor: the header (signature and screen size) and
     * its last 3 bytes (flags, background, aspect ratio). */
    if (!Header(st, nullptr, &W, &H, nullptr) || !GifRead(st, buf, 3)) {
	return OrvFail(interp, ORV_ERR_HEADER,
		"couldn't read GIF header from file \"", name, "\"");
    }
    if (W <= 0 || H <= 0) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "GIF image file \"", name,
		"\" has dimension(s) <= 0");
    }

    /* Without any table every index is opaque black. */
    memset(table, 0, sizeof(table));
    for (int i = 0; i < GIF_COLORS; i++) {
	table[i][3] = 255;
    }
    if ((buf[0] & 0x80) && !GifReadColorMap(st, 2 << (buf[0] & 7), table)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading color map");
    }

    int status = OrvClipRegion(interp, photo, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    int transparent = -1;
    for (;;) {
	int c = st->in.GetByte();
	if (c < 0) {
	    return OrvFail(interp, ORV_ERR_TRUNCATED,
		    "premature end of image data");
	}
	if (c == ';') {
	    return OrvFail(interp, ORV_ERR_NOIMAGE,
		    "no image data for this index");
	}
	if (c == '!') {
	    c = st->in.GetByte();
	    if (c < 0) {
		return OrvFail(interp, ORV_ERR_TRUNCATED,
			"error reading extension function code in GIF image");
	    }
	    if (c == 0xF9) {
		/*
		 * The graphic control block: flags and transparent index in
		 * its bytes 0 and 3.  A shorter first sub-block sets no
		 * transparency, and an empty one is the terminator itself.
		 */
		int n = st->in.GetByte();
		unsigned char control[4];
		if (n <= 0) {
		    continue;
		}
		if (n >= 4) {
		    if (!GifRead(st, control, 4)) {
			continue;
		    }
		    if (control[0] & 1) {
			transparent = control[3];
		    }
		    n -= 4;
		}
		if (!st->in.Skip((size_t) n)) {
		    continue;
		}
	    }
	    if (!GifSkipSubBlocks(&st->in)) {
		return OrvFail(interp, ORV_ERR_TRUNCATED,
			"error reading extension in GIF image");
	    }
	    continue;
	}
	if (c != ',') {
	    continue;
	}

	if (!GifRead(st, buf, 9)) {
	    return OrvFail(interp, ORV_ERR_TRUNCATED,
		    "couldn't read left/top/width/height in GIF image");
	}
	/* Every image decoded, shown or skipped, is held to the limit. */
	if (OrvCheckLimit(interp, GifLittle16(buf + 4), GifLittle16(buf + 6))
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	const int flags = buf[8];
	const int tableSize = 2 << (flags & 7);
	if (index == 0) {
	    break;
	}
	/* Skip this image; a negative index never reaches 0. */
	if (index > 0) {
	    index--;
	}
	if ((flags & 0x80) && !GifReadColorMap(st, tableSize, scratch)) {
	    return OrvFail(interp, ORV_ERR_TRUNCATED,
		    "error reading color map");
	}
	/* Its data: the code size, then sub-blocks up to the terminator,
	 * stepped over (a short read shows at the next introducer). */
	if (GifReadCodeSize(interp, st) < 0) {
	    return TCL_ERROR;
	}
	GifSkipSubBlocks(&st->in);
	transparent = -1;
    }

    /* The chosen image. */
    const int left = GifLittle16(buf), top = GifLittle16(buf + 2);
    const int w = GifLittle16(buf + 4), h = GifLittle16(buf + 6);
    const int flags = buf[8];
    if ((flags & 0x80) && !GifReadColorMap(st, 2 << (flags & 7), table)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading color map");
    }
    int sx = r->srcX - left, sy = r->srcY - top;
    if (sx < 0) {
	r->destX -= sx;
	r->width += sx;
	sx = 0;
    }
    if (sy < 0) {
	r->destY -= sy;
	r->height += sy;
	sy = 0;
    }
    if (r->width > w - sx) {
	r->width = w - sx;
    }
    if (r->height > h - sy) {
	r->height = h - sy;
    }
    if (r->width <= 0 || r->height <= 0) {
	return TCL_OK;
    }

    int codeBits = GifReadCodeSize(interp, st);
    if (codeBits < 0) {
	return TCL_ERROR;
    }
    if (transparent != -1) {
	memset(table[transparent], 0, 4);
    }
    return GifDecodeImage(interp, st, photo, r, w, h, sx, sy,
	    (flags & 0x40) != 0, codeBits, table, transparent != -1);
}
