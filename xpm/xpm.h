/*
 * xpm.h --
 *
 *	What the XPM plug-in's entry file and format file share.
 */

#ifndef ORV_XPM_H
#define ORV_XPM_H

#include "orvBase.h"

/* The registration record of the photo format "xpm". */
extern Tk_PhotoImageFormat xpmFormat;

#endif /* ORV_XPM_H */
