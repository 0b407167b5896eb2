/*
 * orvLimitCmd.cpp --
 *
 *	The pixel limit of the process (orvBase.h) and the command
 *	"orv::base::limit" that reads and sets it.
 */

#include <stdlib.h>

#include <atomic>

#include "orvBaseInt.h"

namespace orvbase {

namespace {

/*
 * The limit of the process (0: none).  Every interpreter of every thread
 * reads it at each match and read; a script's change applies from the
 * next call on.
 */
std::atomic<Tcl_WideInt> pixelLimit{ORV_DEFAULT_PIXEL_LIMIT};

/* Set once ORV_MAX_PIXELS has been taken (at the first successful load
 * in the process); guarded by limitMutex. */
bool pixelLimitFromEnvironment = false;
TCL_DECLARE_MUTEX(limitMutex)

/*
 * ParseLimit --
 *	Reads a pixel limit: a whole number, 0 or more.  Returns TCL_OK with
 *	*limitPtr, or TCL_ERROR with "bad pixel limit ..." in the result
 *	(when interp is not null).
 */

int
ParseLimit(Tcl_Interp *interp, Tcl_Obj *value, Tcl_WideInt *limitPtr)
{
    Tcl_WideInt limit;
    if (Tcl_GetWideIntFromObj(nullptr, value, &limit) != TCL_OK
	    || limit < 0) {
	if (interp != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad pixel limit \"%s\": "
		    "must be a whole number of pixels, 0 for no limit",
		    Tcl_GetString(value)));
	    Tcl_SetErrorCode(interp, "ORV", "BASE", "OPTION",
		    (char *) nullptr);
	}
	return TCL_ERROR;
    }
    *limitPtr = limit;
    return TCL_OK;
}

} // namespace

int
TakeLimitFromEnvironment(Tcl_Interp *interp)
{
    int result = TCL_OK;
    Tcl_MutexLock(&limitMutex);
    if (!pixelLimitFromEnvironment) {
	const char *text = getenv(ORV_PIXEL_LIMIT_VARIABLE);
	if (text != nullptr && text[0] != '\0') {
	    Tcl_Obj *value = Tcl_NewStringObj(text, -1);
	    Tcl_IncrRefCount(value);
	    Tcl_WideInt limit;
	    if (ParseLimit(interp, value, &limit) == TCL_OK) {
		pixelLimit = limit;
	    } else {
		Tcl_AppendResult(interp, " (environment variable ",
			ORV_PIXEL_LIMIT_VARIABLE, ")", (char *) nullptr);
		result = TCL_ERROR;
	    }
	    Tcl_DecrRefCount(value);
	}
	pixelLimitFromEnvironment = result == TCL_OK;
    }
    Tcl_MutexUnlock(&limitMutex);
    return result;
}

int
LimitCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const kinds[] = {"pixels", nullptr};
    int kind;
    if (objc < 2 || objc > 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "pixels ?N?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], kinds, "limit", 0, &kind)
	    != TCL_OK) {
	Tcl_SetErrorCode(interp, "ORV", "BASE", "OPTION", (char *) nullptr);
	return TCL_ERROR;
    }
    if (objc == 3) {
	Tcl_WideInt limit;
	if (ParseLimit(interp, objv[2], &limit) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (clientData != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj("can't change the "
		    "pixel limit in a safe interpreter", -1));
	    Tcl_SetErrorCode(interp, "ORV", "BASE", "SAFE", (char *) nullptr);
	    return TCL_ERROR;
	}
	pixelLimit = limit;
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(pixelLimit));
    return TCL_OK;
}

Tcl_WideInt
PixelLimit()
{
    return pixelLimit;
}

} // namespace orvbase
