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
 * GifCheckWriteOptions --
 *	Checks the writer's options in the format list ("-colors N",
 *	"-dither BOOLEAN", and the reader's index, which writing ignores).
 *	Returns TCL_OK, or TCL_ERROR with a message and the error code
 *	ORV GIF OPTION.
 */
int GifCheckWriteOptions(Tcl_Interp *interp, Tcl_Obj *format);

/*
 * GifWriteImage --
 *	Writes the block as a single-image GIF to the stream, its colours
 *	reduced when the format list asks for it with -colors.  Returns
 *	TCL_OK, or TCL_ERROR with a message: a refused option, "too many
 *	colors" when the block uses more colours than one table holds and
 *	-colors was not given.
 */
int GifWriteImage(Tcl_Interp *interp, OrvBase_Stream *stream,
	Tcl_Obj *format, Tk_PhotoImageBlock *block);

#endif /* ORV_GIF_H */
