/*
 * xpmEntry.cpp --
 *
 *	The photo format "xpm" on the shared skeleton, and the entry points
 *	of the XPM plug-in (package orv::xpm).  The format takes no options.
 */

#include "orvFrame.h"
#include "xpm.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct XpmTraits {
    static constexpr const char *errorName = "XPM";
    static const int family = ORV_FAMILY_TEXT;
    static const int signature = 0;

    typedef XpmReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	int ncolors, cpp;
	return XpmReadHeader(st, widthPtr, heightPtr, &ncolors, &cpp);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *, Tk_PhotoHandle photo, OrvRegion *r) {
	return XpmReadImage(interp, st, name, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return XpmInfo(interp, st, name, dict);
    }

    typedef XpmWriteState WriteState;
    static constexpr const char *writeBufferSize = "131072";
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return XpmCheckWrite(interp, block, ws);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out,
	    const char *fileName, WriteState *ws, Tk_PhotoImageBlock *block) {
	return XpmWriteImage(interp, out, OrvOutputName(fileName), ws, block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(xpm, Xpm, XpmTraits, nullptr)
