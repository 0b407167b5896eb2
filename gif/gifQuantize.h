/*
 * gifQuantize.h --
 *
 *	Colour reduction for the GIF writer: a palette of at most N entries
 *	for any block of pixels (Wu's quantizer in weighted RGB, or the
 *	block's own colours when it has no more than N), and the mapping of
 *	each pixel to its nearest entry, with or without Floyd-Steinberg
 *	error diffusion.  Fully transparent pixels (alpha 0) take no part in
 *	the statistics and map to an entry of their own.
 *
 *	The module knows nothing of GIF files or Tcl beyond the attempt
 *	allocator: it turns pixels into a palette and rows of entries.
 */

#ifndef ORV_GIF_QUANTIZE_H
#define ORV_GIF_QUANTIZE_H

#include <stdint.h>

#include "orvUtil.h"

enum {
    GIF_QUANT_MAX_COLORS = 256	/* Entries of a palette at most. */
};

/* The pixels to reduce, laid out as in a photo block. */
struct GifPixelView {
    const unsigned char *red;	/* Red byte of the first pixel. */
    int width, height;		/* Size in pixels (each 0 or more). */
    int pitch;			/* Bytes from one row to the next. */
    int pixelSize;		/* Bytes from one pixel to the next. */
    int green, blue;		/* Green and blue bytes relative to red. */
    int alpha;			/* Alpha byte relative to red, or 0 when the
				 * pixels have no alpha. */
};

/*
 * One reduction: Build() chooses the palette, then MapRow() hands out the
 * rows' entries from the top down.  Entry 0 is the transparent one when
 * the pixels include a fully transparent one; the opaque colours follow.
 */
class GifQuantizer {
public:
    GifQuantizer() = default;
    GifQuantizer(const GifQuantizer &) = delete;
    GifQuantizer &operator=(const GifQuantizer &) = delete;

    /* Chooses a palette of at most colors entries (2 .. 256, the
     * transparent entry counted) for the pixels of view, which must stay
     * in place until the last row is mapped.  When the pixels hold no
     * more colours than that, the palette is exactly those colours.
     * Returns false when the working memory cannot be had. */
    bool Build(const GifPixelView &view, int colors, bool dither);

    /* Entries of the palette (0 only for a block without pixels). */
    int Count() const { return count; }
    /* The entry of fully transparent pixels, or -1 when there are none. */
    int Transparent() const { return transparent; }
    /* Red, green and blue of an entry (the transparent one is grey). */
    const unsigned char *Color(int entry) const { return palette[entry]; }

    /* Writes the entries of the next row (the first row on the first
     * call) to out, which holds view.width bytes. */
    void MapRow(unsigned char *out);

private:
    bool ChooseExact(int colors);
    bool ChooseWu(int colors);
    bool PrepareMapping(bool diffuse);
    int Candidates(const unsigned char *list, const int32_t *listLeast,
	    int n, const int lo[3], int span, unsigned char *outEntry,
	    int32_t *outDistance) const;
    int CoarseCell(int r, int g, int b);
    uint32_t FillFine(int r, int g, int b, uint32_t cell);
    inline int Nearest(int r, int g, int b);
    int Search(int r, int g, int b, uint32_t info);
    inline int Near(int r, int g, int b);
    template <bool cached>
    int MapPlain(const unsigned char *p, unsigned char *out, int *hitsPtr);
    void MapDithered(const unsigned char *p, unsigned char *out);

    GifPixelView view{};	/* The pixels. */
    int count = 0;		/* Entries in the palette. */
    int transparent = -1;	/* Entry of transparent pixels, or -1. */
    int first = 0;		/* First entry of an opaque colour: 1 when
				 * there is a transparent entry, else 0. */
    unsigned char palette[GIF_QUANT_MAX_COLORS][3];
				/* Red, green, blue of each entry. */
    unsigned char allEntries[GIF_QUANT_MAX_COLORS];
				/* The opaque entries, first .. count - 1. */
    int row = 0;		/* Next row that MapRow() maps. */
    int cacheRest = 0;		/* Rows to map without the colour cache. */
    bool dither = false;	/* Diffuse the error of each pixel. */
    OrvBuffer work;		/* Histogram moments while the palette is
				 * chosen. */
    OrvBuffer errors;		/* Two rows of diffused error (dither). */

    /*
     * The mapping.  A coarse cell (16 levels of each component) lists the
     * entries that can be nearest for one of its colours; a fine cell (4
     * levels) lists those of its coarse cell's that can be nearest for
     * one of its own, often a single one.  Lists are sorted by the
     * entries' least distance to the cell and found on first use.
     */
    OrvBuffer coarse;		/* The coarse cells and their lists. */
    OrvBuffer fine;		/* The fine cells' information words. */
    OrvBuffer finePool;		/* The fine cells' lists. */
    uint32_t *coarseStart = nullptr;	/* First candidate of each coarse
					 * cell in its pool... */
    uint16_t *coarseCount = nullptr;	/* ...and their number, or
					 * GIF_CELL_UNKNOWN before use. */
    unsigned char *coarseEntry = nullptr;
				/* Candidate entries of the coarse cells... */
    int32_t *coarseDistance = nullptr;	/* ...and their least distances. */
    uint32_t coarseUsed = 0;		/* Candidates in that pool. */
    uint32_t *fineInfo = nullptr;	/* Information word of each fine
					 * cell (see GIF_INFO_*). */
    uint16_t *fineCentre = nullptr;	/* 1 + the entry nearest to the
					 * centre of each fine cell, 0 before
					 * use. */
    unsigned char *fineEntry = nullptr;	/* Candidate entries of the fine
					 * cells... */
    int32_t *fineDistance = nullptr;	/* ...and their least distances. */
    uint32_t fineUsed = 0;		/* Candidates in that pool. */
    OrvBuffer cachePool;	/* The colour cache. */
    uint32_t *cacheSlot = nullptr;	/* Slots of the colour cache, each
					 * RGB << 8 | its nearest entry. */
};

#endif /* ORV_GIF_QUANTIZE_H */
