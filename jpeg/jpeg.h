/*
 * jpeg.h --
 *
 *	What the files of the JPEG plug-in share: the library table, the
 *	error manager that turns libjpeg errors into Tcl messages, the source
 *	and destination managers over OrvBase streams, and the load-time check
 *	of the library.
 */

#ifndef ORV_JPEG_PLUGIN_H
#define ORV_JPEG_PLUGIN_H

#include <setjmp.h>

#include "orvBase.h"
#include "orvJpeg.h"

#include <jerror.h>

/* The registration record of the photo format "jpeg". */
extern Tk_PhotoImageFormat jpegFormat;

/* The write procedures of the format (jpegWrite.cpp). */
int JpegFileWrite(Tcl_Interp *interp, const char *fileName, Tcl_Obj *format,
	Tk_PhotoImageBlock *block);
int JpegStringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	Tk_PhotoImageBlock *block);

enum {
    JPEG_IO_BUFFER_SIZE = 4096	/* Bytes per source or destination
				 * buffer. */
};

/*
 * One per library object, in the frame of the procedure that creates the
 * object.  errorMgr comes first, so that the object's err pointer leads
 * back to the whole record.
 */

typedef struct JpegErrorManager {
    struct jpeg_error_mgr errorMgr;	/* The library's standard manager,
					 * with error_exit = JpegErrorExit
					 * and output_message =
					 * JpegOutputMessage. */
    jmp_buf jmpbuf;			/* Recovery point of the procedure
					 * that owns the library object. */
} JpegErrorManager;

/*
 * JpegInitErrorManager --
 *	Fills err with the library's standard manager and our two methods,
 *	and returns the library's part of it for an object's err field.
 */
struct jpeg_error_mgr *JpegInitErrorManager(JpegErrorManager *err);

/*
 * JpegAppendError --
 *	Appends the prefix pieces (null ends them early) and the library's
 *	text for the object's last error to the interpreter result.
 */
void JpegAppendError(Tcl_Interp *interp, j_common_ptr cinfo,
	const char *prefix1, const char *prefix2, const char *prefix3);

/*
 * JpegSetSource --
 *	Gives a decompressor a source manager (from its permanent pool) that
 *	reads from a copy of stream.
 */
void JpegSetSource(j_decompress_ptr cinfo, const OrvBase_Stream *stream);

/*
 * JpegSetDestination --
 *	Gives a compressor without a destination a destination manager (from
 *	its permanent pool) that writes to a copy of stream.
 */
void JpegSetDestination(j_compress_ptr cinfo, const OrvBase_Stream *stream);

/*
 * JpegLibraryProbe --
 *	Binds the package "orvjpeg" and checks that the library it hands out
 *	agrees with the plug-in about its records.  Returns 0 when the
 *	library can be used, 1 with a message in the result (when interp is
 *	not null) otherwise.
 */
int JpegLibraryProbe(Tcl_Interp *interp);

#endif /* ORV_JPEG_PLUGIN_H */
