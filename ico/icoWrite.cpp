/*
 * icoWrite.cpp --
 *
 *	The photo format "ico", writing side: an icon of one entry, stored as
 *	PNG when a side is 256 (as Windows keeps its large icons), else as a
 *	32-bit bitmap with its alpha channel and an AND mask of the wholly
 *	transparent pixels, which viewers without alpha use.
 */

#include <string.h>

#include "ico.h"

namespace {

/*
 * IcoWriteDirectory --
 *	Writes the header and the one entry of an image of the block's size
 *	whose data of size bytes follows at once.
 */

void
IcoWriteDirectory(OrvWriter *out, const Tk_PhotoImageBlock *block,
	uint32_t size)
{
    unsigned char d[ICO_HEADER + ICO_ENTRY];
    memset(d, 0, sizeof(d));
    d[2] = ICO_ICON;
    d[4] = 1;
    d[6] = (unsigned char) (block->width % ICO_MAX_SIDE);
    d[7] = (unsigned char) (block->height % ICO_MAX_SIDE);
    d[10] = 1;			/* Planes. */
    d[12] = 32;			/* Bits per pixel. */
    BmpPut32(d + 14, size);
    BmpPut32(d + 18, ICO_HEADER + ICO_ENTRY);
    out->Bytes(d, sizeof(d));
}

} // namespace

int
IcoTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	Tk_PhotoImageBlock *block, WriteState *ws)
{
    if (OrvCheckWriteSides(interp, block, ICO_MAX_SIDE, "ICO") != TCL_OK) {
	return TCL_ERROR;
    }
    ws->png = block->width == ICO_MAX_SIDE || block->height == ICO_MAX_SIDE;
    if (ws->png) {
	return PngTraits::CheckWrite(interp, nullptr, nullptr, block,
		&ws->pngWrite);
    }
    return TCL_OK;
}

int
IcoTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	WriteState *ws, Tk_PhotoImageBlock *block)
{
    const int w = block->width, h = block->height;
    if (ws->png) {
	/* The PNG first, for its length in the directory. */
	OrvDString png;
	OrvWriter mem;
	mem.InitText(png.Get());
	if (PngTraits::Write(interp, &mem, nullptr, &ws->pngWrite, block)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (mem.Failed()) {
	    return OrvFail(interp, ORV_ERR_NOMEM,
		    "not enough free memory for image data");
	}
	IcoWriteDirectory(out, block, (uint32_t) Tcl_DStringLength(png.Get()));
	out->Bytes(Tcl_DStringValue(png.Get()),
		(size_t) Tcl_DStringLength(png.Get()));
	return TCL_OK;
    }

    /* A bitmap: header (the height counting the AND mask), pixels and
     * mask, rows bottom-up. */
    const uint32_t maskRow = ((uint32_t) w + 31) / 32 * 4;
    const uint32_t pixelBytes = 4u * w * h;
    const uint32_t size = BMP_INFO_HEADER + pixelBytes + maskRow * h;
    IcoWriteDirectory(out, block, size);
    unsigned char hd[BMP_INFO_HEADER];
    memset(hd, 0, sizeof(hd));
    BmpPut32(hd, BMP_INFO_HEADER);
    BmpPut32(hd + 4, (uint32_t) w);
    BmpPut32(hd + 8, 2u * h);
    hd[12] = 1;
    hd[14] = 32;
    BmpPut32(hd + 20, pixelBytes + maskRow * h);
    out->Bytes(hd, sizeof(hd));

    const int alpha = OrvFindAlpha(block);
    const int o0 = block->offset[0], o1 = block->offset[1];
    const int o2 = block->offset[2], step = block->pixelSize;
    unsigned char row[4 * ICO_MAX_SIDE];
    for (int y = h - 1; y >= 0; y--) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch;
	for (int x = 0; x < w; x++, p += step) {
	    row[4 * x] = p[o2];
	    row[4 * x + 1] = p[o1];
	    row[4 * x + 2] = p[o0];
	    row[4 * x + 3] = alpha >= 0 ? p[alpha] : 255;
	}
	out->Bytes(row, 4 * (size_t) w);
    }
    for (int y = h - 1; y >= 0; y--) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch;
	unsigned char mask[ICO_MAX_SIDE / 8] = {0};
	for (int x = 0; x < w && alpha >= 0; x++, p += step) {
	    if (p[alpha] == 0) {
		mask[x >> 3] |= (unsigned char) (0x80 >> (x & 7));
	    }
	}
	out->Bytes(mask, maskRow);
    }
    return TCL_OK;
}
