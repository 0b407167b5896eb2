/*
 * pngFormat.h --
 *
 *	The photo format "png" of the PNG plug-in, read and written through
 *	libpng, which the plug-in reaches through the table of the package
 *	orvpng (see orvPng.h).
 */

#ifndef PNG_FORMAT_H
#define PNG_FORMAT_H

#include <tk.h>

/* The format record registered with Tk. */
extern Tk_PhotoImageFormat pngFormat;

/*
 * PngBindLibrary --
 *	Requires the package orvpng and stores its table for every later
 *	libpng call.  Returns TCL_OK, or TCL_ERROR with Tcl's package message
 *	(none when the package hands out no table).
 */
int PngBindLibrary(Tcl_Interp *interp);

#endif /* PNG_FORMAT_H */
