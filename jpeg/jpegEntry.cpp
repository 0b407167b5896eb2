/*
 * jpegEntry.cpp --
 *
 *	The JPEG plug-in (package orv::jpeg): the photo format "jpeg", after
 *	binding the package "orvjpeg" and checking the library it hands out.
 */

#include "jpeg.h"
#include "orvFrame.h"

namespace {

/* Binds and checks the library: TCL_OK when the probe passes. */
int
JpegBindLibrary(Tcl_Interp *interp)
{
    return JpegLibraryProbe(interp) == 0 ? TCL_OK : TCL_ERROR;
}

} // namespace

ORV_PLUGIN(jpeg, JpegBindLibrary, nullptr, ORV_FORMAT(JpegTraits))
