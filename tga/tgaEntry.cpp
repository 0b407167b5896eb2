/*
 * tgaEntry.cpp --
 *
 *	The photo format "tga" on the shared skeleton, and the entry points
 *	of the TGA plug-in (package orv::tga).
 */

#include "orvFrame.h"
#include "tga.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct TgaTraits {
    static constexpr const char *errorName = "TGA";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = ORV_NO_SIGNATURE;

    typedef TgaReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	TgaHeader h;
	if (!TgaCheckHeader(st, &h)) {
	    return 0;
	}
	*widthPtr = h.width;
	*heightPtr = h.height;
	return 1;
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return TgaReadImage(interp, st, name, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return TgaInfo(interp, st, name, dict);
    }

    typedef TgaWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return TgaCheckWrite(interp, format, block, ws);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    WriteState *ws, Tk_PhotoImageBlock *block) {
	return TgaWriteImage(interp, out, ws, block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(tga, Tga, TgaTraits, nullptr)
