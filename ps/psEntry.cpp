/*
 * psEntry.cpp --
 *
 *	The PostScript and PDF plug-in (package orv::ps): the photo formats
 *	"ps" and "pdf", registered "ps" first, and the package variable
 *	holding the time limit of a rendering.
 */

#include "orvFrame.h"
#include "ps.h"

namespace {

/*
 * PsPrepare --
 *	Gives the time-limit variable its default unless the script has set
 *	it already.  Returns TCL_OK.
 */

int
PsPrepare(Tcl_Interp *interp)
{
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

ORV_PLUGIN(ps, PsPrepare, nullptr,
	ORV_FORMAT(PsTraits, PsReadTraits),
	ORV_FORMAT(PdfTraits, PsReadTraits))
