/*
 * windowRead.cpp --
 *
 *	Reading the photo format "window": the data is the path name of a Tk
 *	window (".top.canvas"), and reading copies what that window shows on
 *	the screen into the photo.  Only the string procedures do work: no
 *	file is ever taken for a window.  The capture itself is the
 *	platform's (WindowGrabPixels); this file is the plain logic around
 *	it.
 */

#include "orvPhoto.h"
#include "window.h"

namespace {

/*
 * WindowSize --
 *	The size of the image that the window stands for: the size that a
 *	capture of it delivers, its current width and height in Tk.  The
 *	match reports it and the read clips to it.
 */

void
WindowSize(Tk_Window tkwin, int *widthPtr, int *heightPtr)
{
    *widthPtr = Tk_Width(tkwin);
    *heightPtr = Tk_Height(tkwin);
}

/*
 * WindowConvertRegion --
 *	Copies the region of the picture into rows of red, green and blue
 *	bytes at out (3 * region width bytes a row, no gap).  The region lies
 *	inside the picture.
 */

void
WindowConvertRegion(const WindowPicture &picture, const OrvRegion &r,
	unsigned char *out)
{
    for (int y = 0; y < r.height; y++) {
	const unsigned char *src = picture.pixels
		+ ((size_t) (r.srcY + y) * picture.width + r.srcX) * 4;
	unsigned char *end = out + (size_t) 3 * r.width;
	while (out < end) {
	    out[0] = src[2];
	    out[1] = src[1];
	    out[2] = src[0];
	    out += 3;
	    src += 4;
	}
    }
}

} // namespace

/*
 * WindowFileMatch --
 *	No file is a window: answers 0.
 */

int
WindowFileMatch(Tcl_Channel, const char *, Tcl_Obj *, int *, int *,
	Tcl_Interp *)
{
    return 0;
}

/*
 * WindowStringMatch --
 *	Takes data that begins with "." for a window path name.  Answers 1
 *	with the window's current size, or with 0 x 0 when there is no such
 *	window, it has a side of 0 or it is above the pixel limit (the read
 *	then reports it);
 *	answers 0 for other data, without
 *	an interpreter or without a main window.  Leaves the interpreter
 *	result as it was.
 */

int
WindowStringMatch(Tcl_Obj *data, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *interp)
{
    const char *name = OrvBase_GetString(data, nullptr);
    if (interp == nullptr || name == nullptr || name[0] != '.') {
	return 0;
    }
    /* Tk_MainWindow leaves a message when there is none. */
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tk_Window mainWindow = Tk_MainWindow(interp);
    Tcl_RestoreInterpState(interp, saved);
    if (mainWindow == nullptr) {
	return 0;
    }
    Tk_Window tkwin = Tk_NameToWindow(nullptr, name, mainWindow);
    if (tkwin == nullptr) {
	*widthPtr = 0;
	*heightPtr = 0;
    } else {
	WindowSize(tkwin, widthPtr, heightPtr);
	if (*widthPtr <= 0 || *heightPtr <= 0
		|| OrvAbovePixelLimit(*widthPtr, *heightPtr)) {
	    /* The read reports it; the photo is not made that large (nor
	     * as large as one side of a window without the other). */
	    *widthPtr = *heightPtr = 0;
	}
    }
    return 1;
}

/*
 * WindowFileRead --
 *	Never called, since no file matches; returns TCL_OK.
 */

int
WindowFileRead(Tcl_Interp *, Tcl_Channel, const char *, Tcl_Obj *,
	Tk_PhotoHandle, int, int, int, int, int, int)
{
    return TCL_OK;
}

namespace {

/*
 * WindowCopy --
 *	The work of WindowStringRead: finds the window, captures it and
 *	hands the region to the photo.  Returns TCL_OK or TCL_ERROR with a
 *	message and an error code.
 */

int
WindowCopy(Tcl_Interp *interp, Tcl_Obj *data, Tcl_Obj *,
	Tk_PhotoHandle photo, int destX, int destY, int width, int height,
	int srcX, int srcY)
{
    const char *name = OrvBase_GetString(data, nullptr);
    Tk_Window tkwin = Tk_NameToWindow(interp, name, Tk_MainWindow(interp));
    if (tkwin == nullptr) {
	return OrvFail(interp, ORV_ERR_NOTFOUND, " Window \"", name,
		"\" does not exist.");
    }
    if (Tk_WindowId(tkwin) == None) {
	return OrvFail(interp, ORV_ERR_NOTMAPPED, " Window \"", name,
		"\" is not mapped.");
    }

    OrvRegion r = {destX, destY, width, height, srcX, srcY};
    int windowWidth, windowHeight;
    WindowSize(tkwin, &windowWidth, &windowHeight);
    int status = OrvCutRegion(interp, windowWidth, windowHeight, &r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    WindowPicture picture;
    if (!WindowGrabPixels(tkwin, &picture)) {
	return OrvFail(interp, ORV_ERR_GRAB, "Window \"", name,
		"\" cannot be grabbed");
    }

    /* The region is cut to the picture (the window's size again). */
    status = OrvCutRegionAndGrow(interp, photo, picture.width, picture.height,
	    &r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    int pitch;
    size_t total;
    OrvBuffer pixels;
    if (!OrvImageBytes(r.width, r.height, 3, &pitch, &total)
	    || !pixels.Allocate(total)) {
	return OrvNoMemory(interp);
    }
    WindowConvertRegion(picture, r, pixels.Get());

    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, pixels.Get(), r.width, r.height, 3);
    return Tk_PhotoPutBlock(interp, photo, &block, r.destX, r.destY,
	    r.width, r.height, TK_PHOTO_COMPOSITE_SET);
}

} // namespace

/*
 * WindowStringRead --
 *	Copies the region of the named window's current picture into the
 *	photo at destX, destY, growing it as needed.  Returns TCL_OK (also
 *	when the region lies outside the window, with the photo untouched),
 *	or TCL_ERROR with a message and the error code ORV WINDOW NOTFOUND,
 *	NOTMAPPED, LIMIT, GRAB or NOMEM.
 */

int
WindowStringRead(Tcl_Interp *interp, Tcl_Obj *data, Tcl_Obj *format,
	Tk_PhotoHandle photo, int destX, int destY, int width, int height,
	int srcX, int srcY)
{
    OrvErrorScope scope("WINDOW", OrvBase_GetString(data, nullptr));
    Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
    int result = WindowCopy(interp, data, format, photo, destX, destY,
	    width, height, srcX, srcY);
    if (result != TCL_OK) {
	OrvCompleteError(interp, "read", OrvBase_GetString(data, nullptr));
    }
    return result;
}