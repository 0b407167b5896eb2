/*
 * jpeg.h --
 *
 *	What the files of the JPEG plug-in share: the library table, the
 *	error manager that turns libjpeg errors into Tcl messages, the source
 *	and destination managers over the frame's reader and writer, the
 *	load-time check of the library, and the traits of the photo format
 *	"jpeg".
 */

#ifndef ORV_JPEG_PLUGIN_H
#define ORV_JPEG_PLUGIN_H

#include <setjmp.h>

#include "orvPhoto.h"
#include "orvJpeg.h"

#include <jerror.h>

enum {
    JPEG_IO_BUFFER_SIZE = 4096	/* Bytes of the destination buffer. */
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
 *	reads the bytes of in where they lie, and a message method that
 *	notes when the image's data ends early (JpegRowsCame).
 */
void JpegSetSource(j_decompress_ptr cinfo, OrvReader *in);

/*
 * JpegRowsCame --
 *	For a decompressor with our source: -1 while the decoder has had
 *	all the data it needed, else the number of the image's rows whose
 *	data came whole before the data ended.
 */
long long JpegRowsCame(j_decompress_ptr cinfo);

/*
 * JpegSetDestination --
 *	Gives a compressor without a destination a destination manager (from
 *	its permanent pool) that writes to out.
 */
void JpegSetDestination(j_compress_ptr cinfo, OrvWriter *out);

/*
 * JpegLibraryText --
 *	The library's text for one of its message codes, with one integer
 *	parameter, into text (JMSG_LENGTH_MAX bytes).
 */
void JpegLibraryText(int code, int parameter, char *text);

/*
 * JpegLibraryProbe --
 *	Binds the package "orvjpeg" and checks that the library it hands out
 *	agrees with the plug-in about its records.  Returns 0 when the
 *	library can be used, 1 with a message in the result (when interp is
 *	not null) otherwise.
 */
int JpegLibraryProbe(Tcl_Interp *interp);

/* State of one match or read call. */
struct JpegReadState {
    OrvReader in;		/* The data. */
};




/* What the check of a write hands to the writer: the options. */
struct JpegWriteState {
    bool grey;			/* "-grayscale". */
    bool optimize;		/* "-optimize". */
    bool progressive;		/* "-progressive". */
    bool haveQuality;		/* "-quality" given ... */
    int quality;		/* ... with this value (the last one). */
    bool haveSmooth;		/* "-smooth" given ... */
    int smooth;			/* ... with this value. */
    const char *comment;	/* "-comment": its UTF-8 bytes (owned by
				 * the format object), or null. */
    int commentLength;		/* Their number, at most 65533. */
};

/*
 * The photo format "jpeg" (orvPhoto.h).  Its procedures (defined in
 * jpeg/):
 *
 * Header --
 *	Walks the marker segments from the start-of-image marker up to the
 *	first frame header of a baseline (0xC0), extended sequential
 *	(0xC1) or progressive (0xC2) frame.  Returns 1 with the image's
 *	size, or 0 when the data does not start so or ends before such a
 *	header.
 * Read --
 *	Decodes the data through libjpeg into the region of the photo.
 *	Read options: "-fast", "-grayscale".  Returns TCL_OK or TCL_ERROR
 *	with a message.
 * Info --
 *	The header facts of orv::jpeg::info: width, height, depth (the
 *	sample precision), components, colorspace (gray, ycbcr, rgb, cmyk,
 *	ycck, unknown), sampling (each component's "HxV",
 *	comma-separated), subsampling ("4:2:0" ..., three components only,
 *	where the factors have such a name), process (baseline, extended,
 *	progressive, lossless, hierarchical) and coding (huffman,
 *	arithmetic).  Returns TCL_OK, or TCL_ERROR with a message
 *	(UNRECOGNIZED for data that is not JPEG).
 * CheckWrite --
 *	Parses the write options ("-grayscale", "-optimize",
 *	"-progressive", "-quality" N, "-smooth" N) and checks the block's
 *	size as the library will, with the library's text after the prefix
 *	of the write ("couldn't write JPEG file \"NAME\": ", or "couldn't
 *	write JPEG string: " when fileName is null).  Returns TCL_OK, or
 *	TCL_ERROR with a message.
 * Write --
 *	Compresses the checked block to out.  Returns TCL_OK, or TCL_ERROR
 *	with the prefix and the library's text.
 */
struct JpegTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "jpeg";
    static constexpr const char *errorName = "JPEG";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = 0xFF;
    typedef JpegReadState State;
    typedef JpegWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_JPEG_PLUGIN_H */
