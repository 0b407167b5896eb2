/*
 * xpmInfo.cpp --
 *
 *	The header facts of XPM text for orv::xpm::info: the values string
 *	after the mark comment.
 */

#include <string.h>

#include "xpm.h"

/*
 * XpmInfo --
 *	(xpm.h)  Reads the header only.
 */

int
XpmTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    /* The mark starts the first line (after blanks): look at the bytes
     * at hand without taking them, so that no long first line of other
     * data is read. */
    bool marked = false;
    if (st->in.Fill()) {
	const char *p = (const char *) st->in.Data();
	marked = XpmMarkAt(p, p + st->in.Available(), XPM_TEXT_PHOTO)
		!= nullptr;
    }
    if (!marked) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not XPM data");
    }
    int width, height, ncolors, cpp;
    if (!XpmReadHeader(st, &width, &height, &ncolors, &cpp)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read raw XPM header");
    }
    OrvInfoInt(dict, "width", width);
    OrvInfoInt(dict, "height", height);
    OrvInfoInt(dict, "palette", ncolors);
    OrvInfoInt(dict, "cpp", cpp);
    return TCL_OK;
}
