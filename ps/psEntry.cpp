/*
 * psEntry.cpp --
 *
 *	The photo formats "ps" and "pdf" on the shared skeleton, and the
 *	entry points of the PostScript and PDF plug-in (package orv::ps):
 *	the two formats, registered "ps" first, and the package variable
 *	holding the time limit of a rendering.
 *
 *	The two records differ in their matches and their writers: "ps"
 *	matches PostScript text (string data taken as the text it is) and
 *	writes EPS, "pdf" matches PDF bytes or base64 and writes PDF.  Both
 *	read through the same procedures.
 */

#include "orvFrame.h"
#include "ps.h"

namespace {

/* Matching PDF and reading either kind: binary data with the signature
 * "%" (bytes or base64). */
struct PsTraits {
    static constexpr const char *errorName = "PS";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = '%';

    typedef PsReadState State;
    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *) {
	return PsMatch(&st->in, PS_DOC_PDF, format, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return PsReadImage(interp, &st->in, format, photo, r);
    }

    /* Writing EPS. */
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *block, OrvNoWriteState *) {
	return PsCheckWrite(interp, block, "EPS");
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    OrvNoWriteState *, Tk_PhotoImageBlock *block) {
	return PsWriteEps(interp, out, block);
    }
};

/* Matching PostScript: string data is taken as the text it is. */
struct PsTextTraits {
    static constexpr const char *errorName = "PS";
    static const int family = ORV_FAMILY_TEXT;
    static const int signature = '%';

    typedef PsReadState State;
    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *) {
	return PsMatch(&st->in, PS_DOC_POSTSCRIPT, format, widthPtr,
		heightPtr);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return PsInfo(interp, &st->in, PS_DOC_POSTSCRIPT, name, dict);
    }
};

/* Writing PDF, and the header facts of PDF data (bytes or base64). */
struct PdfTraits {
    static constexpr const char *errorName = "PDF";
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = '%';

    typedef PsReadState State;
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return PsInfo(interp, &st->in, PS_DOC_PDF, name, dict);
    }

    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *block, OrvNoWriteState *) {
	return PsCheckWrite(interp, block, "PDF");
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    OrvNoWriteState *, Tk_PhotoImageBlock *block) {
	return PsWritePdf(interp, out, block);
    }
};

typedef OrvPhotoProcs<PsTextTraits> PsTextProcs;
typedef OrvPhotoProcs<PsTraits> PsProcs;

int
PsFileMatch(Tcl_Channel chan, const char *fileName, Tcl_Obj *format,
	int *widthPtr, int *heightPtr, Tcl_Interp *interp)
{
    return PsTextProcs::FileMatch(chan, fileName, format, widthPtr,
	    heightPtr, interp);
}

int
PsStringMatch(Tcl_Obj *data, Tcl_Obj *format, int *widthPtr, int *heightPtr,
	Tcl_Interp *interp)
{
    return PsTextProcs::StringMatch(data, format, widthPtr, heightPtr,
	    interp);
}

int
PdfFileMatch(Tcl_Channel chan, const char *fileName, Tcl_Obj *format,
	int *widthPtr, int *heightPtr, Tcl_Interp *interp)
{
    return PsProcs::FileMatch(chan, fileName, format, widthPtr, heightPtr,
	    interp);
}

int
PdfStringMatch(Tcl_Obj *data, Tcl_Obj *format, int *widthPtr,
	int *heightPtr, Tcl_Interp *interp)
{
    return PsProcs::StringMatch(data, format, widthPtr, heightPtr, interp);
}

int
PsFileRead(Tcl_Interp *interp, Tcl_Channel chan, const char *fileName,
	Tcl_Obj *format, Tk_PhotoHandle photo, int destX, int destY,
	int width, int height, int srcX, int srcY)
{
    return PsProcs::FileRead(interp, chan, fileName, format, photo, destX,
	    destY, width, height, srcX, srcY);
}

int
PsStringRead(Tcl_Interp *interp, Tcl_Obj *data, Tcl_Obj *format,
	Tk_PhotoHandle photo, int destX, int destY, int width, int height,
	int srcX, int srcY)
{
    return PsProcs::StringRead(interp, data, format, photo, destX, destY,
	    width, height, srcX, srcY);
}

ORV_PHOTO_WRITE_PROCS(Ps, PsTraits)
ORV_PHOTO_WRITE_PROCS(Pdf, PdfTraits)

Tk_PhotoImageFormat *const psFormats[] = {&psFormat, &pdfFormat, nullptr};
Tcl_ObjCmdProc *const psInfoProcs[] = {
    OrvInfoProcOf<PsTextTraits>::proc, OrvInfoProcOf<PdfTraits>::proc
};

const OrvPlugin psPlugin = {
    "orv::ps",			/* package provided */
    psFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    nullptr,			/* no library package */
    psInfoProcs			/* orv::ps::info, orv::pdf::info */
};

/*
 * PsInit --
 *	Runs the shared entry sequence, then gives the time-limit variable
 *	its default unless the script has set it already.
 */

int
PsInit(Tcl_Interp *interp)
{
    if (OrvFrame_Init(interp, &psPlugin) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Tcl_FindNamespace(interp, "::orv::ps", nullptr, 0) == nullptr) {
	Tcl_CreateNamespace(interp, "::orv::ps", nullptr, nullptr);
    }
    if (Tcl_GetVar2Ex(interp, PS_TIMEOUT_VAR, nullptr, TCL_GLOBAL_ONLY)
	    == nullptr) {
	Tcl_SetVar2Ex(interp, PS_TIMEOUT_VAR, nullptr,
		Tcl_NewIntObj(PS_TIMEOUT_DEFAULT), TCL_GLOBAL_ONLY);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace

Tk_PhotoImageFormat psFormat = {
    (char *) "ps",
    PsFileMatch, PsStringMatch, PsFileRead, PsStringRead,
    PsFileWrite, PsStringWrite,
    nullptr
};

Tk_PhotoImageFormat pdfFormat = {
    (char *) "pdf",
    PdfFileMatch, PdfStringMatch, PsFileRead, PsStringRead,
    PdfFileWrite, PdfStringWrite,
    nullptr
};

extern "C" ORV_EXPORT int
Tkorvps_Init(Tcl_Interp *interp)
{
    return PsInit(interp);
}

extern "C" ORV_EXPORT int
Tkorvps_SafeInit(Tcl_Interp *interp)
{
    return Tkorvps_Init(interp);
}
