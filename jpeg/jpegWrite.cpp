/*
 * jpegWrite.cpp --
 *
 *	The write side of the photo format "jpeg": the file and string write
 *	procedures and the writer that feeds the photo's block to libjpeg as
 *	RGB rows.  Write options: "-grayscale", "-optimize", "-progressive",
 *	"-quality" N, "-smooth" N.
 */

#include "jpeg.h"
#include "orvPhoto.h"

namespace {

/* The write options, in the order of their table. */
const char *const jpegWriteOptions[] = {
    "-grayscale", "-optimize", "-progressive", "-quality", "-smooth", nullptr
};
enum {
    JPEG_WRITE_GRAYSCALE, JPEG_WRITE_OPTIMIZE, JPEG_WRITE_PROGRESSIVE,
    JPEG_WRITE_QUALITY, JPEG_WRITE_SMOOTH
};

/* The grey that fully transparent pixels become. */
const unsigned char JPEG_TRANSPARENT_GREY = 217;

/*
 * JpegWriteOptions --
 *	Applies the format options to a compressor that has its defaults.
 *	Sets *greyPtr and *progressivePtr when those words were given.
 *	Returns TCL_OK, or TCL_ERROR with a message.
 */

int
JpegWriteOptions(Tcl_Interp *interp, j_compress_ptr cinfo, Tcl_Obj *format,
	bool *greyPtr, bool *progressivePtr)
{
    int objc;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 1; i < objc; i++) {
	int index, value;
	if (OrvOptionWord(interp, objv[i], jpegWriteOptions, &index)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	switch (index) {
	case JPEG_WRITE_GRAYSCALE:
	    *greyPtr = true;
	    break;
	case JPEG_WRITE_OPTIMIZE:
	    cinfo->optimize_coding = TRUE;
	    break;
	case JPEG_WRITE_PROGRESSIVE:
	    *progressivePtr = true;
	    break;
	case JPEG_WRITE_QUALITY:
	case JPEG_WRITE_SMOOTH:
	    if (OrvOptionValue(interp, objc, objv, i) == nullptr
		    || Tcl_GetIntFromObj(interp, objv[++i], &value) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (index == JPEG_WRITE_QUALITY) {
		OrvJpeg_SetQuality(cinfo, value, FALSE);
	    } else {
		cinfo->smoothing_factor = value;
	    }
	    break;
	}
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
 *	equal components).  Returns TCL_OK, or TCL_ERROR with a message;
 *	library errors jump back to the caller's recovery point.  Holds
 *	nothing that needs releasing.
 */

int
JpegWriteImage(Tcl_Interp *interp, j_compress_ptr cinfo, Tcl_Obj *format,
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
    OrvJpeg_SetDefaults(cinfo);

    bool grey = false, progressive = false;
    if (JpegWriteOptions(interp, cinfo, format, &grey, &progressive)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if ((grey || greyBlock) && OrvJpeg_SetColorspace != nullptr) {
	OrvJpeg_SetColorspace(cinfo, JCS_GRAYSCALE);
    }
    if (progressive && OrvJpeg_SimpleProgression != nullptr) {
	OrvJpeg_SimpleProgression(cinfo);
    }

    OrvJpeg_StartCompress(cinfo, TRUE);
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
	    OrvJpeg_WriteScanlines(cinfo, rowPtr, 1);
	    continue;
	}
	JpegBuildRow(&layout, p, built[0], block->width);
	OrvJpeg_WriteScanlines(cinfo, built, 1);
    }
    OrvJpeg_FinishCompress(cinfo);
    return TCL_OK;
}

/* A compressor and its error manager, in the write procedure's frame. */
struct JpegWriteCall {
    struct jpeg_compress_struct cinfo;	/* The compressor. */
    JpegErrorManager err;		/* Its error manager. */
};

/*
 * JpegEncode --
 *	Creates the compressor with a destination over the stream, writes
 *	the block and destroys the compressor, on every path.  The recovery
 *	point of library errors: after a jump back, appends the three prefix
 *	pieces (null ends them early) and the library's text.  Returns
 *	TCL_OK or TCL_ERROR.
 */

int
JpegEncode(Tcl_Interp *interp, JpegWriteCall *call,
	const OrvBase_Stream *stream, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, const char *prefix1, const char *prefix2,
	const char *prefix3)
{
    j_compress_ptr cinfo = &call->cinfo;
    cinfo->err = JpegInitErrorManager(&call->err);
    if (setjmp(call->err.jmpbuf)) {
	JpegAppendError(interp, (j_common_ptr) cinfo, prefix1, prefix2,
		prefix3);
	OrvJpeg_DestroyCompress(cinfo);
	return TCL_ERROR;
    }
    OrvJpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(*cinfo));
    JpegSetDestination(cinfo, stream);
    int result = JpegWriteImage(interp, cinfo, format, block);
    OrvJpeg_DestroyCompress(cinfo);
    return result;
}

} // namespace

/*
 * JpegFileWrite --
 *	Writes the block as a JPEG file.  Returns TCL_OK, or TCL_ERROR when
 *	the file cannot be opened, the library fails (the file keeps what was
 *	written) or closing the file fails.
 */

int
JpegFileWrite(Tcl_Interp *interp, const char *fileName, Tcl_Obj *format,
	Tk_PhotoImageBlock *block)
{
    OrvChannel chan;
    OrvBase_Stream stream;
    if (OrvOpenWriteStream(interp, fileName, &chan, &stream) != TCL_OK) {
	return TCL_ERROR;
    }

    JpegWriteCall call;
    int result = JpegEncode(interp, &call, &stream, format, block,
	    "couldn't write JPEG file \"", fileName, "\": ");
    if (chan.Close(interp) != TCL_OK) {
	result = TCL_ERROR;
    }
    return result;
}

/*
 * JpegStringWrite --
 *	Writes the block as JPEG data (base64 text) into the interpreter
 *	result.  The writer stream into the dynamic string is laid out here
 *	and finished by the destination manager when the compressor ends.
 *	Returns TCL_OK, or TCL_ERROR with the message and no data.
 */

int
JpegStringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	Tk_PhotoImageBlock *block)
{
    OrvDString ds;
    Tcl_DString *dsPtr = ds.Get();
    Tcl_DStringSetLength(dsPtr, dsPtr->spaceAvl - 1);
    OrvBase_Stream stream;
    stream.buffer = dsPtr;
    stream.data = (unsigned char *) Tcl_DStringValue(dsPtr);
    stream.c = 0;
    stream.state = 0;
    stream.length = 0;

    JpegWriteCall call;
    int result = JpegEncode(interp, &call, &stream, format, block,
	    "couldn't write JPEG string: ", nullptr, nullptr);
    if (result == TCL_OK) {
	ds.ToResult(interp);
    }
    return result;
}
