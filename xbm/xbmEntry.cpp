/*
 * xbmEntry.cpp --
 *
 *	The photo format "xbm" on the shared skeleton, and the entry points
 *	of the XBM plug-in (package orv::xbm).  The format takes no options.
 */

#include "orvFrame.h"
#include "xbm.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct XbmTraits {
    static constexpr const char *errorName = "XBM";
    static const int family = ORV_FAMILY_TEXT;
    static const int signature = 0;

    typedef XbmReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return XbmReadHeader(st, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *, Tk_PhotoHandle photo, OrvRegion *r) {
	return XbmReadImage(interp, st, name, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return XbmInfo(interp, st, name, dict);
    }

    typedef XbmWriteState WriteState;
    static int Write(Tcl_Interp *, OrvWriter *out, const char *fileName,
	    WriteState *, Tk_PhotoImageBlock *block) {
	return XbmWriteImage(out, OrvOutputName(fileName), block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(xbm, Xbm, XbmTraits, nullptr)
