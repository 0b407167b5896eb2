/*
 * orvTiff.cpp --
 *
 *	The library package "orvtiff": links the system libtiff and hands the
 *	TIFF plug-in a table of its functions as the client data of the
 *	package announcement.
 */

#define ORV_TIFF_IMPLEMENTATION
#include <stdio.h>
#include <tcl.h>

#include "orvBinding.h"
#include "orvTiff.h"

namespace {

const OrvTiffStubs orvTiffStubs = ORV_TIFF_TABLE;

/*
 * TiffLoadedVersion --
 *	Reads the release of the libtiff loaded from its version text
 *	("LIBTIFF, Version 4.5.0\n...").  Returns true with the three
 *	numbers, false when the text has another form.
 */

bool
TiffLoadedVersion(int *major, int *minor, int *patch)
{
    const char *text = TIFFGetVersion();
    *patch = 0;
    return text != nullptr && sscanf(text, "LIBTIFF, Version %d.%d.%d",
	    major, minor, patch) >= 2;
}

/*
 * TiffCheckLoaded --
 *	Checks that the libtiff loaded is of the release the table was built
 *	for or a later one of the same major version.  Returns TCL_OK, or
 *	TCL_ERROR with a message.
 */

int
TiffCheckLoaded(Tcl_Interp *interp)
{
    int major, minor, patch, wantMajor = 0, wantMinor = 0, wantPatch = 0;
    sscanf(ORV_TIFF_VERSION, "%d.%d.%d", &wantMajor, &wantMinor,
	    &wantPatch);
    if (!TiffLoadedVersion(&major, &minor, &patch) || major != wantMajor
	    || minor < wantMinor) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("orvtiff: built for libtiff "
		"%s, but the libtiff loaded says \"%s\"", ORV_TIFF_VERSION,
		TIFFGetVersion() ? TIFFGetVersion() : ""));
	return TCL_ERROR;
    }
    return TCL_OK;
}

} // namespace

ORV_BINDING_PACKAGE(Orvtiff, ORV_TIFF_PACKAGE, ORV_TIFF_VERSION,
	orvTiffStubs, TiffCheckLoaded)
