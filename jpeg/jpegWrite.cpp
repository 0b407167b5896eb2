/*
 * jpegWrite.cpp --
 *
 *	The write side of the photo format "jpeg": the check of the options
 *	and size, and the writer that feeds the photo's block to libjpeg as
 *	RGB rows.  Write options: "-grayscale", "-optimize", "-progressive",
 *	"-quality" N, "-smooth" N.
 */

#include "jpeg.h"

namespace {

/* The write options, in the order of their table (the library limits
 * the two numbers itself); the enum indexes the table. */
const OrvOption jpegWriteOptions[] = {
    OrvFlag("-grayscale"), OrvFlag("-optimize"), OrvFlag("-progressive"),
    OrvInteger("-quality").Worded(ORV_WORDING_TCL),
    OrvInteger("-smooth").Worded(ORV_WORDING_TCL),
    OrvText("-comment"),
    {}
};
enum {
    JPEG_WRITE_GRAYSCALE, JPEG_WRITE_OPTIMIZE, JPEG_WRITE_PROGRESSIVE,
    JPEG_WRITE_QUALITY, JPEG_WRITE_SMOOTH, JPEG_WRITE_COMMENT,
    JPEG_WRITE_OPTIONS
};

/* Most bytes of a comment: what one COM segment holds. */
const int JPEG_COMMENT_MAX = 65533;

/* The grey that fully transparent pixels become. */
const unsigned char JPEG_TRANSPARENT_GREY = 217;

/*
 * JpegParseOptions --
 *	Reads the format options into *opts (zeroed).  Returns TCL_OK, or
 *	TCL_ERROR with a message.
 */

int
JpegParseOptions(Tcl_Interp *interp, Tcl_Obj *format, JpegWriteState *opts)
{
    OrvOptionValue v[JPEG_WRITE_OPTIONS];
    if (OrvParseOptions(interp, format, jpegWriteOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    opts->grey = v[JPEG_WRITE_GRAYSCALE].given;
    opts->optimize = v[JPEG_WRITE_OPTIMIZE].given;
    opts->progressive = v[JPEG_WRITE_PROGRESSIVE].given;
    opts->haveQuality = v[JPEG_WRITE_QUALITY].given;
    opts->quality = v[JPEG_WRITE_QUALITY].integer;
    opts->haveSmooth = v[JPEG_WRITE_SMOOTH].given;
    opts->smooth = v[JPEG_WRITE_SMOOTH].integer;
    if (v[JPEG_WRITE_COMMENT].given) {
	/* The text is written as UTF-8, in one segment. */
	int length;
	const char *text = Tcl_GetStringFromObj(v[JPEG_WRITE_COMMENT].value,
		&length);
	if (length > JPEG_COMMENT_MAX) {
	    return OrvFail(interp, ORV_ERR_OPTION, "bad -comment value: "
		    "more than 65533 bytes");
	}
	opts->comment = text;
	opts->commentLength = length;
    }
    return TCL_OK;
}

/* Where a block's components lie, as distances from its red byte. */
struct JpegLayout {
    int size;			/* Bytes per pixel. */
    int green;			/* Distance of green from red. */
    int blue;			/* Distance of blue from red. */
    int alpha;			/* Distance of alpha from red; 0: none. */
};

/*
 * JpegBuildRow --
 *	Converts width pixels from p (at their red byte) into RGB samples at
 *	out.  A pixel whose alpha byte is 0 becomes light grey; other alpha
 *	values are ignored.
 */

void
JpegBuildRow(const JpegLayout *l, const unsigned char *__restrict p,
	JSAMPLE *__restrict out, int width)
{
    const JSAMPLE grey = JPEG_TRANSPARENT_GREY;
    if (l->size == 4 && l->green == 1 && l->blue == 2 && l->alpha == 3) {
	/* Tk's usual layout, with the distances known to the compiler. */
	for (int x = 0; x < width; x++, p += 4, out += 3) {
	    const bool clear = p[3] == 0;
	    out[0] = clear ? grey : p[0];
	    out[1] = clear ? grey : p[1];
	    out[2] = clear ? grey : p[2];
	}
	return;
    }
    for (int x = 0; x < width; x++, p += l->size, out += 3) {
	if (l->alpha != 0 && p[l->alpha] == 0) {
	    out[0] = out[1] = out[2] = grey;
	} else {
	    out[0] = p[0];
	    out[1] = p[l->green];
	    out[2] = p[l->blue];
	}
    }
}

/*
 * JpegWriteImage --
 *	Compresses the block with a compressor that has its destination.
 *	Rows in the exact RGB layout go to the library as they are; others
 *	are converted one at a time into a row of the compressor's image
 *	pool (fully transparent pixels become light grey, grey blocks give
 *	equal components).  Returns TCL_OK; library errors jump back to the
 *	caller's recovery point.  Holds nothing that needs releasing.
 */

int
JpegWriteImage(j_compress_ptr cinfo, const JpegWriteState *opts,
	Tk_PhotoImageBlock *block)
{
    /* Distances of the components from the red one; the alpha byte is
     * the one after the larger of the red and blue offsets. */
    const int red = block->offset[0];
    const int last = (red > block->offset[2] ? red : block->offset[2]) + 1;
    const JpegLayout layout = {
	block->pixelSize, block->offset[1] - red, block->offset[2] - red,
	block->pixelSize > last ? last - red : 0
    };
    const bool greyBlock = layout.green == 0 && layout.blue == 0;

    cinfo->image_width = (JDIMENSION) block->width;
    cinfo->image_height = (JDIMENSION) block->height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);

    if (opts->optimize) {
	cinfo->optimize_coding = TRUE;
    }
    if (opts->haveQuality) {
	jpeg_set_quality(cinfo, opts->quality, FALSE);
    }
    if (opts->haveSmooth) {
	cinfo->smoothing_factor = opts->smooth;
    }
    if (opts->grey || greyBlock) {
	jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
    }
    if (opts->progressive) {
	jpeg_simple_progression(cinfo);
    }

    jpeg_start_compress(cinfo, TRUE);
    if (opts->comment != nullptr) {
	jpeg_write_marker(cinfo, JPEG_COM,
		(const JOCTET *) opts->comment,
		(unsigned int) opts->commentLength);
    }
    const bool direct = layout.green == 1 && layout.blue == 2
	    && layout.size == 3;
    JSAMPROW rowPtr[1];
    JSAMPARRAY built = nullptr;
    if (!direct) {
	built = (*cinfo->mem->alloc_sarray)((j_common_ptr) cinfo,
		JPOOL_IMAGE, (JDIMENSION) block->width * 3, 1);
    }
    for (int y = 0; y < block->height; y++) {
	unsigned char *p = block->pixelPtr + red + (size_t) y * block->pitch;
	if (direct) {
	    rowPtr[0] = p;
	    jpeg_write_scanlines(cinfo, rowPtr, 1);
	    continue;
	}
	JpegBuildRow(&layout, p, built[0], block->width);
	jpeg_write_scanlines(cinfo, built, 1);
    }
    jpeg_finish_compress(cinfo);
    return TCL_OK;
}

/* A compressor and its error manager, in the write procedure's frame. */
struct JpegWriteCall {
    struct jpeg_compress_struct cinfo;	/* The compressor. */
    JpegErrorManager err;		/* Its error manager. */
};

/*
 * JpegEncode --
 *	Creates the compressor with a destination over out, writes the block
 *	and destroys the compressor, on every path.  The recovery point of
 *	library errors: after a jump back, appends the three prefix pieces
 *	(null ends them early) and the library's text.  Returns TCL_OK or
 *	TCL_ERROR.
 */

int
JpegEncode(Tcl_Interp *interp, JpegWriteCall *call, OrvWriter *out,
	const JpegWriteState *opts, Tk_PhotoImageBlock *block,
	const char *prefix1, const char *prefix2, const char *prefix3)
{
    j_compress_ptr cinfo = &call->cinfo;
    cinfo->err = JpegInitErrorManager(&call->err);
    if (setjmp(call->err.jmpbuf)) {
	JpegAppendError(interp, (j_common_ptr) cinfo, prefix1, prefix2,
		prefix3);
	OrvSetErrorKind(interp, cinfo->err->msg_code == JERR_FILE_WRITE
		? ORV_ERR_IO : ORV_ERR_LIBJPEG);
	jpeg_destroy_compress(cinfo);
	return TCL_ERROR;
    }
    jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(*cinfo));
    JpegSetDestination(cinfo, out);
    int result = JpegWriteImage(cinfo, opts, block);
    jpeg_destroy_compress(cinfo);
    return result;
}

} // namespace

int
JpegTraits::CheckWrite(Tcl_Interp *interp, const char *fileName,
	Tcl_Obj *format, Tk_PhotoImageBlock *block, WriteState *opts)
{
    if (JpegParseOptions(interp, format, opts) != TCL_OK) {
	return TCL_ERROR;
    }
    /* The sizes that jpeg_start_compress refuses, with its words. */
    char text[JMSG_LENGTH_MAX];
    if (block->width <= 0 || block->height <= 0) {
	JpegLibraryText(JERR_EMPTY_IMAGE, 0, text);
    } else if ((long) block->width > (long) JPEG_MAX_DIMENSION
	    || (long) block->height > (long) JPEG_MAX_DIMENSION) {
	JpegLibraryText(JERR_IMAGE_TOO_BIG, (int) JPEG_MAX_DIMENSION, text);
    } else {
	return TCL_OK;
    }
    if (fileName != nullptr) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "couldn't write JPEG file \"",
		fileName, "\": ", text);
    }
    return OrvFail(interp, ORV_ERR_TOOBIG, "couldn't write JPEG string: ",
	    text);
}

int
JpegTraits::Write(Tcl_Interp *interp, OrvWriter *out,
	const char *fileName, WriteState *opts, Tk_PhotoImageBlock *block)
{
    JpegWriteCall call;
    if (fileName != nullptr) {
	return JpegEncode(interp, &call, out, opts, block,
		"couldn't write JPEG file \"", fileName, "\": ");
    }
    return JpegEncode(interp, &call, out, opts, block,
	    "couldn't write JPEG string: ", nullptr, nullptr);
}
