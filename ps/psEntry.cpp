/*
 * psEntry.cpp --
 *
 *	Entry points of the PostScript and PDF plug-in (package orv::ps):
 *	the formats "ps" and "pdf", registered in this order, and the
 *	package variable holding the time limit of a rendering.
 */

#include "orvFrame.h"
#include "ps.h"

static Tk_PhotoImageFormat *const psFormats[] = {
    &psFormat, &pdfFormat, nullptr
};

static const OrvPlugin psPlugin = {
    "orv::ps",			/* package provided */
    psFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    nullptr			/* no library package */
};

/*
 * PsInit --
 *	Runs the shared entry sequence, then gives the time-limit variable
 *	its default unless the script has set it already.
 */

static int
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
