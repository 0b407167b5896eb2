/*
 * orvLimit.cpp --
 *
 *	The refusal of an image above the pixel limit and of data that ends
 *	early under strict reading, compiled into every plug-in.  See
 *	orvLimit.h.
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

int
OrvDataEnded(Tcl_Interp *interp, long long rows, long long height)
{
    if (!OrvStrictReads()) {
	return TCL_OK;
    }
    if (rows < 0) {
	rows = 0;
    }
    if (rows > height) {
	rows = height;
    }
    char counts[100];
    snprintf(counts, sizeof(counts), " ends early: %lld of %lld rows came",
	    rows, height);
    Tcl_AppendResult(interp, "image data of \"", OrvErrorSource(), "\"",
	    counts, (char *) nullptr);
    OrvSetErrorKind(interp, ORV_ERR_TRUNCATED, ORV_STRICT_DETAIL);
    return TCL_ERROR;
}
