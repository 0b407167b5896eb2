/*
 * tgaInfo.cpp --
 *
 *	The header facts of TGA data for orv::tga::info: the header, the
 *	identification field, and what a 2.0 footer and extension area add.
 */

#include <string.h>

#include "tga.h"

// Fills dict with what TgaCheckHeader finds, then reads the identification field from the same
// reader, which that check leaves just past the 18 header bytes; nothing may be read in between.
int
TgaTraits::Info(Tcl_Interp *interp, TgaReadState *st, const char *name,
	Tcl_Obj *dict)
{
    TgaHeader h;
    if (!TgaCheckHeader(st, &h)) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not TGA data");
    }
    static const char *const kinds[] = {
	nullptr, "colormapped", "truecolor", "grey"
    };
    static const char *const origins[] = {
	"bottom-left", "bottom-right", "top-left", "top-right"
    };
    static const char *const attributes[] = {
	"none", "ignore", "retain", "alpha", "premultiplied"
    };
    OrvInfoInt(dict, "width", h.width);
    OrvInfoInt(dict, "height", h.height);
    OrvInfoInt(dict, "type", h.imageType);
    // The check admits only base types 1 to 3, so the null entry is never picked: type 10 gives 2,
    // "truecolor".
    OrvInfoText(dict, "kind", kinds[h.imageType & ~TGA_TYPE_RLE]);
    OrvInfoText(dict, "compression",
	    (h.imageType & TGA_TYPE_RLE) ? "rle" : "none");
    OrvInfoInt(dict, "bits", h.depth);
    OrvInfoInt(dict, "alphabits", h.descriptor & TGA_DESC_ALPHA);
    // Descriptor 0x28 gives 0x20 >> 4 = 2, "top-left".
    OrvInfoText(dict, "origin",
	    origins[(h.descriptor & (TGA_DESC_RIGHT | TGA_DESC_TOP)) >> 4]);
    // Without a map these header fields may still be non-zero, hence the forced 0.
    OrvInfoInt(dict, "mapfirst", h.mapType ? h.mapFirst : 0);
    OrvInfoInt(dict, "maplength", h.mapType ? h.mapLength : 0);
    OrvInfoInt(dict, "mapbits", h.mapType ? h.mapBits : 0);
    OrvInfoInt(dict, "version", h.version);
    // Tested first, since -1 would pass the next test and index before the table.
    if (h.attributeType == TGA_ATTR_ABSENT) {
	OrvInfoText(dict, "attribute", "");
    } else if (h.attributeType <= TGA_ATTR_PREMULTIPLIED) {
	OrvInfoText(dict, "attribute", attributes[h.attributeType]);
    } else {
	OrvInfoInt(dict, "attribute", h.attributeType);
    }
    /* The identification field, as bytes (Latin-1 text). */
    unsigned char id[255];
    // The length comes from one byte, so 255 bytes suffice.
    if (!st->in.GetBytes(id, (size_t) h.idLength)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED,
		"TGA identification field ends early");
    }
    int n = h.idLength;
    // Only trailing NULs go; inner ones stay.
    while (n > 0 && id[n - 1] == '\0') {
	n--;
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("id", -1),
	    Tcl_NewByteArrayObj(id, n));
    return TCL_OK;
}
