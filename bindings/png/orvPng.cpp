/*
 * orvPng.cpp --
 *
 *	The library package "orvpng": links the system libpng (1.6 series)
 *	and hands the PNG plug-in a table of its functions as the client data
 *	of the package announcement.
 */

#define ORV_PNG_IMPLEMENTATION
#include <tcl.h>

#include "orvBinding.h"
#include "orvPng.h"

namespace {

const OrvPngStubs orvPngStubs = ORV_PNG_TABLE;

/*
 * PngCheckLoaded --
 *	Checks that the libpng loaded belongs to the 1.6 series the table
 *	was built for.  Returns TCL_OK, or TCL_ERROR with a message.
 */

int
PngCheckLoaded(Tcl_Interp *interp)
{
    png_uint_32 found = png_access_version_number();
    if (found / 100 != PNG_LIBPNG_VER / 100) {
	Tcl_Obj *msg = Tcl_ObjPrintf("orvpng: built for libpng %s, but "
		"libpng %u.%u.%u is loaded", PNG_LIBPNG_VER_STRING,
		(unsigned) (found / 10000), (unsigned) (found / 100 % 100),
		(unsigned) (found % 100));
	Tcl_SetObjResult(interp, msg);
	return TCL_ERROR;
    }
    return TCL_OK;
}

} // namespace

ORV_BINDING_PACKAGE(Orvpng, ORV_PNG_PACKAGE, ORV_PNG_VERSION, orvPngStubs,
	PngCheckLoaded)
