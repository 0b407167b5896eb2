/*
 * tiffEntry.cpp --
 *
 *	The photo format "tiff" on the shared skeleton, and the entry points
 *	of the TIFF plug-in (package orv::tiff), which bind the libtiff table
 *	of the package orvtiff after orv::base.
 */

#include "orvFrame.h"
#include "tiff.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct TiffTraits {
    static constexpr const char *errorName = "TIFF";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 'I';	/* Intel order, "II" ... */
    static const int signature2 = 'M';	/* ... or Motorola, "MM". */

    typedef TiffReadState State;
    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *) {
	return TiffHeader(st, format, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return TiffRead(interp, st, name, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return TiffInfo(interp, st, name, dict);
    }

    typedef TiffWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return TiffCheckWrite(interp, format, block, ws);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out,
	    const char *fileName, WriteState *ws,
	    Tk_PhotoImageBlock *block) {
	return TiffWrite(interp, out, fileName, ws, block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(tiff, Tiff, TiffTraits, TiffBindLibrary)
