/*
 * gifQuantize.cpp --
 *
 *	Colour reduction for the GIF writer.
 *
 *	The palette: a block with no more colours than asked for keeps its own
 *	(in the order they first appear).  Otherwise Xiaolin Wu's quantizer
 *	("Efficient Statistical Computations for Optimal Color Quantization",
 *	Graphics Gems II) splits the colours into boxes of least weighted
 *	variance, working from a histogram over brightness and two opponent
 *	colour axes that keeps the exact sums of each cell's red, green and
 *	blue, so that every box's colour is the exact mean of its pixels.  Red,
 *	green and blue errors count with the weights of gifWeight.
 *
 *	The mapping: each pixel gets the entry of least weighted distance.  A
 *	direct-mapped cache remembers the answer for recent colours; a miss
 *	searches only the candidates of the colour's cell (4 levels of each
 *	component): the entries that can be nearest for some colour of the
 *	cell, found on the cell's first use among those of its coarse cell
 *	(16 levels), and sorted by their least distance to it, so that the
 *	search stops as soon as no further candidate can be nearer.  Often a
 *	cell has a single candidate.
 *
 *	With dithering the error of each pixel is spread over its neighbours
 *	(Floyd and Steinberg's weights), the rows taken alternately left to
 *	right and right to left.  There a pixel takes the entry nearest to
 *	the centre of its cell, found once per cell: diffusion passes on the
 *	difference, and the colours it makes would mostly miss the cache.
 */

#include <stdint.h>
#include <string.h>

#include "gifQuantize.h"

namespace {

enum {
    GIF_HIST_LEVELS = 256,	/* Histogram levels of brightness at most
				 * (and at least GIF_HIST_HUES)... */
    GIF_HIST_HUES = 32,		/* ...and of each opponent colour axis. */
    GIF_HIST_BUDGET = 65536,	/* Brightness levels times opponent levels
				 * at most. */
    GIF_RAW_L = 255 * 9 + 1,	/* Values of 3r + 4g + 2b... */
    GIF_RAW_A = 511,		/* ...of r - g + 255... */
    GIF_RAW_B = 1021,		/* ...and of r + g - 2b + 510. */
    GIF_RANGE_STEP = 4,		/* The axes' ranges come from every fourth
				 * row. */
    GIF_COARSE_SHIFT = 4,	/* A coarse cell spans 16 levels of each
				 * component... */
    GIF_COARSE_CELLS = 4096,	/* ...so there are 16 x 16 x 16 of them. */
    GIF_CELL_UNKNOWN = 0xFFFF,	/* Candidates of a coarse cell not yet
				 * found. */
    GIF_CACHE_BITS = 18,	/* log2 of the colour cache's slots. */
    GIF_CACHE_REST = 16,	/* Rows mapped without the cache after one
				 * that found less than 40 % of its colours
				 * there. */
    GIF_FINE_SHIFT = 2,		/* A fine cell spans 4 levels... */
    GIF_FINE_BITS = 8 - GIF_FINE_SHIFT,
    GIF_FINE_CELLS = 1 << (3 * GIF_FINE_BITS),
				/* ...so there are 64 x 64 x 64 of them. */
    GIF_FINE_POOL = 1 << 20,	/* Candidates of fine cells with more than
				 * two at most; cells found later use their
				 * coarse cell's. */
    GIF_EXACT_SLOTS = 1024,	/* Slots of the exact colour set (at least
				 * 4 x 256, a power of two). */
    GIF_TRANSPARENT_GREY = 217	/* Red, green and blue of the transparent
				 * entry, as the writer's own table has it. */
};

/*
 * A fine cell's information word: 0 before use, else one of three kinds:
 * GIF_INFO_PAIR with its one or two candidates in bits 0-7 and 8-15 (the
 * same one twice when alone); GIF_INFO_POOL with the number of candidates
 * in bits 20-28 and the first one's place in the fine pool in bits 0-19;
 * or GIF_INFO_COARSE, which sends the search to the coarse cell.
 */
const uint32_t GIF_INFO_PAIR = 1u << 29;
const uint32_t GIF_INFO_POOL = 2u << 30;
const uint32_t GIF_INFO_COARSE = 3u << 30;
const uint32_t GIF_INFO_KIND = 3u << 30;	/* The bits of the kinds but
						 * the pair. */

/* Weights of the red, green and blue errors (each 1 .. 4, so that a
 * weighted squared distance stays below 2^31). */
const int gifWeight[3] = {3, 4, 2};

/* The sums of one histogram cell, later of a box of cells. */
struct GifMoment {
    int64_t w;			/* Number of pixels. */
    int64_t r, g, b;		/* Sums of their red, green, blue. */
    int64_t q;			/* Sum of their weighted squares. */
};

inline void
GifAdd(GifMoment *to, const GifMoment &m, int sign)
{
    to->w += sign * m.w;
    to->r += sign * m.r;
    to->g += sign * m.g;
    to->b += sign * m.b;
    to->q += sign * m.q;
}

/* The weighted square of a box's component sums. */
inline double
GifWeightedSquare(const GifMoment &m)
{
    double r = (double) m.r, g = (double) m.g, b = (double) m.b;
    return gifWeight[0] * r * r + gifWeight[1] * g * g + gifWeight[2] * b * b;
}

/*
 * A box of histogram cells: lo[c] < level <= hi[c] along each axis c
 * (brightness, then the two opponent axes; levels from 1 hold pixels, 0
 * is the border).
 */
struct GifBox {
    int lo[3], hi[3];		/* Exclusive lower and inclusive upper
				 * bounds per axis. */
};

/*
 * The histogram: cells of sums along the axes brightness (l), and the
 * opponent colours (a, b), each with a border level 0 before its levels.
 */
struct GifHistogram {
    GifMoment *cells;		/* The cells. */
    int sideL, sideA, sideB;	/* Cells along each axis, border
				 * included. */

    /* The cell at levels l, a, b; brightness varies fastest in memory, as
     * it does from one pixel to the next. */
    int Cell(int l, int a, int b) const {
	return (a * sideB + b) * sideL + l;
    }
    const GifMoment &At(int l, int a, int b) const {
	return cells[Cell(l, a, b)];
    }
};

/*
 * GifLevels --
 *	Fills table[0 .. size - 1] with the levels of one histogram axis:
 *	1 .. levels spread evenly over the values lo .. hi, 1 below them and
 *	levels above.
 */

template <typename T>
void
GifLevels(T *table, int size, int lo, int hi, int levels)
{
    for (int v = 0; v < size; v++) {
	const int at = v < lo ? lo : v > hi ? hi : v;
	table[v] = (T) (1 + (int64_t) (at - lo) * levels / (hi - lo + 1));
    }
}

/*
 * GifFace --
 *	The sums over the box's extent in the two other components, for the
 *	cumulative moments at level pos of component dir.  The sums of a box
 *	are GifFace(hi) - GifFace(lo) along any component.
 */

GifMoment
GifFace(const GifHistogram &h, const GifBox &box, int dir, int pos)
{
    int at[3];
    GifMoment sum = {0, 0, 0, 0, 0};
    const int a = dir == 0 ? 1 : 0;	/* The two other components. */
    const int b = dir == 2 ? 1 : 2;
    at[dir] = pos;
    for (int k = 0; k < 4; k++) {
	at[a] = (k & 1) ? box.lo[a] : box.hi[a];
	at[b] = (k & 2) ? box.lo[b] : box.hi[b];
	GifAdd(&sum, h.At(at[0], at[1], at[2]),
		(k == 0 || k == 3) ? 1 : -1);
    }
    return sum;
}

/* The sums of a box. */
GifMoment
GifVolume(const GifHistogram &h, const GifBox &box)
{
    GifMoment top = GifFace(h, box, 0, box.hi[0]);
    GifAdd(&top, GifFace(h, box, 0, box.lo[0]), -1);
    return top;
}

/* The weighted variance of a box times its pixel count (0 when empty). */
double
GifVariance(const GifHistogram &h, const GifBox &box)
{
    GifMoment v = GifVolume(h, box);
    if (v.w == 0) {
	return 0.0;
    }
    return (double) v.q - GifWeightedSquare(v) / (double) v.w;
}

/*
 * GifMaximize --
 *	Finds the cut of the box along component dir, between levels first
 *	and last - 1, that leaves the two halves with the least total
 *	variance (the largest sum of their weighted squares over their
 *	counts).  Returns that sum, with the level in *cutPtr (-1 when no
 *	cut leaves both halves non-empty).
 */

double
GifMaximize(const GifHistogram &h, const GifBox &box, int dir, int first,
	int last, const GifMoment &whole, int *cutPtr)
{
    GifMoment base = GifFace(h, box, dir, box.lo[dir]);
    double max = 0.0;
    *cutPtr = -1;
    for (int i = first; i < last; i++) {
	GifMoment half = GifFace(h, box, dir, i);
	GifAdd(&half, base, -1);
	if (half.w == 0) {
	    continue;
	}
	GifMoment other = whole;
	GifAdd(&other, half, -1);
	if (other.w == 0) {
	    continue;
	}
	double temp = GifWeightedSquare(half) / (double) half.w
		+ GifWeightedSquare(other) / (double) other.w;
	if (temp > max) {
	    max = temp;
	    *cutPtr = i;
	}
    }
    return max;
}

/*
 * GifCut --
 *	Splits box1 where the variance drops most, leaving the lower part
 *	in box1 and the upper one in box2.  Returns false when the box cannot
 *	be split.
 */

bool
GifCut(const GifHistogram &h, GifBox *box1, GifBox *box2)
{
    GifMoment whole = GifVolume(h, *box1);
    double best = 0.0;
    int dir = -1, cut = -1;
    for (int c = 0; c < 3; c++) {
	int at;
	double v = GifMaximize(h, *box1, c, box1->lo[c] + 1, box1->hi[c],
		whole, &at);
	if (at >= 0 && (dir < 0 || v > best)) {
	    best = v;
	    dir = c;
	    cut = at;
	}
    }
    if (dir < 0) {
	return false;
    }
    *box2 = *box1;
    box2->lo[dir] = cut;
    box1->hi[dir] = cut;
    return true;
}

/* The number of cells of a box. */
inline int
GifBoxCells(const GifBox &box)
{
    return (box.hi[0] - box.lo[0]) * (box.hi[1] - box.lo[1])
	    * (box.hi[2] - box.lo[2]);
}

/* The weighted squared distance of two colours. */
inline int
GifDistance(int r1, int g1, int b1, const unsigned char *c)
{
    const int dr = r1 - c[0], dg = g1 - c[1], db = b1 - c[2];
    return gifWeight[0] * dr * dr + gifWeight[1] * dg * dg
	    + gifWeight[2] * db * db;
}

/* The fine cell of a colour. */
inline uint32_t
GifFineCell(int r, int g, int b)
{
    return ((uint32_t) (r >> GIF_FINE_SHIFT) << (2 * GIF_FINE_BITS))
	    | ((uint32_t) (g >> GIF_FINE_SHIFT) << GIF_FINE_BITS)
	    | (uint32_t) (b >> GIF_FINE_SHIFT);
}

/* The key of a colour in the caches: never 0. */
inline uint32_t
GifKey(int r, int g, int b)
{
    return 0x1000000u | ((uint32_t) r << 16) | ((uint32_t) g << 8)
	    | (uint32_t) b;
}

} // namespace

/*
 * GifQuantizer::ChooseExact --
 *	Takes the opaque colours of the pixels as the palette, in the order
 *	they first appear, when they fit in colors entries with the
 *	transparent one.  Returns false (palette unset) when they do not.
 */

bool
GifQuantizer::ChooseExact(int colors)
{
    uint32_t keys[GIF_EXACT_SLOTS];	/* Colour of each slot, 0: empty. */
    unsigned char rgb[GIF_QUANT_MAX_COLORS][3];	/* Colours found. */
    int found = 0;
    bool clear = false;
    uint32_t lastKey = 0;
    memset(keys, 0, sizeof(keys));

    for (int y = 0; y < view.height; y++) {
	const unsigned char *p = view.red + (ptrdiff_t) y * view.pitch;
	for (int x = 0; x < view.width; x++, p += view.pixelSize) {
	    if (view.alpha != 0 && p[view.alpha] == 0) {
		clear = true;
		continue;
	    }
	    const uint32_t key = GifKey(p[0], p[view.green], p[view.blue]);
	    if (key == lastKey) {
		continue;
	    }
	    lastKey = key;
	    uint32_t i = (key * 2654435761u) >> 22;	/* 10 bits */
	    while (keys[i] != 0 && keys[i] != key) {
		i = (i + 1) & (GIF_EXACT_SLOTS - 1);
	    }
	    if (keys[i] == key) {
		continue;
	    }
	    if (found == colors) {
		return false;
	    }
	    keys[i] = key;
	    rgb[found][0] = p[0];
	    rgb[found][1] = p[view.green];
	    rgb[found][2] = p[view.blue];
	    found++;
	}
    }
    if (found + (clear ? 1 : 0) > colors) {
	return false;
    }
    first = clear ? 1 : 0;
    transparent = clear ? 0 : -1;
    memcpy(palette[first], rgb, sizeof(rgb[0]) * found);
    count = first + found;
    return true;
}

/*
 * GifQuantizer::ChooseWu --
 *	Builds the histogram of the opaque pixels and splits it into at most
 *	colors boxes (one fewer when a transparent entry is needed), whose
 *	mean colours become the palette.  Returns false when the histogram's
 *	memory cannot be had.
 */

bool
GifQuantizer::ChooseWu(int colors)
{
    bool clear = false;
    const int wr = gifWeight[0], wg = gifWeight[1], wb = gifWeight[2];
    const int size = view.pixelSize, alpha = view.alpha;
    const int green = view.green, blue = view.blue;

    /*
     * The histogram's axes: brightness (3r + 4g + 2b) and the opponent
     * colours r - g and r + g - 2b, each spread over the values that the
     * pixels have: 32 levels of each opponent axis (fewer when it has
     * fewer values), and as many of brightness as the cell budget leaves,
     * from 32 to 256.  So a grey photo gets 256 levels of grey, where
     * cells of red, green and blue would give it 32.  The cells sum the
     * pixels' red, green and blue, so that the boxes' variance is that of
     * weighted RGB.
     */
    int loL = GIF_RAW_L, hiL = -1, loA = GIF_RAW_A, hiA = -1;
    int loB = GIF_RAW_B, hiB = -1;
    /* The ranges from every fourth row (all rows when those have no
     * opaque pixel): values beyond them go to the end levels. */
    for (int step = GIF_RANGE_STEP; hiL < 0 && step > 0;
	    step /= GIF_RANGE_STEP) {
	for (int y = 0; y < view.height; y += step) {
	    const unsigned char *p = view.red + (ptrdiff_t) y * view.pitch;
	    for (int x = 0; x < view.width; x++, p += size) {
		if (alpha != 0 && p[alpha] == 0) {
		    continue;
		}
		const int r = p[0], g = p[green], b = p[blue];
		const int l = wr * r + wg * g + wb * b;
		const int oa = r - g + 255, ob = r + g - 2 * b + 510;
		loL = l < loL ? l : loL;
		hiL = l > hiL ? l : hiL;
		loA = oa < loA ? oa : loA;
		hiA = oa > hiA ? oa : hiA;
		loB = ob < loB ? ob : loB;
		hiB = ob > hiB ? ob : hiB;
	    }
	}
    }
    const int levelsA = hiA - loA + 1 < GIF_HIST_HUES ? hiA - loA + 1
	    : GIF_HIST_HUES;
    const int levelsB = hiB - loB + 1 < GIF_HIST_HUES ? hiB - loB + 1
	    : GIF_HIST_HUES;
    int levelsL = GIF_HIST_BUDGET / (levelsA * levelsB);
    levelsL = levelsL < GIF_HIST_HUES ? GIF_HIST_HUES
	    : levelsL > GIF_HIST_LEVELS ? GIF_HIST_LEVELS : levelsL;
    levelsL = hiL - loL + 1 < levelsL ? hiL - loL + 1 : levelsL;
    uint16_t levelL[GIF_RAW_L];
    unsigned char levelA[GIF_RAW_A], levelB[GIF_RAW_B];
    GifLevels(levelL, GIF_RAW_L, loL, hiL, levelsL);
    GifLevels(levelA, GIF_RAW_A, loA, hiA, levelsA);
    GifLevels(levelB, GIF_RAW_B, loB, hiB, levelsB);

    /* The histogram (within the budget at most 257 x 17 x 17 cells, 3 MB),
     * then one line of partial sums. */
    GifHistogram h;
    h.sideL = levelsL + 1;
    h.sideA = levelsA + 1;
    h.sideB = levelsB + 1;
    const size_t cells = (size_t) h.sideL * h.sideA * h.sideB;
    if (!work.AllocateZeroed(sizeof(GifMoment) * (cells + h.sideB))) {
	return false;
    }
    h.cells = (GifMoment *) work.Get();
    GifMoment *area = h.cells + cells;

    for (int y = 0; y < view.height; y++) {
	const unsigned char *p = view.red + (ptrdiff_t) y * view.pitch;
	for (int x = 0; x < view.width; x++, p += size) {
	    if (alpha != 0 && p[alpha] == 0) {
		clear = true;
		continue;
	    }
	    const int r = p[0], g = p[green], b = p[blue];
	    GifMoment *cell = h.cells + h.Cell(levelL[wr * r + wg * g + wb * b],
		    levelA[r - g + 255], levelB[r + g - 2 * b + 510]);
	    cell->w++;
	    cell->r += r;
	    cell->g += g;
	    cell->b += b;
	    cell->q += wr * r * r + wg * g * g + wb * b * b;
	}
    }

    /* Cumulative moments: each cell then holds the sums of all cells at or
     * below it along every axis. */
    for (int l = 1; l < h.sideL; l++) {
	memset(area, 0, sizeof(GifMoment) * h.sideB);
	for (int a = 1; a < h.sideA; a++) {
	    GifMoment line = {0, 0, 0, 0, 0};
	    for (int b = 1; b < h.sideB; b++) {
		GifMoment *cell = h.cells + h.Cell(l, a, b);
		GifAdd(&line, *cell, 1);
		GifAdd(&area[b], line, 1);
		*cell = h.At(l - 1, a, b);
		GifAdd(cell, area[b], 1);
	    }
	}
    }

    /* Split the box of greatest variance until there are enough boxes or
     * none can be split. */
    const int wanted = colors - (clear ? 1 : 0);
    GifBox boxes[GIF_QUANT_MAX_COLORS];
    double variance[GIF_QUANT_MAX_COLORS];
    boxes[0] = GifBox{{0, 0, 0}, {levelsL, levelsA, levelsB}};
    variance[0] = 0.0;
    int n = 1, next = 0;
    while (n < wanted) {
	if (GifCut(h, &boxes[next], &boxes[n])) {
	    variance[next] = GifBoxCells(boxes[next]) > 1
		    ? GifVariance(h, boxes[next]) : 0.0;
	    variance[n] = GifBoxCells(boxes[n]) > 1
		    ? GifVariance(h, boxes[n]) : 0.0;
	    n++;
	} else {
	    variance[next] = 0.0;
	}
	next = 0;
	for (int k = 1; k < n; k++) {
	    if (variance[k] > variance[next]) {
		next = k;
	    }
	}
	if (variance[next] <= 0.0) {
	    break;
	}
    }

    first = clear ? 1 : 0;
    transparent = clear ? 0 : -1;
    count = first;
    for (int k = 0; k < n; k++) {
	GifMoment v = GifVolume(h, boxes[k]);
	if (v.w == 0) {
	    continue;
	}
	unsigned char *c = palette[count++];
	c[0] = (unsigned char) ((2 * v.r + v.w) / (2 * v.w));
	c[1] = (unsigned char) ((2 * v.g + v.w) / (2 * v.w));
	c[2] = (unsigned char) ((2 * v.b + v.w) / (2 * v.w));
    }
    work.Release();
    return true;
}

/*
 * GifQuantizer::PrepareMapping --
 *	Sets up the coarse and fine cells of the mapping and, for dithering,
 *	the error rows.  Returns false when their memory cannot be had.
 */

bool
GifQuantizer::PrepareMapping(bool diffuse)
{
    const int opaque = count - first;
    for (int i = 0; i < opaque; i++) {
	allEntries[i] = (unsigned char) (first + i);
    }
    /* Every coarse cell holds at most all opaque entries. */
    const size_t coarsePool = (size_t) GIF_COARSE_CELLS * opaque;
    if (!coarse.Allocate((sizeof(int32_t) + 1) * coarsePool
	    + (sizeof(uint32_t) + sizeof(uint16_t)) * GIF_COARSE_CELLS)
	    || !fine.AllocateZeroed((sizeof(uint32_t) + sizeof(uint16_t))
		* GIF_FINE_CELLS)
	    || !finePool.Allocate((sizeof(int32_t) + 1) * GIF_FINE_POOL)) {
	return false;
    }
    unsigned char *at = coarse.Get();
    coarseDistance = (int32_t *) at;
    at += sizeof(int32_t) * coarsePool;
    coarseStart = (uint32_t *) at;
    at += sizeof(uint32_t) * GIF_COARSE_CELLS;
    coarseCount = (uint16_t *) at;
    at += sizeof(uint16_t) * GIF_COARSE_CELLS;
    coarseEntry = at;
    for (int i = 0; i < GIF_COARSE_CELLS; i++) {
	coarseCount[i] = GIF_CELL_UNKNOWN;
    }
    coarseUsed = 0;
    fineInfo = (uint32_t *) fine.Get();
    fineCentre = (uint16_t *) (fine.Get() + sizeof(uint32_t) * GIF_FINE_CELLS);
    fineDistance = (int32_t *) finePool.Get();
    fineEntry = finePool.Get() + sizeof(int32_t) * GIF_FINE_POOL;
    fineUsed = 0;

    /* Every slot starts out holding black and its entry, which is right;
     * any other colour misses there. */
    if (!cachePool.Allocate(sizeof(uint32_t) << GIF_CACHE_BITS)) {
	return false;
    }
    cacheSlot = (uint32_t *) cachePool.Get();
    const uint32_t black = opaque > 0 ? (uint32_t) Nearest(0, 0, 0) : 0;
    for (uint32_t i = 0; i < (1u << GIF_CACHE_BITS); i++) {
	cacheSlot[i] = black;
    }

    dither = diffuse;
    if (dither) {
	/* Two rows of three components, with a pixel of margin each side. */
	const size_t slots = ((size_t) view.width + 2) * 3;
	if (slots > SIZE_MAX / (2 * sizeof(int32_t))
		|| !errors.AllocateZeroed(2 * sizeof(int32_t) * slots)) {
	    return false;
	}
    }
    return true;
}

/*
 * GifQuantizer::Candidates --
 *	Picks from the n entries of list those that are nearest to some
 *	colour of the box lo .. lo + span - 1 (in each component): for every
 *	colour of the box the nearest entry lies no farther than the least
 *	of the entries' greatest distances to the box, so an entry whose
 *	least distance exceeds that is never nearest.  When listLeast is not
 *	null it holds least distances of the entries to a box holding this
 *	one, in rising order: then the entries beyond the first whose
 *	distance there exceeds the bound found so far are passed over
 *	unseen, since they can neither be candidates nor lower the bound.
 *	Writes the candidates to outEntry, sorted by their least distance
 *	(written to outDistance); returns their number (at least 1 when n
 *	is).
 */

int
GifQuantizer::Candidates(const unsigned char *list, const int32_t *listLeast,
	int n, const int lo[3], int span, unsigned char *outEntry,
	int32_t *outDistance) const
{
    int32_t least[GIF_QUANT_MAX_COLORS];
    int32_t bound = INT32_MAX;
    int seen = 0;
    for (; seen < n; seen++) {
	if (listLeast != nullptr && listLeast[seen] > bound) {
	    break;
	}
	const unsigned char *c = palette[list[seen]];
	int32_t dmin = 0, dmax = 0;
	for (int i = 0; i < 3; i++) {
	    const int v = c[i];
	    const int under = lo[i] - v, over = v - (lo[i] + span - 1);
	    /* Distances to the nearest and the farthest side. */
	    int below = under > over ? under : over;
	    below = below > 0 ? below : 0;
	    const int far = -under > -over ? -under : -over;
	    dmin += gifWeight[i] * below * below;
	    dmax += gifWeight[i] * far * far;
	}
	least[seen] = dmin;
	bound = dmax < bound ? dmax : bound;
    }
    int found = 0;
    for (int k = 0; k < seen; k++) {
	if (least[k] > bound) {
	    continue;
	}
	/* Insertion in order of least distance. */
	int at = found++;
	while (at > 0 && outDistance[at - 1] > least[k]) {
	    outDistance[at] = outDistance[at - 1];
	    outEntry[at] = outEntry[at - 1];
	    at--;
	}
	outDistance[at] = least[k];
	outEntry[at] = list[k];
    }
    return found;
}

/*
 * GifQuantizer::CoarseCell --
 *	Returns the coarse cell of a colour, its candidates found on first
 *	use.
 */

int
GifQuantizer::CoarseCell(int r, int g, int b)
{
    const int cell = ((r >> GIF_COARSE_SHIFT) << 8)
	    | ((g >> GIF_COARSE_SHIFT) << 4) | (b >> GIF_COARSE_SHIFT);
    if (coarseCount[cell] == GIF_CELL_UNKNOWN) {
	const int span = 1 << GIF_COARSE_SHIFT;
	const int lo[3] = {r & -span, g & -span, b & -span};
	const int n = Candidates(allEntries, nullptr, count - first, lo,
		span, coarseEntry + coarseUsed, coarseDistance + coarseUsed);
	coarseStart[cell] = coarseUsed;
	coarseCount[cell] = (uint16_t) n;
	coarseUsed += n;
    }
    return cell;
}

/*
 * GifQuantizer::FillFine --
 *	Finds the candidates of a colour's fine cell among those of its
 *	coarse cell.  Returns the cell's information word: one or two
 *	candidates, or where they lie.
 */

uint32_t
GifQuantizer::FillFine(int r, int g, int b, uint32_t cell)
{
    const int from = CoarseCell(r, g, b);
    const int span = 1 << GIF_FINE_SHIFT;
    const int lo[3] = {r & -span, g & -span, b & -span};
    unsigned char entries[GIF_QUANT_MAX_COLORS];
    int32_t distances[GIF_QUANT_MAX_COLORS];
    const int n = Candidates(coarseEntry + coarseStart[from],
	    coarseDistance + coarseStart[from], coarseCount[from], lo, span,
	    entries, distances);
    uint32_t info;
    if (n <= 2) {
	info = GIF_INFO_PAIR | ((uint32_t) entries[n - 1] << 8) | entries[0];
    } else if (fineUsed + n <= GIF_FINE_POOL) {
	memcpy(fineEntry + fineUsed, entries, n);
	memcpy(fineDistance + fineUsed, distances, sizeof(int32_t) * n);
	info = GIF_INFO_POOL | ((uint32_t) n << 20) | fineUsed;
	fineUsed += n;
    } else {
	info = GIF_INFO_COARSE;	/* The coarse cell's list serves. */
    }
    fineInfo[cell] = info;
    return info;
}

/*
 * GifQuantizer::Nearest --
 *	Returns the opaque entry of least weighted distance to the colour
 *	(the first in the candidates' order when several tie).
 */

inline int
GifQuantizer::Nearest(int r, int g, int b)
{
    const uint32_t cell = GifFineCell(r, g, b);
    uint32_t info = fineInfo[cell];
    if (info == 0) {
	info = FillFine(r, g, b, cell);
    }
    if ((info & GIF_INFO_KIND) != 0) {
	return Search(r, g, b, info);
    }
    /* One or two candidates: the second only when strictly nearer, as in
     * the search. */
    const int e0 = info & 0xFF, e1 = (info >> 8) & 0xFF;
    return GifDistance(r, g, b, palette[e1])
	    < GifDistance(r, g, b, palette[e0]) ? e1 : e0;
}

/*
 * GifQuantizer::Search --
 *	Returns the nearest entry to the colour among the candidates that the
 *	information word of its fine cell leads to, in the fine pool or in
 *	the coarse cell.
 */

int
GifQuantizer::Search(int r, int g, int b, uint32_t info)
{
    const unsigned char *entries;
    const int32_t *least;
    uint32_t n;
    if (info == GIF_INFO_COARSE) {
	const int from = CoarseCell(r, g, b);
	entries = coarseEntry + coarseStart[from];
	least = coarseDistance + coarseStart[from];
	n = coarseCount[from];
    } else {
	entries = fineEntry + (info & 0xFFFFF);
	least = fineDistance + (info & 0xFFFFF);
	n = (info >> 20) & 0x1FF;
    }
    int best = INT32_MAX, bestEntry = entries[0];
    for (uint32_t k = 0; k < n && least[k] < best; k++) {
	const int d = GifDistance(r, g, b, palette[entries[k]]);
	if (d < best) {
	    best = d;
	    bestEntry = entries[k];
	}
    }
    return bestEntry;
}

/*
 * GifQuantizer::Near --
 *	Returns the entry nearest to the centre of the colour's fine cell:
 *	within a level or two of the nearest one, which error diffusion
 *	makes good.
 */

inline int
GifQuantizer::Near(int r, int g, int b)
{
    const uint32_t cell = GifFineCell(r, g, b);
    if (fineCentre[cell] != 0) {
	return fineCentre[cell] - 1;
    }
    /* The centre is lo + 1.5 in each component: in units of half a level
     * it is 2 lo + 3.  The coarse cell's candidates include its nearest
     * entry, sorted by a least distance that bounds the search. */
    const int from = CoarseCell(r, g, b);
    const unsigned char *entries = coarseEntry + coarseStart[from];
    const int32_t *least = coarseDistance + coarseStart[from];
    const int n = coarseCount[from];
    const int span = 1 << GIF_FINE_SHIFT;
    const int centre[3] = {
	2 * (r & -span) + span - 1, 2 * (g & -span) + span - 1,
	2 * (b & -span) + span - 1
    };
    int64_t best = INT64_MAX;
    int bestEntry = entries[0];
    for (int k = 0; k < n && 4 * (int64_t) least[k] < best; k++) {
	const unsigned char *c = palette[entries[k]];
	int64_t d = 0;
	for (int i = 0; i < 3; i++) {
	    const int delta = 2 * c[i] - centre[i];
	    d += gifWeight[i] * delta * delta;
	}
	if (d < best) {
	    best = d;
	    bestEntry = entries[k];
	}
    }
    fineCentre[cell] = (uint16_t) (bestEntry + 1);
    return bestEntry;
}

/*
 * GifQuantizer::MapPlain --
 *	Maps one row, starting at pixel p, to the nearest entries, through
 *	the colour cache when cached is true.  Returns the number of colours
 *	looked up, and in *hitsPtr how many of them the cache held.
 */

template <bool cached>
int
GifQuantizer::MapPlain(const unsigned char *p, unsigned char *out,
	int *hitsPtr)
{
    const int width = view.width, size = view.pixelSize;
    const int alpha = view.alpha, green = view.green, blue = view.blue;
    uint32_t lastKey = 0;
    int last = 0, lookups = 0, hits = 0;
    for (int x = 0; x < width; x++, p += size) {
	if (alpha != 0 && p[alpha] == 0) {
	    out[x] = (unsigned char) transparent;
	    continue;
	}
	const int r = p[0], g = p[green], b = p[blue];
	const uint32_t key = GifKey(r, g, b);
	if (key != lastKey) {
	    lastKey = key;
	    lookups++;
	    if (!cached) {
		last = Nearest(r, g, b);
	    } else {
		const uint32_t rgb = key & 0xFFFFFF;
		uint32_t *slot = cacheSlot
			+ ((rgb * 2654435761u) >> (32 - GIF_CACHE_BITS));
		if ((*slot >> 8) == rgb) {
		    last = (int) (*slot & 0xFF);
		    hits++;
		} else {
		    last = Nearest(r, g, b);
		    *slot = (rgb << 8) | (uint32_t) last;
		}
	    }
	}
	out[x] = (unsigned char) last;
    }
    *hitsPtr = hits;
    return lookups;
}

/* A component with its diffused error (in 16ths), kept in 0 .. 255. */
inline int
GifDiffused(int value, int error16)
{
    int v = value + ((error16 + 8) >> 4);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

/*
 * GifQuantizer::MapDithered --
 *	Maps one row, starting at pixel p, with Floyd-Steinberg error
 *	diffusion: 7/16 of a pixel's error to the next pixel of the row, 3/16,
 *	5/16 and 1/16 to the three below it.  Even rows go left to right, odd
 *	ones right to left.  Transparent pixels pass no error on.
 */

void
GifQuantizer::MapDithered(const unsigned char *p, unsigned char *out)
{
    const int width = view.width, size = view.pixelSize;
    const int alpha = view.alpha, green = view.green, blue = view.blue;
    /* This row's errors from the row above, and the next row's, each with
     * a margin pixel at both ends; the rows swap roles every row. */
    int32_t *cur = (int32_t *) errors.Get() + (row & 1) * 3 * (width + 2);
    int32_t *below = (int32_t *) errors.Get()
	    + ((row & 1) ^ 1) * 3 * (width + 2);
    memset(below, 0, sizeof(int32_t) * 3 * (width + 2));

    const int step = (row & 1) ? -1 : 1;
    int x = step > 0 ? 0 : width - 1;
    int er = 0, eg = 0, eb = 0;		/* Error of the previous pixel. */
    for (int i = 0; i < width; i++, x += step) {
	const unsigned char *q = p + (ptrdiff_t) x * size;
	int32_t *e = cur + 3 * (x + 1);
	int32_t *d = below + 3 * (x + 1);
	if (alpha != 0 && q[alpha] == 0) {
	    out[x] = (unsigned char) transparent;
	    er = eg = eb = 0;
	    continue;
	}
	const int r = GifDiffused(q[0], e[0] + 7 * er);
	const int g = GifDiffused(q[green], e[1] + 7 * eg);
	const int b = GifDiffused(q[blue], e[2] + 7 * eb);
	const int entry = Near(r, g, b);
	out[x] = (unsigned char) entry;
	er = r - palette[entry][0];
	eg = g - palette[entry][1];
	eb = b - palette[entry][2];
	/* Behind, under and ahead of the pixel in the row below. */
	int32_t *back = d - 3 * step, *ahead = d + 3 * step;
	back[0] += 3 * er;
	back[1] += 3 * eg;
	back[2] += 3 * eb;
	d[0] += 5 * er;
	d[1] += 5 * eg;
	d[2] += 5 * eb;
	ahead[0] += er;
	ahead[1] += eg;
	ahead[2] += eb;
    }
}

bool
GifQuantizer::Build(const GifPixelView &pixels, int colors, bool diffuse)
{
    view = pixels;
    row = 0;
    cacheRest = 0;
    count = 0;
    transparent = -1;
    first = 0;
    if (colors < 2) {
	colors = 2;
    } else if (colors > GIF_QUANT_MAX_COLORS) {
	colors = GIF_QUANT_MAX_COLORS;
    }
    memset(palette, 255, sizeof(palette));
    if (ChooseExact(colors)) {
	/* Every pixel finds its own colour: nothing to diffuse. */
	diffuse = false;
    } else if (!ChooseWu(colors)) {
	return false;
    }
    if (transparent >= 0) {
	memset(palette[transparent], GIF_TRANSPARENT_GREY, 3);
    }
    return PrepareMapping(diffuse);
}

void
GifQuantizer::MapRow(unsigned char *out)
{
    const unsigned char *p = view.red + (ptrdiff_t) row * view.pitch;
    if (dither) {
	MapDithered(p, out);
    } else if (cacheRest > 0) {
	int hits;
	MapPlain<false>(p, out, &hits);
	cacheRest--;
    } else {
	/* Colours that mostly miss the cache (a noisy photo) cost more with
	 * it than without: then the next rows do without and the cache is
	 * tried again after them (the first rows fill it).  Either way the
	 * entries are the same. */
	int hits;
	const int lookups = MapPlain<true>(p, out, &hits);
	if (row >= GIF_CACHE_REST && 5 * hits < 2 * lookups) {
	    cacheRest = GIF_CACHE_REST;
	}
    }
    row++;
}
