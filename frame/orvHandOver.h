/*
 * orvHandOver.h --
 *
 *	The hand-over of decoded rows to a photo, written once for every
 *	reader that decodes row by row, and the expansion of palette indices
 *	into pixels that the indexed readers share.
 *
 *	What a Tk 8.6 photo costs per call (Tk_PhotoPutBlock) decides the
 *	shape of the hand-over:
 *
 *	  - A block without alpha is copied pixel by pixel and only widens
 *	    the photo's valid region; several rows at a time cost no more
 *	    than one.  But when the photo holds partly transparent pixels
 *	    (alpha 1 .. 254), every such block of more than one row, and
 *	    every row of a block whose alpha offset lies outside the pixel,
 *	    makes Tk rescan the whole photo for them; handed over in strips,
 *	    a large image then costs seconds.
 *	  - One row with alpha is copied with memcpy (when the layout is
 *	    Tk's own) and its alpha bytes are scanned twice, never the rest
 *	    of the photo.
 *	  - Blocks with alpha of more than one row rescan the whole photo
 *	    each time: only a whole image may go as one.
 *
 *	So when the rows have no alpha of their own and cover a large part of
 *	the photo, OrvPhotoRows looks once, when a read starts, whether the
 *	photo holds a partly transparent pixel.  When it does not, it hands
 *	the rows over several at a time without alpha (no rescan can happen:
 *	Tk clears its flag for such pixels on the first block if it was still
 *	set); otherwise one row at a time, with alpha where the pixels have 4
 *	bytes.  The pixels that reach the photo are the same either way.
 *
 *	A decoder writes rows into the object's buffer, Row(0) ..
 *	Row(Capacity() - 1), each rowBytes long with the region's pixels
 *	starting firstByte bytes into it, and hands them over with Put.
 */

#ifndef ORV_HAND_OVER_H
#define ORV_HAND_OVER_H

#include <stdint.h>
#include <string.h>

#include "orvPhoto.h"

enum {
    ORV_ROWS_BYTES = 131072,	/* Bytes the row buffer aims at: enough
				 * rows to make Tk's per-call cost vanish,
				 * few enough to stay in the second-level
				 * cache while Tk copies them. */
    ORV_ROWS_MAX = 64		/* Most rows the buffer holds. */
};

/* What the rows' pixels hold (OrvPhotoRows::Start). */
enum {
    ORV_ROWS_GREY = 1,		/* One component, grey, in every pixel of
				 * pixelSize 1. */
    ORV_ROWS_ALPHA = 2,		/* The last byte of a pixel is alpha, of any
				 * value. */
    ORV_ROWS_OPAQUE = 4		/* Pixels of 4 bytes whose last one is 255:
				 * where the rows go one at a time, Tk takes
				 * them as its own layout. */
};

/*
 * OrvPhotoHasPartialAlpha --
 *	Whether some pixel of the photo has an alpha other than 0 and 255.
 *	Returns the answer; reads the photo up to the first such pixel.
 */
bool OrvPhotoHasPartialAlpha(Tk_PhotoHandle photo);

class OrvPhotoRows {
public:
    OrvPhotoRows() = default;
    OrvPhotoRows(const OrvPhotoRows &) = delete;
    OrvPhotoRows &operator=(const OrvPhotoRows &) = delete;

    /*
     * Start --
     *	Prepares the hand-over of the region's rows (the region cut to the
     *	image, the photo grown to hold it) and takes the row buffer: rows
     *	of rowBytes bytes whose region pixels, of pixelSize bytes (red,
     *	green, blue and alpha in that order, or grey), start firstByte
     *	bytes in; what the pixels hold is told by flags (ORV_ROWS_...).
     *	rule is the photo's compositing rule.  Returns TCL_OK, or
     *	TCL_ERROR with the memory message.
     */
    int Start(Tcl_Interp *interp, Tk_PhotoHandle photo, const OrvRegion *r,
	    int pixelSize, int rowBytes, int firstByte, int flags,
	    int rule = TK_PHOTO_COMPOSITE_SET);

    /* Rows of the buffer, at least 1 and at most the region's height. */
    int Capacity() const { return capacity; }
    /* Whether the rows go to the photo several at a time, without
     * alpha: a reader whose rows Tk takes as they are stored may then
     * hand them over itself. */
    bool Strips() const { return strips; }
    /* The start of row i of the buffer (not of its region pixels). */
    unsigned char *Row(int i) const {
	return buffer.Get() + (size_t) i * (size_t) rowBytes;
    }

    /*
     * Put --
     *	Hands rows 0 .. count - 1 of the buffer to the photo as rows
     *	regionRow .. regionRow + count - 1 of the region.  Returns what the
     *	photo answers (TCL_ERROR with its message).
     */
    int Put(int regionRow, int count);

private:
    Tcl_Interp *interp = nullptr;	/* For the photo's messages. */
    Tk_PhotoHandle photo = nullptr;	/* The photo filled. */
    OrvRegion region = {};		/* Where the rows go. */
    Tk_PhotoImageBlock block = {};	/* The layout of a row; pixelPtr,
					 * height and offset[3] set per
					 * call. */
    int rowBytes = 0;			/* Bytes from one row to the next. */
    int firstByte = 0;			/* Where a row's region pixels
					 * start. */
    int alphaOffset = 0;		/* offset[3] of rows handed over one
					 * at a time. */
    int rule = TK_PHOTO_COMPOSITE_SET;	/* The compositing rule. */
    bool strips = false;		/* Several rows at a time, without
					 * alpha. */
    int capacity = 0;			/* Rows of the buffer. */
    OrvBuffer buffer;			/* The rows. */
};

/*
 * OrvExpandIndices --
 *	Writes count pixels of 4 bytes at out: for each index byte of in,
 *	the palette entry it names (the 4 bytes of a pixel, as they lie in
 *	memory).
 */

inline void
OrvExpandIndices(const unsigned char *in, size_t count,
	const uint32_t palette[256], unsigned char *out)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
	uint32_t p[4] = {palette[in[i]], palette[in[i + 1]],
	    palette[in[i + 2]], palette[in[i + 3]]};
	memcpy(out + 4 * i, p, sizeof(p));
    }
    for (; i < count; i++) {
	memcpy(out + 4 * i, &palette[in[i]], 4);
    }
}

#endif /* ORV_HAND_OVER_H */
