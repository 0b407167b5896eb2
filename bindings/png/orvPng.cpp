/*
 * orvPng.cpp --
 *
 *	The library package "orvpng": links the system libpng (1.6 series)
 *	and hands the PNG plug-in a table of its functions as the client data
 *	of the package announcement.
 */

#define ORV_PNG_IMPLEMENTATION
#include <tcl.h>

#include "orvExport.h"
#include "orvPng.h"

namespace {

const OrvPngStubs orvPngStubs = ORV_PNG_TABLE;

} // namespace

/*
 * Orvpng_Init --
 *	Binds Tcl, checks that the libpng loaded belongs to the 1.6 series
 *	the table was built for, and provides the package with the table.
 *	Returns TCL_OK or TCL_ERROR with a message.
 */

extern "C" ORV_EXPORT int
Orvpng_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    png_uint_32 found = png_access_version_number();
    if (found / 100 != PNG_LIBPNG_VER / 100) {
	Tcl_Obj *msg = Tcl_ObjPrintf("orvpng: built for libpng %s, but "
		"libpng %u.%u.%u is loaded", PNG_LIBPNG_VER_STRING,
		(unsigned) (found / 10000), (unsigned) (found / 100 % 100),
		(unsigned) (found % 100));
	Tcl_SetObjResult(interp, msg);
	return TCL_ERROR;
    }
    return Tcl_PkgProvideEx(interp, ORV_PNG_PACKAGE, ORV_PNG_VERSION,
	    (void *) &orvPngStubs) == TCL_OK ? TCL_OK : TCL_ERROR;
}

extern "C" ORV_EXPORT int
Orvpng_SafeInit(Tcl_Interp *interp)
{
    return Orvpng_Init(interp);
}
