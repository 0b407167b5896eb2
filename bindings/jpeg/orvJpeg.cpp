/*
 * orvJpeg.cpp --
 *
 *	The library package "orvjpeg": links the system's libjpeg and hands
 *	the JPEG plug-in a table of its functions as the client data of the
 *	package announcement.
 */

#define ORV_JPEG_IMPLEMENTATION
#include "orvJpeg.h"

#include <tcl.h>

#include "orvExport.h"

namespace {

const OrvJpegStubs orvJpegStubs = ORV_JPEG_TABLE;

} // namespace

/*
 * Orvjpeg_Init --
 *	Binds Tcl and provides the package with the table.  Returns TCL_OK
 *	or TCL_ERROR with a message.
 */

extern "C" ORV_EXPORT int
Orvjpeg_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    return Tcl_PkgProvideEx(interp, ORV_JPEG_PACKAGE, ORV_JPEG_VERSION,
	    (void *) &orvJpegStubs) == TCL_OK ? TCL_OK : TCL_ERROR;
}

extern "C" ORV_EXPORT int
Orvjpeg_SafeInit(Tcl_Interp *interp)
{
    return Orvjpeg_Init(interp);
}
