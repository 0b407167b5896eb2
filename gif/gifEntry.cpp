/*
 * gifEntry.cpp --
 *
 *	The photo format "gif" on the shared skeleton, and the entry points
 *	of the GIF plug-in (package orv::gif).
 */

#include "orvFrame.h"
#include "gif.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct GifTraits {
    static constexpr const char *errorName = "GIF";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 'G';
    static constexpr const char *inlineName = "inline data";

    typedef GifReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return GifReadHeader(st, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return GifReadImageData(interp, st, name, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return GifInfo(interp, &st->in, name, dict);
    }

    typedef GifWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return GifCheckWrite(interp, format, block, ws);
    }
    static int Write(Tcl_Interp *, OrvWriter *out, const char *,
	    WriteState *ws, Tk_PhotoImageBlock *block) {
	return GifWriteImage(out, ws, block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(gif, Gif, GifTraits, nullptr)
