/*
 * pcxEntry.cpp --
 *
 *	The photo format "pcx" on the shared skeleton, and the entry points
 *	of the PCX plug-in (package orv::pcx).
 */

#include "orvFrame.h"
#include "pcx.h"

namespace {

/* The format's description for the skeleton (orvPhoto.h). */
struct PcxTraits {
    static constexpr const char *errorName = "PCX";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = PCX_MANUFACTURER;

    typedef PcxReadState State;
    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return PcxCheckHeader(&st->in, widthPtr, heightPtr, nullptr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return PcxReadImage(interp, &st->in, name, format, photo, r);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return PcxInfo(interp, &st->in, name, dict);
    }

    typedef PcxWriteState WriteState;
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	return PcxCheckWrite(interp, format, block, &ws->opts);
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    WriteState *ws, Tk_PhotoImageBlock *block) {
	return PcxWriteImage(interp, out, &ws->opts, block, &ws->header);
    }
    /* The report, once the file is in place: never for a failed write. */
    static void Written(WriteState *ws, const char *fileName) {
	if (ws->opts.verbose) {
	    PcxReportHeader(&ws->header, OrvOutputName(fileName),
		    "Saving image:");
	}
    }
};

} // namespace

ORV_PHOTO_PLUGIN(pcx, Pcx, PcxTraits, nullptr)
