/*
 * xbmInfo.cpp --
 *
 *	The header facts of X bitmap text for orv::xbm::info: the defines
 *	before the bits.
 */

#include <string.h>

#include "xbm.h"

/*
 * XbmInfo --
 *	(xbm.h)  Reads the header only.
 */

int
XbmTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    /* An X bitmap defines its width first: look for it in the bytes at
     * hand (the first read brings 4096 of a file), without taking them. */
    static const char mark[] = "_width";
    const size_t markLength = sizeof(mark) - 1;
    bool found = false;
    if (st->in.Fill()) {
	const unsigned char *p = st->in.Data();
	size_t n = st->in.Available();
	if (n > 4096) {
	    n = 4096;
	}
	for (size_t i = 0; i + markLength <= n && !found; i++) {
	    found = p[i] == '_' && memcmp(p + i, mark, markLength) == 0;
	}
    }
    if (!found) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not XBM data");
    }
    int width, height;
    if (!Header(st, nullptr, &width, &height, nullptr)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read XBM header "
		"from \"", name, "\"");
    }
    OrvInfoInt(dict, "width", width);
    OrvInfoInt(dict, "height", height);
    if (st->hotSeen == 3) {
	Tcl_Obj *hot[2] = {Tcl_NewLongObj(st->hot[0]),
		Tcl_NewLongObj(st->hot[1])};
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("hotspot", -1),
		Tcl_NewListObj(2, hot));
    }
    return TCL_OK;
}
