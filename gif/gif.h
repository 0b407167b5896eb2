/*
 * gif.h --
 *
 *	What the files of the GIF plug-in share: the registration record,
 *	and the writer that the record's write procedures call.
 */

#ifndef ORV_GIF_H
#define ORV_GIF_H

#include "orvBase.h"

/* The registration record of the photo format "gif". */
extern Tk_PhotoImageFormat gifFormat;

/*
 * GifWriteImage --
 *	Writes the block as a single-image GIF to the stream.  Returns
 *	TCL_OK, or TCL_ERROR with "too many colors" when the block uses more
 *	colours than one table holds.
 */
int GifWriteImage(Tcl_Interp *interp, OrvBase_Stream *stream,
	Tk_PhotoImageBlock *block);

#endif /* ORV_GIF_H */
