/*
 * jpegEntry.cpp --
 *
 *	Entry points of the JPEG plug-in (package orv::jpeg).  Its library
 *	step binds the package "orvjpeg" and checks the library it hands out.
 */

#include "jpeg.h"
#include "orvFrame.h"

static Tk_PhotoImageFormat *const jpegFormats[] = {&jpegFormat, nullptr};

/* The library step of the entry sequence: TCL_OK when the probe passes. */
static int
JpegBindLibrary(Tcl_Interp *interp)
{
    return JpegLibraryProbe(interp) == 0 ? TCL_OK : TCL_ERROR;
}

static const OrvPlugin jpegPlugin = {
    "orv::jpeg",		/* package provided */
    jpegFormats,		/* photo formats registered */
    nullptr,			/* no image type */
    JpegBindLibrary		/* binds and checks libjpeg */
};

ORV_PLUGIN_ENTRY(jpeg, jpegPlugin)
