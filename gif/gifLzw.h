/*
 * gifLzw.h --
 *
 *	The LZW decoder of GIF image data: codes read from the data's
 *	sub-blocks become palette indices in an output buffer.  gifRead.cpp
 *	runs it a few rows ahead of the hand-over.
 */

#ifndef ORV_GIF_LZW_H
#define ORV_GIF_LZW_H

#include <stddef.h>
#include <stdint.h>

#include "orvRead.h"

enum {
    GIF_TABLE_SIZE = 4096,	/* Entries of the LZW string table, codes
				 * 0 .. 4095. */
    GIF_MAX_CODE_SIZE = 12	/* Largest initial code size accepted. */
};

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
 * GifLzwStart --
 *	Readies the decoder for an image's data whose first byte (the
 *	initial code size, at most 12) was codeBits, and writes the seed
 *	bytes at the start of the output buffer.
 */
void GifLzwStart(GifLzw *z, int codeBits, unsigned char *base);

/*
 * GifLzwRun --
 *	The decoder proper.  Reads codes from in and writes their strings to
 *	the output buffer base from offset pos on, until the output reaches
 *	stop, the end of the pixels kept (offset end, which a string is cut
 *	at) or the data ends (end code, a code the table does not hold, no
 *	more sub-blocks); in the last three cases it sets z->done.  Returns
 *	the offset reached: every byte before it is final.  May write up to
 *	GIF_SLACK - 1 bytes beyond it (and beyond end).
 */
size_t GifLzwRun(OrvReader *in, GifLzw *z, unsigned char *base, size_t pos,
	size_t stop, size_t end);

#endif /* ORV_GIF_LZW_H */
