/*
 * jpegEntry.cpp --
 *
 *	The photo format "jpeg" on the shared skeleton, and the entry points
 *	of the JPEG plug-in (package orv::jpeg), which bind the package
 *	"orvjpeg" and check the library it hands out after orv::base.
 */

#include "jpeg.h"
#include "orvFrame.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct JpegTraits {
    static constexpr const char *errorName = "JPEG";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 0xFF;

    typedef JpegReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return JpegCheckHeader(st, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return JpegRead(interp, st, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return JpegInfo(interp, &st->in, name, dict);
    }

    typedef JpegWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block, WriteState *ws) {
	return JpegCheckWrite(interp, fileName, format, block, ws);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out,
	    const char *fileName, WriteState *ws, Tk_PhotoImageBlock *block) {
	return JpegWrite(interp, out, fileName, ws, block);
    }
};

/* The library step of the entry sequence: TCL_OK when the probe passes. */
int
JpegBindLibrary(Tcl_Interp *interp)
{
    return JpegLibraryProbe(interp) == 0 ? TCL_OK : TCL_ERROR;
}

} // namespace

ORV_PHOTO_PLUGIN(jpeg, Jpeg, JpegTraits, JpegBindLibrary)
