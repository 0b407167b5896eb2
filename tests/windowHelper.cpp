/*
 * windowHelper.cpp --
 *
 *	Test-only package "windowtest": the match and read procedures of the
 *	format "window" called directly, since Tk's photo commands never hand
 *	a string reader a source offset.  Built with the tests, never
 *	installed.
 *
 *	windowtest::match DATA
 *		-> {answer width height}: WindowStringMatch's answer and the
 *		   size it stored (-1 -1 when it stored none).
 *	windowtest::read PHOTO DATA DESTX DESTY WIDTH HEIGHT SRCX SRCY
 *		-> WindowStringRead's result, or its error.
 */

#include "orvFrame.h"
#include "orvTestModule.h"
#include "window.h"

namespace {

int
MatchCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "data");
	return TCL_ERROR;
    }
    int width = -1, height = -1;
    int answer = WindowStringMatch(objv[1], nullptr, &width, &height,
	    interp);
    Tcl_Obj *items[3] = {Tcl_NewIntObj(answer), Tcl_NewIntObj(width),
	Tcl_NewIntObj(height)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, items));
    return TCL_OK;
}

int
ReadCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 9) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"photo data destX destY width height srcX srcY");
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(objv[1]));
    if (photo == nullptr) {
	Tcl_AppendResult(interp, "no photo \"", Tcl_GetString(objv[1]), "\"",
		(char *) nullptr);
	return TCL_ERROR;
    }
    int v[6];
    for (int i = 0; i < 6; i++) {
	if (Tcl_GetIntFromObj(interp, objv[3 + i], &v[i]) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    Tcl_ResetResult(interp);
    return WindowStringRead(interp, objv[2], nullptr, photo, v[0], v[1],
	    v[2], v[3], v[4], v[5]);
}

/* The commands of the module. */
const OrvTestCommand windowtestCommands[] = {
    {"windowtest::match", MatchCmd},
    {"windowtest::read", ReadCmd},
};

} // namespace

ORV_TEST_MODULE(Windowtest, "windowtest", windowtestCommands, nullptr)
