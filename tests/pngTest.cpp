/*
 * pngTest.cpp --
 *
 *	Test-only package "pngtest": hands the PNG writer pixel blocks of any
 *	layout, which Tk's photo commands never make (pixel size 2, other
 *	component orders, padded pitch).  Built with the tests from the
 *	format's own source, never installed.
 *
 *	pngtest::write FORMAT PIXELSIZE OFFSETS WIDTH HEIGHT PITCH BYTES
 *		-> what the format's string writer returns for a block over
 *		   BYTES with that layout (OFFSETS: red green blue alpha).
 *	pngtest::threads COUNT
 *		-> sets the threads that compress the image data of the
 *		   writes of pngtest::write (0: one per processor).
 */

#include "orvFrame.h"
#include "orvTestModule.h"
#include "orvUtil.h"
#include "pngPlugin.h"

namespace {

int
WriteCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tk_PhotoImageBlock block;
    int count, length;
    Tcl_Obj **offsets;

    if (objc != 8) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"format pixelSize offsets width height pitch bytes");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[2], &block.pixelSize) != TCL_OK
	    || Tcl_ListObjGetElements(interp, objv[3], &count, &offsets)
		    != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[4], &block.width) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[5], &block.height) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[6], &block.pitch) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count != 4) {
	Tcl_SetResult(interp, (char *) "need four offsets", TCL_STATIC);
	return TCL_ERROR;
    }
    for (int i = 0; i < 4; i++) {
	if (Tcl_GetIntFromObj(interp, offsets[i], &block.offset[i])
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    block.pixelPtr = Tcl_GetByteArrayFromObj(objv[7], &length);
    if ((long long) block.pitch * (block.height - 1)
	    + (long long) block.pixelSize * block.width > length) {
	Tcl_SetResult(interp, (char *) "bytes too short", TCL_STATIC);
	return TCL_ERROR;
    }
    Tcl_Obj *format = objv[1];
    Tcl_IncrRefCount(format);
    int result = OrvPhotoWriters<PngTraits>::StringWrite(interp, format,
	    &block);
    Tcl_DecrRefCount(format);
    return result;
}

int
ThreadsCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int count;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "count");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[1], &count) != TCL_OK) {
	return TCL_ERROR;
    }
    pngWriteThreads = count;
    return TCL_OK;
}

/* The commands of the module. */
const OrvTestCommand pngtestCommands[] = {
    {"pngtest::write", WriteCmd},
    {"pngtest::threads", ThreadsCmd},
};

} // namespace

ORV_TEST_MODULE(Pngtest, "pngtest", pngtestCommands, PngBindLibrary)
