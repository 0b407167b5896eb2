/*
 * webpEntry.cpp --
 *
 *	The photo format "webp" on the shared skeleton, and the entry points
 *	of the WebP plug-in (package orv::webp), which bind the libwebp table
 *	of the package orvwebp after orv::base.
 */

#include "orvFrame.h"
#include "webp.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct WebpTraits {
    static constexpr const char *errorName = "WEBP";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 'R';	/* "RIFF" */

    typedef WebpReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	unsigned char buf[WEBP_HEADER_BYTES];
	size_t n = 0;
	for (int c; n < sizeof(buf) && (c = st->in.GetByte()) >= 0; n++) {
	    buf[n] = (unsigned char) c;
	}
	WebpHeader h;
	if (!WebpParseHeader(buf, n, &h)) {
	    return 0;
	}
	*widthPtr = h.width;
	*heightPtr = h.height;
	return 1;
    }
    static int Read(Tcl_Interp *interp, State *st, const char *,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return WebpRead(interp, st, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return WebpInfo(interp, st, name, dict);
    }

    typedef WebpWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return WebpCheckWrite(interp, format, block, ws);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    WriteState *ws, Tk_PhotoImageBlock *block) {
	return WebpWrite(interp, out, ws, block);
    }
};

} // namespace

ORV_PHOTO_PLUGIN(webp, Webp, WebpTraits, WebpBindLibrary)
