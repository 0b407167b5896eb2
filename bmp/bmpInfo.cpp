/*
 * bmpInfo.cpp --
 *
 *	The header facts of BMP data for orv::bmp::info: the file header and
 *	the bitmap's information header, and the masks after it, read
 *	without touching the pixels.
 */

#include <stdio.h>

#include "bmp.h"

// Works on the header alone, so a valid bitmap whose pixels can't be decoded (BMP_DIB_UNSUPPORTED,
// such as JPEG inside) is still described; only BMP_DIB_BAD or a header cut short fails.
int
BmpTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    unsigned char start[2] = {0, 0};
    // Peeks without consuming, because BmpCheckHeader reads the same two bytes again; data shorter
    // than that leaves zeros and fails the test below.
    if (in->Available() >= 2 || (in->Fill() && in->Available() >= 2)) {
	start[0] = in->Data()[0];
	start[1] = in->Data()[1];
    }
    if (start[0] != 'B' || start[1] != 'M') {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not BMP data");
    }
    BmpFile file;
    int width, height;
    if (!BmpCheckHeader(in, &width, &height, &file)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read BMP header of \"",
		name, "\"");
    }
    BmpDib *dib = &file.dib;
    // Must come before the masks and alpha are reported, since masks stored after a 40-byte header
    // are not in dib until now. The 0 asks for no colour table bytes.
    if (file.verdict == BMP_DIB_OK && dib->maskBytes > 0) {
	uint64_t used;
	if (BmpReadColours(interp, in, dib, 0, &used) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    OrvInfoInt(dict, "width", dib->width);
    OrvInfoInt(dict, "height", dib->height);
    OrvInfoInt(dict, "bits", dib->bits);
    OrvInfoText(dict, "compression", BmpCompressionName(dib->compression));
    OrvInfoInt(dict, "header", dib->headerSize);
    OrvInfoText(dict, "origin", dib->topDown ? "top-down" : "bottom-up");
    OrvInfoInt(dict, "colours", dib->bits <= 8 ? dib->tableEntries : 0);
    Tcl_Obj *masks = Tcl_NewListObj(0, nullptr);
    if (dib->bits == 16 || dib->bits == 32) {
	for (int c = 0; c < 4; c++) {
	    char text[16];
	    snprintf(text, sizeof(text), "0x%08x", (unsigned) dib->mask[c]);
	    Tcl_ListObjAppendElement(nullptr, masks, Tcl_NewStringObj(text, -1));
	}
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("masks", -1), masks);
    // Tells of the mask only: an image whose alpha values are all 0 still gives 1 here, though
    // Read shows it as opaque.
    OrvInfoInt(dict, "alpha", BmpHasAlpha(dib) ? 1 : 0);
    OrvInfoInt(dict, "offset", file.offset);
    return TCL_OK;
}
