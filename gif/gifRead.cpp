/*
 * gifRead.cpp --
 *
 *	The photo format "gif", reading side: recognising GIF87a and GIF89a
 *	data, the walk over the blocks (gifBlocks.cpp) up to the image
 *	chosen with "-index", colour tables, and the image's palette indices
 *	from the LZW decoder (gifLzw.cpp), which become pixels a few rows at
 *	a time on their way to the photo.  The writer is in gifWrite.cpp.
 */

#include <stdint.h>
#include <string.h>

#include "gif.h"
#include "gifLzw.h"
#include "orvHandOver.h"

namespace {

enum {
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

/* --- Rows and passes ---------------------------------------------- */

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

/*
 * GifWalkFailed --
 *	The reader's message for a walk that met no image where it looked
 *	for one, or could not step over one.  Returns TCL_ERROR.
 */

int
GifWalkFailed(Tcl_Interp *interp, GifWalkStep step)
{
    switch (step) {
    case GIF_WALK_TRAILER:
	return OrvFail(interp, ORV_ERR_NOIMAGE, "no image data for this index");
    case GIF_WALK_CUT_LABEL:
	return OrvFail(interp, ORV_ERR_TRUNCATED,
		"error reading extension function code in GIF image");
    case GIF_WALK_CUT_EXTENSION:
	return OrvFail(interp, ORV_ERR_TRUNCATED,
		"error reading extension in GIF image");
    case GIF_WALK_CUT_DESCRIPTOR:
	return OrvFail(interp, ORV_ERR_TRUNCATED,
		"couldn't read left/top/width/height in GIF image");
    case GIF_WALK_CUT_TABLE:
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading color map");
    case GIF_WALK_CUT_CODE_SIZE:
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading GIF image: ",
		Tcl_PosixError(interp));
    case GIF_WALK_BAD_CODE_SIZE:
	return OrvFail(interp, ORV_ERR_MALFORMED,
		"error reading GIF image: malformed image");
    default:
	return OrvFail(interp, ORV_ERR_TRUNCATED,
		"premature end of image data");
    }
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
    int codeBits = st->in.GetByte();
    if (codeBits < 0 || codeBits > GIF_MAX_CODE_SIZE) {
	GifWalkFailed(interp, codeBits < 0 ? GIF_WALK_CUT_CODE_SIZE
		: GIF_WALK_BAD_CODE_SIZE);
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
 *	are transparent then, else opaque black (and a strict read fails
 *	once they are handed over).  Returns TCL_OK or TCL_ERROR with a
 *	message.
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
    if (pos < end) {
	/* The data ended before the rows the region needs. */
	const size_t rows = (pos - GIF_SEED) / (size_t) w;
	return OrvDataEnded(interp, (long long) rows, h);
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
    unsigned char screen[3];	/* The screen descriptor's last bytes. */
    int index, W, H;

    if (GifParseOptions(interp, format, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    /* The screen descriptor: the header (signature and screen size) and
     * its last 3 bytes (flags, background, aspect ratio). */
    if (!Header(st, nullptr, &W, &H, nullptr) || !GifRead(st, screen, 3)) {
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
    if ((screen[0] & 0x80)
	    && !GifReadColorMap(st, 2 << (screen[0] & 7), table)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading color map");
    }

    int status = OrvCutRegionAndGrow(interp, photo, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    GifWalk walk;
    GifWalkStart(&walk, &st->in);
    for (;;) {
	GifWalkStep step = GifWalkNext(&walk);
	if (step != GIF_WALK_IMAGE) {
	    return GifWalkFailed(interp, step);
	}
	/* Every image decoded, shown or skipped, is held to the limit. */
	if (OrvEnforceLimit(interp, GifLittle16(walk.descriptor + 4),
		GifLittle16(walk.descriptor + 6)) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (index == 0) {
	    break;
	}
	/* Skip this image; a negative index never reaches 0. */
	if (index > 0) {
	    index--;
	}
	step = GifWalkSkipImage(&walk);
	if (step != GIF_WALK_OK) {
	    return GifWalkFailed(interp, step);
	}
    }

    /* The chosen image. */
    const unsigned char *buf = walk.descriptor;
    const int transparent = walk.transparent;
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
