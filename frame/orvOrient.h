/*
 * orvOrient.h --
 *
 *	The eight orientations of the EXIF and TIFF Orientation tag: how a
 *	stored image of w x h pixels is turned and mirrored to be shown as
 *	its maker meant (1 as stored; 2 mirrored left to right; 3 turned
 *	half round; 4 mirrored top to bottom; 5 mirrored about the main
 *	diagonal; 6 turned a quarter clockwise; 7 mirrored about the other
 *	diagonal; 8 turned a quarter anticlockwise), the same pixels as
 *	Pillow's ImageOps.exif_transpose gives.  Any other value is taken as
 *	1.  Readers cut their region in the turned coordinates and copy the
 *	stored pixels through OrvOrientMap.
 */

#ifndef ORV_ORIENT_H
#define ORV_ORIENT_H

#include <stdint.h>
#include <string.h>

/* Whether an orientation swaps width and height (5 .. 8). */
inline bool
OrvOrientSwaps(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

/*
 * Where the pixel (x, y) of the turned image lies in the stored image:
 * sx = x0 + ax * x + bx * y and sy = y0 + ay * x + by * y.
 */

struct OrvOrientMap {
    long x0, ax, bx;		/* Stored column of a turned pixel. */
    long y0, ay, by;		/* Stored row of a turned pixel. */

    /* The map of an orientation for a stored image of w x h pixels. */
    OrvOrientMap(int orientation, long w, long h) {
	/* The table gives, per orientation 1 .. 8, the coefficients with
	 * W = w - 1 and H = h - 1 as multiples in x0 and y0. */
	static const signed char table[8][6] = {
	    /* x0W ax bx y0H ay by */
	    {0, 1, 0, 0, 0, 1},	/* 1 */
	    {1, -1, 0, 0, 0, 1},	/* 2 */
	    {1, -1, 0, 1, 0, -1},	/* 3 */
	    {0, 1, 0, 1, 0, -1},	/* 4 */
	    {0, 0, 1, 0, 1, 0},	/* 5 */
	    {0, 0, 1, 1, -1, 0},	/* 6 */
	    {1, 0, -1, 1, -1, 0},	/* 7 */
	    {1, 0, -1, 0, 1, 0},	/* 8 */
	};
	int i = orientation >= 1 && orientation <= 8 ? orientation - 1 : 0;
	x0 = table[i][0] * (w - 1);
	ax = table[i][1];
	bx = table[i][2];
	y0 = table[i][3] * (h - 1);
	ay = table[i][4];
	by = table[i][5];
    }
    long StoredX(long x, long y) const { return x0 + ax * x + bx * y; }
    long StoredY(long x, long y) const { return y0 + ay * x + by * y; }
};

/*
 * OrvOrientRows --
 *	The stored rows that the turned region of width x height pixels at
 *	(x, y) comes from: *first .. *last.
 */

inline void
OrvOrientRows(const OrvOrientMap &m, long x, long y, long width,
	long height, long *first, long *last)
{
    long a = m.StoredY(x, y), b = m.StoredY(x + width - 1, y + height - 1);
    *first = a < b ? a : b;
    *last = a < b ? b : a;
}

/*
 * OrvOrientCopy --
 *	Writes the turned region of width x height pixels at (x, y) into out
 *	(pixels of P bytes, outPitch bytes per row) from stored pixels of P
 *	bytes whose row firstRow starts at stored and whose rows lie pitch
 *	bytes apart.  P is 1, 3 or 4 (4 when left out).
 */

template <int P>
inline void
OrvOrientCopyPixels(const OrvOrientMap &m, long x, long y, long width,
	long height, const unsigned char *stored, long firstRow, long pitch,
	unsigned char *out, long outPitch)
{
    const long step = P * m.ax + pitch * m.ay;	/* Bytes per turned x. */
    for (long j = 0; j < height; j++) {
	const unsigned char *p = stored
		+ (m.StoredY(x, y + j) - firstRow) * pitch
		+ P * m.StoredX(x, y + j);
	unsigned char *q = out + j * outPitch;
	for (long i = 0; i < width; i++, p += step, q += P) {
	    memcpy(q, p, P);
	}
    }
}

inline void
OrvOrientCopy(const OrvOrientMap &m, long x, long y, long width,
	long height, const unsigned char *stored, long firstRow, long pitch,
	unsigned char *out, long outPitch, int pixelSize = 4)
{
    switch (pixelSize) {
    case 1:
	OrvOrientCopyPixels<1>(m, x, y, width, height, stored, firstRow,
		pitch, out, outPitch);
	break;
    case 3:
	OrvOrientCopyPixels<3>(m, x, y, width, height, stored, firstRow,
		pitch, out, outPitch);
	break;
    default:
	OrvOrientCopyPixels<4>(m, x, y, width, height, stored, firstRow,
		pitch, out, outPitch);
	break;
    }
}

#endif /* ORV_ORIENT_H */
