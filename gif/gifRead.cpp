/*
 * gifRead.cpp --
 *
 *	The photo format "gif", reading side: recognising GIF87a and GIF89a
 *	data, walking the block structure up to the image chosen with
 *	"-index", colour tables and the transparency of graphic control
 *	extensions, and the LZW decoder that turns an image's data into RGBA
 *	pixels.  The writer is in gifWrite.cpp.
 */

#include <stdint.h>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <string.h>

#include "gif.h"

namespace {

enum {
    GIF_TABLE_SIZE = 4096,	/* Entries of the LZW string table, codes
				 * 0 .. 4095. */
    GIF_STACK_SIZE = 4100,	/* Pending output bytes: a string is at most
				 * 4097 bytes long. */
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
GifReadHeader(GifReadState *st, int *widthPtr, int *heightPtr)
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
 * Where the decoder writes: the current row and the room left in it, the
 * pass of an interlaced image, and the image's shape.  Pixels are 4 bytes.
 */
struct GifCursor {
    uint32_t *buffer;		/* The image's pixels, or null when the
				 * pixels are discarded. */
    int width, height;		/* Size of the image in pixels. */
    int interlace;		/* Rows go in four passes. */
    int row;			/* Row being written. */
    int pass;			/* Pass of an interlaced image, 0..3. */
    int room;			/* Pixels left in that row. */
    uint32_t *out;		/* The next pixel, or null when the pixels
				 * are discarded. */
    int keepRows;		/* Rows 0 .. keepRows - 1 are kept in
				 * buffer; the others go to sink. */
    uint32_t *sink;		/* One row that takes the pixels of rows
				 * not kept (null when all are kept). */
};

/*
 * GifNextRow --
 *	Moves the cursor to the start of the next row in output order.
 *	Returns false when the image is complete.
 */

inline bool
GifNextRow(GifCursor *cur)
{
    if (!cur->interlace) {
	if (++cur->row >= cur->height) {
	    return false;
	}
    } else {
	cur->row += gifPassStep[cur->pass];
	while (cur->row >= cur->height) {
	    if (++cur->pass > 3) {
		return false;
	    }
	    cur->row = gifPassStart[cur->pass];
	}
    }
    cur->room = cur->width;
    if (cur->buffer != nullptr) {
	cur->out = cur->row < cur->keepRows
		? cur->buffer + (size_t) cur->row * cur->width : cur->sink;
    }
    return true;
}

/* Fills count pixels with one value. */
inline void
GifFill(uint32_t *at, size_t count, uint32_t value)
{
    for (size_t i = 0; i < count; i++) {
	at[i] = value;
    }
}

/*
 * GifClearRest --
 *	Sets every kept pixel that the decoder has not reached to the fill
 *	value, so that data ending early leaves no undefined memory in the
 *	image.
 */

void
GifClearRest(GifCursor *cur, uint32_t fill)
{
    if (cur->buffer == nullptr || cur->row >= cur->height) {
	return;
    }
    const size_t w = (size_t) cur->width;
    if (!cur->interlace) {
	if (cur->row < cur->keepRows) {
	    GifFill(cur->out, cur->buffer + cur->keepRows * w - cur->out,
		    fill);
	}
	return;
    }
    if (cur->row < cur->keepRows) {
	GifFill(cur->out, (size_t) cur->room, fill);
    }
    while (GifNextRow(cur)) {
	if (cur->row < cur->keepRows) {
	    GifFill(cur->buffer + cur->row * w, w, fill);
	}
    }
}

/*
 * One entry of the decoder's string table: what writing a string needs,
 * packed into 8 bytes so that the table stays in the first-level cache.
 */
struct GifEntry {
    uint32_t head;		/* First 4 bytes of the string (fewer when
				 * shorter), the first in the low byte. */
    uint16_t length;		/* Bytes in the string, 1..4097. */
    uint16_t prefix;		/* The string without its last byte. */
};

/* The string table of the decoder, codes 0 .. 4095. */
struct GifStringTable {
    GifEntry entry[GIF_TABLE_SIZE];	/* The strings. */
    unsigned char suffix[GIF_TABLE_SIZE];/* Each string's last byte. */
    unsigned char stack[GIF_STACK_SIZE];/* A long string, reversed. */
};

/*
 * GifPutString --
 *	Writes the string of code at the cursor through the colour table
 *	(or only counts its pixels when the cursor has no buffer), moving on
 *	to the next row where one ends.  Returns false once the image is
 *	complete; bytes left over are dropped.
 */

inline bool
GifPutString(GifCursor *cur, GifStringTable *t, int code,
	const uint32_t *colors)
{
    const GifEntry e = t->entry[code];
    int length = e.length;
    int room = cur->room;
    uint32_t *out = cur->out;
    if (out == nullptr) {
	while (length >= room) {
	    length -= room;
	    if (!GifNextRow(cur)) {
		return false;
	    }
	    room = cur->room;
	}
	cur->room = room - length;
	return true;
    }
    const uint32_t head = e.head;
    if (length <= 4 && room >= 4) {
	/* Pixels beyond the string are written over later. */
	out[0] = colors[head & 0xFF];
	out[1] = colors[(head >> 8) & 0xFF];
	out[2] = colors[(head >> 16) & 0xFF];
	out[3] = colors[head >> 24];
    } else if (length <= room) {
	for (int i = length - 1; i >= 4; i--) {
	    out[i] = colors[t->suffix[code]];
	    code = t->entry[code].prefix;
	}
	int n = length < 4 ? length : 4;
	for (int i = 0; i < n; i++) {
	    out[i] = colors[(head >> (8 * i)) & 0xFF];
	}
    } else {
	/* The string runs into the next row: lay it out first. */
	unsigned char *sp = t->stack;
	for (int i = 0; i < length; i++) {
	    *sp++ = t->suffix[code];
	    code = t->entry[code].prefix;
	}
	while (length > 0) {
	    int n = cur->room < length ? cur->room : length;
	    out = cur->out;
	    for (int i = 0; i < n; i++) {
		out[i] = colors[*--sp];
	    }
	    length -= n;
	    cur->out += n;
	    cur->room -= n;
	    if (cur->room == 0 && !GifNextRow(cur)) {
		return false;
	    }
	}
	return true;
    }
    cur->out = out + length;
    cur->room = room - length;
    if (cur->room == 0) {
	return GifNextRow(cur);
    }
    return true;
}

enum {
    GIF_STAGE_PAD = 8,		/* Zero bytes after the staged bytes. */
    GIF_STAGE_SIZE = 2 + 255 + GIF_STAGE_PAD
				/* The bytes of one sub-block behind at most
				 * 2 left over from the one before (fewer
				 * bits than a code of 13), and the pad. */
};

/* Where the decoder's bit reader stands in its stage. */
struct GifBits {
    size_t pos;			/* Next bit to take, from stage[0]. */
    size_t end;			/* 8 x the bytes held in stage. */
    int ended;			/* The terminator, or the end of the data,
				 * was met. */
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
 * GifDecodeLoop --
 *	The decoder proper.  Reads codes while pixels remain and writes each
 *	code's string at the cursor.  Returns when the image is complete or
 *	the data ends (end code, a code the table does not hold, or no more
 *	sub-blocks), leaving the cursor where the next pixel would go.
 *	Reads the sub-blocks of the image's data, at most up to their
 *	terminator, whole; *endedPtr tells whether that was reached.
 *
 *	The codes are read least significant bit first from one sub-block
 *	at a time, taken from the reader's bytes into a stage behind the one
 *	or two bytes of the last sub-block not yet used up (GifNextBlocks),
 *	so that a code is one unaligned load however the sub-blocks cut the
 *	codes.  Bits left over at the end that do not make a whole code are
 *	not a code.
 */

void
GifDecodeLoop(OrvReader *in, GifStringTable *t, GifCursor *cur, int codeBits,
	const uint32_t *colors, int *endedPtr)
{
    const int clear = 1 << codeBits;
    const int end = clear + 1;
    int nextFree = clear + 2;
    int codeSize = codeBits + 1;
    unsigned int mask = (1u << codeSize) - 1;	/* codeSize 1 bits */
    /* The largest code that the table holds or is about to. */
    int limit = nextFree < GIF_TABLE_SIZE ? nextFree : GIF_TABLE_SIZE - 1;
    int previous = -1;

    /* The bit reader's position; in locals whose address is never
     * taken, so that they stay in registers. */
    unsigned char stage[GIF_STAGE_SIZE];
    GifBits bits = {0, 0, 0};
    size_t bitPos = 0;
    size_t bitEnd = 0;

    for (int i = 0; i < clear && i < GIF_TABLE_SIZE; i++) {
	t->entry[i].head = (unsigned char) i;
	t->entry[i].length = 1;
	t->entry[i].prefix = 0;
	t->suffix[i] = (unsigned char) i;
    }

    for (;;) {
	/* The next code of codeSize bits. */
	if (bitPos + (size_t) codeSize > bitEnd) {
	    bits.pos = bitPos;
	    bits.end = bitEnd;
	    bits = GifNextBlocks(in, stage, bits, codeSize);
	    bitPos = bits.pos;
	    bitEnd = bits.end;
	    if (bitPos + (size_t) codeSize > bitEnd) {
		break;
	    }
	}
	uint64_t word;
	memcpy(&word, stage + (bitPos >> 3), 8);
	const int code = (int) ((GifLittle64(word) >> (bitPos & 7)) & mask);
	bitPos += (size_t) codeSize;
	if ((unsigned int) (code - clear) <= 1u) {
	    if (code == end) {
		break;
	    }
	    codeSize = codeBits + 1;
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
	    break;
	}
	if (previous == -1) {
	    /*
	     * The first code after a clear must be a single byte: a longer
	     * one would enter the table as its own prefix.
	     */
	    if (code > clear) {
		break;
	    }
	} else if (nextFree < GIF_TABLE_SIZE) {
	    /*
	     * The new entry: the previous string and the first byte of this
	     * one, which is the previous string's own first byte when the
	     * code is the entry being made.
	     */
	    const int first = (int) (t->entry[code == nextFree ? previous
		    : code].head & 0xFF);
	    const GifEntry p = t->entry[previous];
	    GifEntry *e = &t->entry[nextFree];
	    /* (A first byte shifted past the 4 bytes of head drops out.) */
	    e->head = p.head | (uint32_t) ((uint64_t) first
		    << (8 * (p.length < 4 ? p.length : 4)));
	    e->length = (uint16_t) (p.length + 1);
	    e->prefix = (uint16_t) previous;
	    t->suffix[nextFree] = (unsigned char) first;
	    nextFree++;
	    limit = nextFree < GIF_TABLE_SIZE ? nextFree : GIF_TABLE_SIZE - 1;
	    if (nextFree >= (1 << codeSize) && nextFree < GIF_TABLE_SIZE) {
		codeSize++;
		mask = (1u << codeSize) - 1;
	    }
	}
	previous = code;
	if (!GifPutString(cur, t, code, colors)) {
	    break;
	}
    }
    *endedPtr = bits.ended;
}


/*
 * GifDecodeImage --
 *	Decodes one image's LZW data into buffer: the first keepRows rows
 *	of the w x h pixels of 4 bytes (red, green, blue, alpha), rows in
 *	sequence, placed in interlaced order when interlace is set; the
 *	pixels of later rows are dropped.  A null buffer reads past the data and
 *	discards the pixels.  Pixels that the data does not reach get the
 *	fill value.  Sets the transparent entry of the table (unless it is
 *	-1) to (0, 0, 0, 0).  Reads the image's data sub-blocks, at most up
 *	to their terminator; *endedPtr tells whether that was reached (when
 *	not, the data is left at the start of a sub-block).  Returns TCL_OK,
 *	or TCL_ERROR when the code size byte is missing or above 12.
 */

int
GifDecodeImage(Tcl_Interp *interp, uint32_t *buffer, int keepRows,
	GifReadState *st, int w, int h, GifColor *table, int interlace,
	int transparent, uint32_t fill, int *endedPtr)
{
    unsigned char codeBits;
    *endedPtr = 0;
    if (!GifRead(st, &codeBits, 1)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading GIF image: ",
		Tcl_PosixError(interp));
    }
    if (codeBits > GIF_MAX_CODE_SIZE) {
	return OrvFail(interp, ORV_ERR_MALFORMED,
		"error reading GIF image: malformed image");
    }
    if (transparent != -1) {
	memset(table[transparent], 0, 4);
    }
    if (w <= 0 || h <= 0) {
	return TCL_OK;
    }

    /* The string table, too large for the C stack of every caller. */
    OrvBuffer mem;
    if (!mem.Allocate(sizeof(GifStringTable), interp)) {
	return TCL_ERROR;
    }
    GifStringTable *t = (GifStringTable *) mem.Get();

    OrvBuffer sinkRow;
    uint32_t *sink = nullptr;
    if (buffer != nullptr && keepRows < h) {
	if (!sinkRow.Allocate((size_t) w * 4, interp)) {
	    return TCL_ERROR;
	}
	sink = (uint32_t *) sinkRow.Get();
    }
    uint32_t colors[GIF_COLORS];
    memcpy(colors, table, sizeof(colors));
    GifCursor cur = {buffer, w, h, interlace, 0, 0, w,
	keepRows > 0 ? buffer : sink, keepRows, sink};
    GifDecodeLoop(&st->in, t, &cur, codeBits, colors, endedPtr);
    GifClearRest(&cur, fill);
    return TCL_OK;
}

/*
 * GifAdviseLarge --
 *	Asks the system to back a large buffer with huge pages where it can:
 *	a large image otherwise spends much of its decoding time in faults
 *	on its first touch of every small page.  Only a hint; nothing
 *	changes where it is not offered.
 */

void
GifAdviseLarge(void *mem, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = (uintptr_t) 2 << 20;
    uintptr_t from = ((uintptr_t) mem + huge - 1) & ~(huge - 1);
    uintptr_t to = ((uintptr_t) mem + size) & ~(huge - 1);
    if (to > from) {
	madvise((void *) from, to - from, MADV_HUGEPAGE);
    }
#else
    (void) mem;
    (void) size;
#endif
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
 * GifReadImageData --
 *	(gif.h)  The photo grows to the region's part of the screen; the
 *	read state's data is consumed.
 */

int
GifReadImageData(Tcl_Interp *interp, GifReadState *st, const char *name,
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
    if (!GifReadHeader(st, &W, &H) || !GifRead(st, buf, 3)) {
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
	int ended;
	if (GifDecodeImage(interp, nullptr, 0, st, GifLittle16(buf + 4),
		GifLittle16(buf + 6), table, 0, -1, 0, &ended) != TCL_OK) {
	    return TCL_ERROR;
	}
	/*
	 * Step over the rest of the image's data, so that none of it is
	 * taken for a block introducer.  A short read shows at the next
	 * introducer.
	 */
	if (!ended) {
	    GifSkipSubBlocks(&st->in);
	}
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

    /*
     * Pixels are decoded as 4 bytes even without transparency (alpha 255
     * then): that is the layout Tk copies fastest.  The replace rule then
     * gives the same photo as 3-byte pixels would.
     */
    /* Only the rows down to the region's last are kept: an image may be
     * far larger than the screen that shows it. */
    int keepRows = sy + r->height;
    int pitch;
    size_t total;
    OrvBuffer pixels;
    if (!OrvImageBytes(w, keepRows, 4, &pitch, &total)) {
	return OrvNoMemory(interp);
    }
    if (!pixels.Allocate(total, interp)) {
	return TCL_ERROR;
    }
    GifAdviseLarge(pixels.Get(), total);
    /* Pixels the data never reaches: transparent, or opaque black. */
    static const unsigned char opaqueBlack[4] = {0, 0, 0, 255};
    uint32_t fill = 0;
    if (transparent == -1) {
	memcpy(&fill, opaqueBlack, 4);
    }
    int ended;
    if (GifDecodeImage(interp, (uint32_t *) pixels.Get(), keepRows, st, w, h,
	    table, (flags & 0x40) != 0, transparent, fill, &ended) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, pixels.Get() + (size_t) sy * pitch + (size_t) sx * 4,
	    r->width, r->height, 4);
    block.pitch = pitch;
    return OrvBase_PutPhotoBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, r->height, transparent != -1
	    ? TK_PHOTO_COMPOSITE_OVERLAY : TK_PHOTO_COMPOSITE_SET);
}
