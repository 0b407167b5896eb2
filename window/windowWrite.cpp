/*
 * windowWrite.cpp --
 *
 *	Writing the photo format "window": a photo cannot be written as a
 *	window, so both procedures do nothing and succeed.  No file is
 *	created and the interpreter result is left as it is.
 */

#include "window.h"

int
WindowFileWrite(Tcl_Interp *, const char *, Tcl_Obj *, Tk_PhotoImageBlock *)
{
    return TCL_OK;
}

int
WindowStringWrite(Tcl_Interp *, Tcl_Obj *, Tk_PhotoImageBlock *)
{
    return TCL_OK;
}
