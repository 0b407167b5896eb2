/*
 * pngEntry.cpp --
 *
 *	The photo format "png" on the shared skeleton, and the entry points
 *	of the PNG plug-in (package orv::png), which bind the libpng table
 *	of the package orvpng after orv::base.
 */

#include "orvFrame.h"
#include "png.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct PngTraits {
    static constexpr const char *errorName = "PNG";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 0x89;

    typedef PngReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return PngCheckHeader(&st->in, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return PngRead(interp, &st->in, name, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return PngInfo(interp, &st->in, name, dict);
    }

    typedef PngWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return PngCheckWrite(interp, format, block, ws);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    WriteState *ws, Tk_PhotoImageBlock *block) {
	return PngWriteImage(interp, out, ws, block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(png, Png, PngTraits, PngBindLibrary)
