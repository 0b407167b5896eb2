/*
 * orvWebp.cpp --
 *
 *	The library package "orvwebp": links the system libwebp and
 *	libwebpdemux and hands the WebP plug-in a table of their functions as
 *	the client data of the package announcement.
 */

#define ORV_WEBP_IMPLEMENTATION
#include <stdio.h>
#include <tcl.h>

#include "orvBinding.h"
#include "orvWebp.h"

namespace {

const OrvWebpStubs orvWebpStubs = ORV_WEBP_TABLE;

/*
 * WebpCheckLoaded --
 *	Checks that the decoder, demuxer and encoder loaded are of the
 *	release the table was built for or a later one of the same major
 *	version.  Returns TCL_OK, or TCL_ERROR with a message.
 */

int
WebpCheckLoaded(Tcl_Interp *interp)
{
    int major = 0, minor = 0, patch = 0;
    sscanf(ORV_WEBP_VERSION, "%d.%d.%d", &major, &minor, &patch);
    const int want = (major << 16) | (minor << 8);
    const int found[] = {WebPGetDecoderVersion(), WebPGetDemuxVersion(),
	WebPGetEncoderVersion()};
    for (int v : found) {
	if ((v >> 16) != major || (v & 0xFFFF00) < want) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("orvwebp: built for "
		    "libwebp %s, but libwebp %d.%d.%d is loaded",
		    ORV_WEBP_VERSION, v >> 16, (v >> 8) & 0xFF, v & 0xFF));
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

} // namespace

ORV_BINDING_PACKAGE(Orvwebp, ORV_WEBP_PACKAGE, ORV_WEBP_VERSION,
	orvWebpStubs, WebpCheckLoaded)
