/*
 * orvLimit.cpp --
 *
 *	The refusal of an image above the pixel limit, compiled into every
 *	plug-in.  See orvLimit.h.
 */

#include <stdio.h>

#include "orvLimit.h"

int
OrvEnforceLimit(Tcl_Interp *interp, long long width, long long height,
	const char *name)
{
    const Tcl_WideInt limit = OrvPixelLimit();
    if (!OrvExceedsLimit(limit, width, height)) {
	return TCL_OK;
    }
    if (name == nullptr) {
	name = OrvErrorSource();
    }
    char size[100];
    snprintf(size, sizeof(size), " is %lld x %lld pixels, above the limit "
	    "of %lld (", width, height, (long long) limit);
    return OrvFail(interp, ORV_ERR_LIMIT, "image \"", name, "\"", size,
	    ORV_LIMIT_COMMAND, ")");
}
