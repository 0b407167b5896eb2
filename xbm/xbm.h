/*
 * xbm.h --
 *
 *	What the XBM plug-in's entry file and format file share.
 */

#ifndef ORV_XBM_H
#define ORV_XBM_H

#include "orvBase.h"

/* The registration record of the photo format "xbm". */
extern Tk_PhotoImageFormat xbmFormat;

int XbmWriteImage(Tcl_Interp *interp, const char *name, Tcl_DString *ds,
	Tk_PhotoImageBlock *block);

#endif /* ORV_XBM_H */
