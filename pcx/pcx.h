/*
 * pcx.h --
 *
 *	What the PCX plug-in's entry file and format file share.
 */

#ifndef ORV_PCX_H
#define ORV_PCX_H

#include "orvBase.h"

/* The registration record of the photo format "pcx". */
extern Tk_PhotoImageFormat pcxFormat;

#endif /* ORV_PCX_H */
