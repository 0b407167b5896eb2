/*
 * windowWrite.cpp --
 *
 *	Writing the photo format "window": a photo cannot be written as a
 *	window, so both procedures fail with a message that says so (error
 *	code ORV WINDOW UNSUPPORTED), before any file is opened: no file is
 *	created and an existing one is left as it was.
 */

#include "window.h"

namespace {

/* Leaves the refusal in the result.  Returns TCL_ERROR. */
int
WindowCannotWrite(Tcl_Interp *interp)
{
    OrvErrorScope scope("WINDOW");
    Tcl_ResetResult(interp);
    return OrvFail(interp, ORV_ERR_UNSUPPORTED,
	    "the window format cannot be written");
}

} // namespace

int
WindowFileWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	Tk_PhotoImageBlock *)
{
    return WindowCannotWrite(interp);
}

int
WindowStringWrite(Tcl_Interp *interp, Tcl_Obj *, Tk_PhotoImageBlock *)
{
    return WindowCannotWrite(interp);
}
