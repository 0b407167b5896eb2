/*
 * window.h --
 *
 *	What the files of the window plug-in share: the six procedures of the
 *	photo format "window", and the small interface to the platform's
 *	screen capture.  The capture (windowX11.cpp on X11) delivers the
 *	window's whole picture in one layout; everything else (lookup,
 *	clipping, conversion, hand-over) is in windowRead.cpp and knows no
 *	platform.
 */

#ifndef ORV_WINDOW_H
#define ORV_WINDOW_H

#include "orvUtil.h"

/* The registration record of the photo format "window". */
extern Tk_PhotoImageFormat windowFormat;

/*
 * What a capture delivers: the window's picture, width x height pixels
 * (the window's Tk_Width and Tk_Height), top row first, 4 bytes a pixel
 * in the order blue, green, red and one byte that is ignored (the 32-bit
 * value 0x00RRGGBB stored least significant byte first); one row is
 * 4 * width bytes, with no gap between rows.  The record owns what the
 * capture took, and gives it back when it ends.
 */

struct WindowPicture {
    WindowPicture() = default;
    WindowPicture(const WindowPicture &) = delete;
    WindowPicture &operator=(const WindowPicture &) = delete;
    ~WindowPicture();

    const unsigned char *pixels = nullptr;
				/* The picture (see above), or null. */
    int width = 0;		/* Pixels in a row. */
    int height = 0;		/* Rows. */
    OrvBuffer converted;	/* Holds the picture when the platform's own
				 * capture has another layout. */
    void *platform = nullptr;	/* The platform's capture object that
				 * pixels may point into, or null. */
};

/*
 * WindowGrabPixels --
 *	Copies what the window (which has a native window) shows on the
 *	screen into *picture.  Returns true, or false when the window cannot
 *	be copied (nothing is left in the interpreter; the caller reports
 *	it).  Never lets a platform error end the application.
 */

bool WindowGrabPixels(Tk_Window tkwin, WindowPicture *picture);

/*
 * WindowReleasePixels --
 *	Gives back what a capture holds in picture->platform (the
 *	destructor of WindowPicture calls it).
 */

void WindowReleasePixels(WindowPicture *picture);

inline WindowPicture::~WindowPicture()
{
    WindowReleasePixels(this);
}

/* The six procedures of the format. */
int WindowFileMatch(Tcl_Channel chan, const char *fileName, Tcl_Obj *format,
	int *widthPtr, int *heightPtr, Tcl_Interp *interp);
int WindowStringMatch(Tcl_Obj *data, Tcl_Obj *format, int *widthPtr,
	int *heightPtr, Tcl_Interp *interp);
int WindowFileRead(Tcl_Interp *interp, Tcl_Channel chan,
	const char *fileName, Tcl_Obj *format, Tk_PhotoHandle photo,
	int destX, int destY, int width, int height, int srcX, int srcY);
int WindowStringRead(Tcl_Interp *interp, Tcl_Obj *data, Tcl_Obj *format,
	Tk_PhotoHandle photo, int destX, int destY, int width, int height,
	int srcX, int srcY);
int WindowFileWrite(Tcl_Interp *interp, const char *fileName,
	Tcl_Obj *format, Tk_PhotoImageBlock *block);
int WindowStringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	Tk_PhotoImageBlock *block);

#endif /* ORV_WINDOW_H */
