/*
 * gifWrite.cpp --
 *
 *	The photo format "gif", writing side: a photo block written as a
 *	single-image GIF with a global colour table of the colours it uses,
 *	a transparent entry 0 when the block has alpha, and image data from
 *	a hashing LZW compressor in the manner of the Unix compress program.
 *	The output is fully determined by the block and the options: the same
 *	pixels always give the same bytes.
 *
 *	With "-colors N" the colours are first reduced to at most N table
 *	entries (gifQuantize.cpp), optionally with error diffusion
 *	("-dither 1"); without it the table holds the block's own colours.
 */

#include <string.h>

#include "gif.h"
#include "gifQuantize.h"

namespace {

enum {
    GIF_HASH_SIZE = 5003,	/* Slots of the compressor's string table
				 * (a prime about 80% larger than 4096). */
    GIF_MAX_CODES = 4096,	/* Codes 0 .. 4095 of 12 bits at most. */
    GIF_PACKET_MAX = 254,	/* Bytes per data sub-block written. */
    GIF_COLOR_HASH = 1024	/* Slots of the colour index (>= 4 x 256,
				 * a power of two). */
};

/*
 * The walker over the block together with the colour table being built.
 * Colours are found through a small open-addressing index from RGB to
 * entry, which gives the same entry as a search of the table from its
 * search start: colours in use are unique there.
 */
struct GifPixelSource {
    int columnsLeft;		/* Pixels left in the current row. */
    int rowsLeft;		/* Rows not yet finished. */
    int width;			/* Block width. */
    const unsigned char *position;
				/* Red byte of the next pixel. */
    int pixelSize;		/* Bytes from one pixel to the next. */
    int pitch;			/* Bytes from one row to the next. */
    int greenOffset;		/* Green byte relative to red. */
    int blueOffset;		/* Blue byte relative to red. */
    int alphaOffset;		/* Alpha byte relative to red, or 0 when
				 * the block has no alpha. */
    int searchStart;		/* First entry holding an opaque colour:
				 * 1 with alpha, else 0. */
    int lastEntry;		/* Highest colour table entry in use. */
    unsigned char table[256][3];/* Red, green, blue of each entry; unused
				 * entries white. */
    unsigned int hashKey[GIF_COLOR_HASH];
				/* RGB | 0x1000000 of a colour, 0 for an
				 * empty slot. */
    unsigned char hashEntry[GIF_COLOR_HASH];
				/* Table entry of the colour in that slot. */
    unsigned int lastKey;	/* Key of the colour looked up last... */
    int lastFound;		/* ...and its entry. */

    inline int Next();		/* See GifNextPixel. */
};

/* The key of a colour in the colour index: never 0. */
inline unsigned int
GifColorKey(const unsigned char *p, const GifPixelSource *src)
{
    return 0x1000000u | ((unsigned int) p[0] << 16)
	    | ((unsigned int) p[src->greenOffset] << 8) | p[src->blueOffset];
}

/*
 * GifFindColor --
 *	Looks a colour key up.  Returns its entry, or -1 with *slotPtr set to
 *	the empty slot where it would go.
 */

inline int
GifFindColor(GifPixelSource *src, unsigned int key, int *slotPtr)
{
    if (key == src->lastKey) {
	return src->lastFound;
    }
    unsigned int i = (key * 2654435761u) >> 22;	/* 10 bits */
    while (src->hashKey[i] != 0) {
	if (src->hashKey[i] == key) {
	    src->lastKey = key;
	    src->lastFound = src->hashEntry[i];
	    return src->lastFound;
	}
	i = (i + 1) & (GIF_COLOR_HASH - 1);
    }
    *slotPtr = (int) i;
    return -1;
}

/*
 * GifNextPixel --
 *	Returns the colour table entry of the next pixel (0 for a transparent
 *	one), or -1 when all pixels were delivered, and steps on.
 */

inline int
GifNextPixel(GifPixelSource *src)
{
    if (src->rowsLeft <= 0 || src->width <= 0) {
	return -1;
    }
    const unsigned char *p = src->position;
    int entry;
    if (src->alphaOffset != 0 && p[src->alphaOffset] == 0) {
	entry = 0;
    } else {
	int slot = 0;
	entry = GifFindColor(src, GifColorKey(p, src), &slot);
	if (entry < 0) {
	    entry = 1;	/* Not reached: every colour was entered. */
	}
    }
    src->position += src->pixelSize;
    if (--src->columnsLeft == 0) {
	src->columnsLeft = src->width;
	src->rowsLeft--;
	src->position += src->pitch - src->width * src->pixelSize;
    }
    return entry;
}

inline int
GifPixelSource::Next()
{
    return GifNextPixel(this);
}

/*
 * The entries of a block whose colours were reduced, handed out row by
 * row as the quantizer maps them.
 */
struct GifIndexSource {
    GifQuantizer *quantizer;	/* Maps the rows. */
    unsigned char *entries;	/* The current row's entries. */
    int width;			/* Block width. */
    int column;			/* Next entry of the row; width when the
				 * row is used up. */
    int rowsLeft;		/* Rows not yet mapped. */

    /* Returns the next pixel's entry, or -1 when all were delivered. */
    int Next() {
	if (column == width) {
	    if (rowsLeft <= 0 || width <= 0) {
		return -1;
	    }
	    quantizer->MapRow(entries);
	    rowsLeft--;
	    column = 0;
	}
	return entries[column++];
    }
};

/*
 * GifBuildColorTable --
 *	Enters every colour of the opaque pixels of the block, in the order
 *	they appear.  Returns false when there are more than the table
 *	holds.
 */

bool
GifBuildColorTable(GifPixelSource *src, const unsigned char *start,
	int height)
{
    for (int y = 0; y < height; y++) {
	const unsigned char *p = start + (size_t) y * src->pitch;
	for (int x = 0; x < src->width; x++, p += src->pixelSize) {
	    if (src->alphaOffset != 0 && p[src->alphaOffset] == 0) {
		continue;
	    }
	    unsigned int key = GifColorKey(p, src);
	    int slot = 0;
	    if (GifFindColor(src, key, &slot) >= 0) {
		continue;
	    }
	    if (++src->lastEntry > 255) {
		return false;
	    }
	    unsigned char *e = src->table[src->lastEntry];
	    e[0] = p[0];
	    e[1] = p[src->greenOffset];
	    e[2] = p[src->blueOffset];
	    src->hashKey[slot] = key;
	    src->hashEntry[slot] = (unsigned char) src->lastEntry;
	}
    }
    return true;
}

/* The compressor's working state. */
struct GifCompressState {
    int codeBits;		/* Current code width. */
    int maxCode;		/* Largest code of that width (4096 once the
				 * width is 12). */
    int hash[GIF_HASH_SIZE];	/* (colour << 12) + prefix code, or -1 for
				 * an empty slot. */
    int code[GIF_HASH_SIZE];	/* Code of the string in the same slot. */
    int tableSize;		/* GIF_HASH_SIZE. */
    int nextCode;		/* Next code to assign. */
    int clearPending;		/* A clear code went out: the width returns
				 * to initialBits. */
    int initialBits;		/* Start width of codes. */
    OrvWriter *out;		/* Output. */
    int clearCode, endCode;	/* 1 << (initialBits - 1), and one more. */
    unsigned long accumulator;	/* Bits not yet emitted, least significant
				 * first. */
    int bitCount;		/* Number of them. */
    int packetLength;		/* Bytes waiting in packet. */
    unsigned char packet[256];	/* The next data sub-block. */
};

/* Writes the waiting bytes as one data sub-block. */
void
GifFlushPacket(GifCompressState *cs)
{
    if (cs->packetLength > 0) {
	cs->out->Byte(cs->packetLength);
	cs->out->Bytes(cs->packet, (size_t) cs->packetLength);
	cs->packetLength = 0;
    }
}

inline void
GifPacketByte(GifCompressState *cs, int byte)
{
    cs->packet[cs->packetLength++] = (unsigned char) byte;
    if (cs->packetLength >= GIF_PACKET_MAX) {
	GifFlushPacket(cs);
    }
}

/*
 * GifOutputCode --
 *	Appends a code of the current width to the output, then widens the
 *	codes when the next code no longer fits (or returns to the start
 *	width after a clear).  The end code also flushes the last bits and
 *	the packet.
 */

void
GifOutputCode(GifCompressState *cs, int code)
{
    if (cs->bitCount > 0) {
	cs->accumulator &= (1ul << cs->bitCount) - 1;
    } else {
	cs->accumulator = 0;
    }
    cs->accumulator |= (unsigned long) code << cs->bitCount;
    cs->bitCount += cs->codeBits;
    while (cs->bitCount >= 8) {
	GifPacketByte(cs, (int) (cs->accumulator & 0xFF));
	cs->accumulator >>= 8;
	cs->bitCount -= 8;
    }
    if (cs->nextCode > cs->maxCode || cs->clearPending) {
	if (cs->clearPending) {
	    cs->codeBits = cs->initialBits;
	    cs->maxCode = (1 << cs->codeBits) - 1;
	    cs->clearPending = 0;
	} else {
	    cs->codeBits++;
	    cs->maxCode = cs->codeBits == 12 ? GIF_MAX_CODES
		    : (1 << cs->codeBits) - 1;
	}
    }
    if (code == cs->endCode) {
	while (cs->bitCount > 0) {
	    GifPacketByte(cs, (int) (cs->accumulator & 0xFF));
	    cs->accumulator >>= 8;
	    cs->bitCount -= 8;
	}
	GifFlushPacket(cs);
    }
}

inline void
GifClearHash(GifCompressState *cs)
{
    memset(cs->hash, 0xFF, sizeof(cs->hash));	/* every slot -1 */
}

/*
 * GifCompress --
 *	Compresses the entries of a pixel source (anything whose Next()
 *	returns the next entry, or -1 after the last) with LZW codes
 *	starting at initialBits, writing the data sub-blocks (without their
 *	terminator) to out.
 */

template <typename Source>
void
GifCompress(GifCompressState *cs, Source *src, int initialBits,
	OrvWriter *out)
{
    const int hashShift = 4;
    cs->out = out;
    cs->initialBits = initialBits;
    cs->codeBits = initialBits;
    cs->maxCode = (1 << cs->codeBits) - 1;
    cs->clearCode = 1 << (initialBits - 1);
    cs->endCode = cs->clearCode + 1;
    cs->nextCode = cs->clearCode + 2;
    cs->tableSize = GIF_HASH_SIZE;

    int prefix = src->Next();
    GifClearHash(cs);
    GifOutputCode(cs, cs->clearCode);
    if (prefix == -1) {
	GifOutputCode(cs, cs->endCode);
	return;
    }
    int c;
    while ((c = src->Next()) != -1) {
	const int key = (c << 12) + prefix;
	int i = (c << hashShift) ^ prefix;
	if (cs->hash[i] == key) {
	    prefix = cs->code[i];
	    continue;
	}
	if (cs->hash[i] >= 0) {
	    const int d = i == 0 ? 1 : cs->tableSize - i;
	    bool found = false;
	    do {
		i -= d;
		if (i < 0) {
		    i += cs->tableSize;
		}
		if (cs->hash[i] == key) {
		    found = true;
		    break;
		}
	    } while (cs->hash[i] > 0);
	    if (found) {
		prefix = cs->code[i];
		continue;
	    }
	}
	GifOutputCode(cs, prefix);
	prefix = c;
	if (cs->nextCode < GIF_MAX_CODES) {
	    cs->code[i] = cs->nextCode++;
	    cs->hash[i] = key;
	} else {
	    GifClearHash(cs);
	    cs->nextCode = cs->clearCode + 2;
	    cs->clearPending = 1;
	    GifOutputCode(cs, cs->clearCode);
	}
    }
    GifOutputCode(cs, prefix);
    GifOutputCode(cs, cs->endCode);
}

/* The two large records of one write, taken together. */
struct GifWriteStorage {
    GifPixelSource source;	/* Pixels and colour table. */
    GifCompressState compress;	/* The compressor. */
};

/* What the options of one write ask for. */
struct GifWriteOptions {
    int colors;			/* Table entries to reduce the colours to
				 * (2 .. 256), or 0 to keep the block's
				 * own colours. */
    bool dither;		/* Diffuse the error of the reduction. */
};

/* The writer's options (-index is the reader's: taken and ignored, so
 * that one format list serves reading and writing); the enum indexes
 * the table. */
const OrvOption gifWriteOptions[] = {
    OrvInteger("-colors", 2, GIF_QUANT_MAX_COLORS),
    OrvBoolean("-dither"),
    OrvText("-index"),
    {}
};
enum GifWriteOption {
    GIF_WRITE_COLORS, GIF_WRITE_DITHER, GIF_WRITE_INDEX, GIF_WRITE_OPTIONS
};

/*
 * GifParseWriteOptions --
 *	Reads the option pairs after the format name; a later pair overrides
 *	an earlier one.  The reader's forms {gif N} and -index are accepted
 *	and have no effect.  Returns TCL_OK with the options (default: the
 *	block's own colours, no dithering), or TCL_ERROR with a message and
 *	the error kind OPTION.
 */

int
GifParseWriteOptions(Tcl_Interp *interp, Tcl_Obj *format,
	GifWriteOptions *opts)
{
    opts->colors = 0;
    opts->dither = false;
    int objc, value;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	OrvSetErrorKind(interp, ORV_ERR_OPTION);
	return TCL_ERROR;
    }
    if (objc == 2 && Tcl_GetIntFromObj(nullptr, objv[1], &value) == TCL_OK) {
	return TCL_OK;
    }
    OrvOptionValue v[GIF_WRITE_OPTIONS];
    if (OrvParseOptionList(interp, objc, objv, 1, gifWriteOptions,
	    GIF_WRITE_OPTIONS, v, nullptr) != TCL_OK) {
	return TCL_ERROR;
    }
    if (v[GIF_WRITE_COLORS].given) {
	opts->colors = v[GIF_WRITE_COLORS].integer;
    }
    if (v[GIF_WRITE_DITHER].given) {
	opts->dither = v[GIF_WRITE_DITHER].integer != 0;
    }
    return TCL_OK;
}

} // namespace

int
GifTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, WriteState *state)
{
    GifWriteOptions opts;
    if (GifParseWriteOptions(interp, format, &opts) != TCL_OK) {
	return TCL_ERROR;
    }

    /*
     * The format holds sizes of 16 bits: a larger block would be written
     * as a file showing only part of it.
     */
    if (block->width > 65535 || block->height > 65535) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "image too large for GIF: at"
		" most 65535 x 65535 pixels");
    }
    if (!state->mem.AllocateZeroed(sizeof(GifWriteStorage), interp)) {
	return TCL_ERROR;
    }
    GifWriteStorage *ws = (GifWriteStorage *) state->mem.Get();
    GifPixelSource *src = &ws->source;

    /* Alpha: the byte after the larger of red and blue, inside the pixel. */
    const int red = block->offset[0];
    const int a = (red > block->offset[2] ? red : block->offset[2]) + 1;
    const bool alpha = a < block->pixelSize;
    state->alpha = alpha;

    src->width = block->width;
    src->pixelSize = block->pixelSize;
    src->pitch = block->pitch;
    src->greenOffset = block->offset[1] - red;
    src->blueOffset = block->offset[2] - red;
    src->alphaOffset = alpha ? a - red : 0;
    memset(src->table, 255, sizeof(src->table));
    const unsigned char *start = block->pixelPtr + red;

    state->reduced = opts.colors > 0;
    state->transparent = alpha;
    if (state->reduced) {
	const GifPixelView view = {
	    start, block->width, block->height, block->pitch,
	    block->pixelSize, src->greenOffset, src->blueOffset,
	    src->alphaOffset
	};
	GifQuantizer *q = &state->quantizer;
	if (!q->Build(view, opts.colors, opts.dither)) {
	    return OrvNoMemory(interp);
	}
	if (!state->row.Allocate((size_t) block->width, interp)) {
	    return TCL_ERROR;
	}
	for (int i = 0; i < q->Count(); i++) {
	    memcpy(src->table[i], q->Color(i), 3);
	}
	src->lastEntry = q->Count() - 1;
	state->transparent = q->Transparent() >= 0;
    } else if (alpha) {
	src->table[0][0] = src->table[0][1] = src->table[0][2] = 217;
	src->lastEntry = 1;
	src->searchStart = 1;
	/* Entry 1 stays white and holds that colour. */
	unsigned char white[3] = {255, 255, 255};
	GifPixelSource probe = {};
	probe.greenOffset = 1;
	probe.blueOffset = 2;
	unsigned int key = GifColorKey(white, &probe);
	int slot = 0;
	GifFindColor(src, key, &slot);
	src->hashKey[slot] = key;
	src->hashEntry[slot] = 1;
    } else {
	src->lastEntry = -1;
	src->searchStart = 0;
    }

    if (!state->reduced && block->width > 0
	    && !GifBuildColorTable(src, start, block->height)) {
	return OrvFail(interp, ORV_ERR_COLORS, "too many colors");
    }

    int entries = src->lastEntry <= 1 ? 2 : src->lastEntry;
    state->res = 0;
    while (entries > 0) {
	state->res++;
	entries >>= 1;
    }
    return TCL_OK;
}

int
GifTraits::Write(Tcl_Interp *, OrvWriter *out, const char *,
	WriteState *state, Tk_PhotoImageBlock *block)
{
    GifWriteStorage *ws = (GifWriteStorage *) state->mem.Get();
    GifPixelSource *src = &ws->source;
    const int res = state->res;
    out->Text(state->alpha ? "GIF89a" : "GIF87a");

    /* Logical screen descriptor and the global colour table. */
    out->Little16((unsigned) block->width);
    out->Little16((unsigned) block->height);
    out->Byte(0x80 | ((res - 1) << 4) | (res - 1));
    out->Byte(0);
    out->Byte(0);
    out->Bytes(src->table, (size_t) 3 << res);

    if (state->transparent) {
	static const unsigned char control[8] = {
	    0x21, 0xF9, 4, 1, 0, 0, 0, 0
	};
	out->Bytes(control, 8);
    }

    /* Image descriptor, then the data. */
    out->Byte(0x2C);
    out->Little16(0);
    out->Little16(0);
    out->Little16((unsigned) block->width);
    out->Little16((unsigned) block->height);
    out->Byte(0);
    out->Byte(res);

    if (state->reduced) {
	GifIndexSource reduced = {
	    &state->quantizer, state->row.Get(), block->width, block->width,
	    block->height
	};
	GifCompress(&ws->compress, &reduced, res + 1, out);
    } else {
	src->columnsLeft = block->width;
	src->rowsLeft = block->height;
	src->position = block->pixelPtr + block->offset[0];
	src->lastKey = 0;
	GifCompress(&ws->compress, src, res + 1, out);
    }

    out->Byte(0);
    out->Byte(0x3B);
    return TCL_OK;
}
