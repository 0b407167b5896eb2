/*
 * pcxInfo.cpp --
 *
 *	The header facts of PCX data for orv::pcx::info: the 128-byte file
 *	header as it stands, whether or not the reader takes its kind.
 */

#include <string.h>

#include "pcx.h"

/*
 * PcxTraits::Info --
 *	(pcx.h)  Reads the header only.
 */

int
PcxTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    PcxHeader h;
    /* Bytes that do not arrive read as 0xff, which no PCX start has. */
    memset(&h, 0xFF, sizeof(h));
    bool whole = in->GetBytes(&h, PCX_HEADER_SIZE);
    /* The first four bytes: versions 0, 2, 3, 4 and 5 exist, the
     * encoding is 0 or 1, planes have 1, 2, 4 or 8 bits. */
    if (h.manufacturer != PCX_MANUFACTURER || h.version > 5
	    || h.version == 1 || h.encoding > 1 || h.bitsPerPixel == 0
	    || h.bitsPerPixel > 8
	    || (h.bitsPerPixel & (h.bitsPerPixel - 1)) != 0) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not PCX data");
    }
    if (!whole) {
	return OrvFail(interp, ORV_ERR_HEADER, "Can't read PCX header.");
    }
    PcxSwapHeader(&h);
    int width = (int) h.xMax - (int) h.xMin + 1;
    int height = (int) h.yMax - (int) h.yMin + 1;
    if (width <= 0 || height <= 0) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "PCX header of \"", name,
		"\" gives no image: its window ends before it starts");
    }
    /* Colour table entries: 1 plane of 1, 2, 4 or 8 bits, 4 planes of 1
     * bit; true colour has none. */
    int palette = 0;
    if (h.planes == 1) {
	palette = 1 << h.bitsPerPixel;
    } else if (h.planes == 4 && h.bitsPerPixel == 1) {
	palette = 16;
    }
    OrvInfoInt(dict, "version", h.version);
    OrvInfoInt(dict, "width", width);
    OrvInfoInt(dict, "height", height);
    OrvInfoInt(dict, "bits", h.bitsPerPixel);
    OrvInfoInt(dict, "planes", h.planes);
    OrvInfoText(dict, "encoding", h.encoding ? "rle" : "none");
    OrvInfoInt(dict, "bytesperline", h.bytesPerLine);
    OrvInfoInt(dict, "palette", palette);
    return TCL_OK;
}
