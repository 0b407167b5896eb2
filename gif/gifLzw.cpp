/*
 * gifLzw.cpp --
 *
 *	The LZW decoder of GIF image data (gifLzw.h).
 */

#include <string.h>

#include "gifLzw.h"

namespace {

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

/* Copies 8 bytes, all read before any is written. */
inline void
GifCopy8(unsigned char *dest, const unsigned char *src)
{
    uint64_t v;
    memcpy(&v, src, 8);
    memcpy(dest, &v, 8);
}

} // namespace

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

/*
 * GifLzwRun --
 *	(gifLzw.h)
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

