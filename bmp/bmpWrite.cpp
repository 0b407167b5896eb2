/*
 * bmpWrite.cpp --
 *
 *	The photo format "bmp", writing side: opaque photos as 24-bit
 *	BI_RGB bitmaps with a 40-byte header, photos with a pixel that is
 *	not opaque as 32-bit BITMAPV5 bitmaps with red, green, blue and
 *	alpha masks; rows bottom-up, as every reader expects.
 */

#include <stdio.h>
#include <string.h>

#include "bmp.h"

namespace {

/* Pixels per metre written: 72 dots per inch. */
const uint32_t BMP_PIXELS_PER_METRE = 2835;

/* The colour space of the V5 header: "sRGB" as a number. */
const uint32_t BMP_LCS_SRGB = 0x73524742u;

/* Rendering intent of the V5 header: LCS_GM_IMAGES. */
const uint32_t BMP_INTENT_IMAGES = 4;

} // namespace

int
BmpTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	Tk_PhotoImageBlock *block, WriteState *ws)
{
    ws->alphaOffset = OrvFindAlpha(block);
    ws->alpha = false;
    if (ws->alphaOffset >= 0) {
	for (int y = 0; y < block->height && !ws->alpha; y++) {
	    const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch
		    + ws->alphaOffset;
	    for (int x = 0; x < block->width; x++, p += block->pixelSize) {
		if (*p != 255) {
		    ws->alpha = true;
		    break;
		}
	    }
	}
    }
    const uint64_t header = BMP_FILE_HEADER
	    + (ws->alpha ? BMP_V5_HEADER : BMP_INFO_HEADER);
    const uint64_t rowBytes = ((uint64_t) block->width
	    * (ws->alpha ? 4 : 3) + 3) & ~(uint64_t) 3;
    const uint64_t total = header + rowBytes * (uint64_t) block->height;
    if (block->width < 1 || block->height < 1 || total > 0xFFFFFFFFu) {
	char text[160];
	snprintf(text, sizeof(text), "can't write an image of %d x %d pixels "
		"as BMP: its file would pass the 4 GB that BMP can describe",
		block->width, block->height);
	return OrvFail(interp, ORV_ERR_TOOBIG, text);
    }
    ws->rowBytes = (uint32_t) rowBytes;
    ws->fileSize = (uint32_t) total;
    return TCL_OK;
}

int
BmpTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	WriteState *ws, Tk_PhotoImageBlock *block)
{
    const int headerSize = ws->alpha ? BMP_V5_HEADER : BMP_INFO_HEADER;
    unsigned char h[BMP_FILE_HEADER + BMP_V5_HEADER];
    memset(h, 0, sizeof(h));
    h[0] = 'B';
    h[1] = 'M';
    BmpPut32(h + 2, ws->fileSize);
    BmpPut32(h + 10, BMP_FILE_HEADER + headerSize);
    unsigned char *d = h + BMP_FILE_HEADER;
    BmpPut32(d, headerSize);
    BmpPut32(d + 4, (uint32_t) block->width);
    BmpPut32(d + 8, (uint32_t) block->height);
    BmpPut16(d + 12, 1);
    BmpPut16(d + 14, ws->alpha ? 32 : 24);
    BmpPut32(d + 16, ws->alpha ? BMP_BITFIELDS : BMP_RGB);
    BmpPut32(d + 20, ws->fileSize - BMP_FILE_HEADER - headerSize);
    BmpPut32(d + 24, BMP_PIXELS_PER_METRE);
    BmpPut32(d + 28, BMP_PIXELS_PER_METRE);
    if (ws->alpha) {
	BmpPut32(d + 40, 0x00FF0000u);
	BmpPut32(d + 44, 0x0000FF00u);
	BmpPut32(d + 48, 0x000000FFu);
	BmpPut32(d + 52, 0xFF000000u);
	BmpPut32(d + 56, BMP_LCS_SRGB);
	BmpPut32(d + 108, BMP_INTENT_IMAGES);
    }
    out->Bytes(h, BMP_FILE_HEADER + (size_t) headerSize);

    OrvBuffer row;
    if (!row.AllocateZeroed(ws->rowBytes, interp)) {
	return TCL_ERROR;
    }
    const int o0 = block->offset[0], o1 = block->offset[1];
    const int o2 = block->offset[2], oa = ws->alphaOffset;
    const int step = block->pixelSize;
    for (int y = block->height - 1; y >= 0 && !out->Failed(); y--) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch;
	unsigned char *o = row.Get();
	if (ws->alpha) {
	    for (int x = 0; x < block->width; x++, p += step, o += 4) {
		o[0] = p[o2];
		o[1] = p[o1];
		o[2] = p[o0];
		o[3] = p[oa];
	    }
	} else {
	    for (int x = 0; x < block->width; x++, p += step, o += 3) {
		o[0] = p[o2];
		o[1] = p[o1];
		o[2] = p[o0];
	    }
	}
	out->Bytes(row.Get(), ws->rowBytes);
    }
    return TCL_OK;
}
