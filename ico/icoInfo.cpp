/*
 * icoInfo.cpp --
 *
 *	The header facts of icons and cursors for orv::ico::info: the
 *	directory and what each entry's own header says, without decoding
 *	any pixels.
 */

#include "ico.h"

// Scans the directory and the starts of the entries' data, then builds one dictionary per entry
// and the facts of the whole file. Sizes come from an entry's own header where the scan recognised
// it, else from the directory.
int
IcoTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    IcoDirectory dir;
    if (!IcoReadDirectory(&st->in, true, &dir)) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not ICO data");
    }
    // Ranks by the directory's sizes: a 512 x 512 PNG listed with side bytes of 0 counts as 256 x
    // 256.
    const int chosen = IcoLargest(&dir);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i = 0; i < dir.count; i++) {
	const IcoEntry *e = dir.Entry(i);
	const bool known = e->kind != ICO_KIND_UNKNOWN;
	Tcl_Obj *d = Tcl_NewDictObj();
	OrvInfoInt(d, "width", known ? e->dataWidth : e->width);
	OrvInfoInt(d, "height", known ? e->dataHeight : e->height);
	// In a cursor this directory field is the hotspot's y, so an unrecognised entry reports depth
	// 0.
	OrvInfoInt(d, "bits", known ? e->dataBits
		: dir.type == ICO_ICON ? e->bits : 0);
	OrvInfoText(d, "kind", e->kind == ICO_KIND_PNG ? "png"
		: e->kind == ICO_KIND_BMP ? "bmp" : "unknown");
	if (dir.type == ICO_CURSOR) {
	    Tcl_Obj *hot[2] = {Tcl_NewIntObj(e->planes), Tcl_NewIntObj(e->bits)};
	    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("hotspot", -1),
		    Tcl_NewListObj(2, hot));
	}
	OrvInfoInt(d, "offset", e->offset);
	OrvInfoInt(d, "size", e->size);
	Tcl_ListObjAppendElement(nullptr, list, d);
	// True for exactly one entry, as a directory that was read has at least one.
	if (i == chosen) {
	    OrvInfoInt(dict, "width", known ? e->dataWidth : e->width);
	    OrvInfoInt(dict, "height", known ? e->dataHeight : e->height);
	}
    }
    OrvInfoText(dict, "type", dir.type == ICO_ICON ? "icon" : "cursor");
    OrvInfoInt(dict, "count", dir.count);
    OrvInfoInt(dict, "index", chosen);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("entries", -1), list);
    return TCL_OK;
}
