/*
 * orvLimitCmd.cpp --
 *
 *	The settings of the process that every reader applies (orvBase.h):
 *	the pixel limit with the command "orv::base::limit" that reads and
 *	sets it, and strict reading with "orv::base::strict".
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

/* Whether a read of data that ends early fails; read at every read. */
std::atomic<int> strictReads{0};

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

/*
 * RefuseInSafe --
 *	The refusal of a safe interpreter's change to a setting of the
 *	process (what names it).  Returns TCL_ERROR with "can't change the
 *	WHAT in a safe interpreter" and ORV BASE SAFE.
 */

int
RefuseInSafe(Tcl_Interp *interp, const char *what)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("can't change the %s in a safe "
	    "interpreter", what));
    Tcl_SetErrorCode(interp, "ORV", "BASE", "SAFE", (char *) nullptr);
    return TCL_ERROR;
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
	    return RefuseInSafe(interp, "pixel limit");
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

int
StrictCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc > 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "?boolean?");
	Tcl_SetErrorCode(interp, "ORV", "BASE", "USAGE", (char *) nullptr);
	return TCL_ERROR;
    }
    if (objc == 2) {
	int on;
	if (Tcl_GetBooleanFromObj(nullptr, objv[1], &on) != TCL_OK) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad strict setting "
		    "\"%s\": must be a boolean (1 or 0, on or off, true or "
		    "false)", Tcl_GetString(objv[1])));
	    Tcl_SetErrorCode(interp, "ORV", "BASE", "OPTION",
		    (char *) nullptr);
	    return TCL_ERROR;
	}
	if (clientData != nullptr) {
	    return RefuseInSafe(interp, "strict setting");
	}
	strictReads = on ? 1 : 0;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(strictReads));
    return TCL_OK;
}

int
Strict()
{
    return strictReads;
}

} // namespace orvbase
