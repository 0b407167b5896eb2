/*
 * jpegRead.cpp --
 *
 *	The read side of the photo format "jpeg": the match walk over the
 *	marker segments up to the frame header, and the reader, which
 *	decodes through libjpeg and hands the image to the photo several
 *	rows at a time.  Grey and colour images come out of the library as they are
 *	shown; CMYK and YCCK images (print work) come out as ink values,
 *	which the reader turns into RGB itself.  Read options: "-fast",
 *	"-grayscale".
 */

#include "jpeg.h"
#include "orvHandOver.h"

int
JpegTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    OrvReader *in = &st->in;
    unsigned char buf[7];

    if (!in->GetBytes(buf, 3) || buf[0] != 0xFF || buf[1] != 0xD8
	    || buf[2] != 0xFF) {
	return 0;
    }
    int c = buf[2];
    for (;;) {
	/* Fill bytes, then the marker code. */
	while (c == 0xFF) {
	    c = in->GetByte();
	    if (c < 0) {
		return 0;
	    }
	}
	if (c == 0xC0 || c == 0xC1 || c == 0xC2) {
	    if (!in->GetBytes(buf, 7)) {
		return 0;
	    }
	    *heightPtr = (buf[3] << 8) | buf[4];
	    *widthPtr = (buf[5] << 8) | buf[6];
	    return 1;
	}

	/* Any other segment: its length, its data and the byte after it. */
	if (!in->GetBytes(buf, 2)) {
	    return 0;
	}
	int length = (buf[0] << 8) | buf[1];
	if (length < 2) {
	    return 0;
	}
	if (!in->Skip((size_t) length - 2)) {
	    return 0;
	}
	c = in->GetByte();
	while (c != 0xFF) {
	    if (c < 0) {
		return 0;
	    }
	    c = in->GetByte();
	}
    }
}

namespace {

/* The read options; the enum indexes the table. */
const OrvOption jpegReadOptions[] = {
    OrvFlag("-fast"), OrvFlag("-grayscale"), {}
};
enum { JPEG_READ_FAST, JPEG_READ_GRAYSCALE, JPEG_READ_OPTIONS };

/*
 * JpegInksToRgba --
 *	Turns count pixels of CMYK samples as libjpeg hands them out (also
 *	for YCCK images, which it converts to CMYK) into opaque red, green,
 *	blue and alpha bytes in place.  The samples are inverted, as Adobe's
 *	programs write them and as every CMYK JPEG is read in practice: 255
 *	is no ink, 0 full ink.  So red = C * K / 255, green = M * K / 255 and
 *	blue = Y * K / 255 of the stored values, with no colour profile.  With
 *	grey set, red, green and blue all become the luminance of that colour
 *	with libjpeg's weights (0.299, 0.587, 0.114, in 16-bit fixed point).
 */

void
JpegInksToRgba(unsigned char *p, int count, bool grey)
{
    for (int j = 0; j < count; j++, p += 4) {
	unsigned int k = p[3];
	unsigned int r = OrvMulDiv255(p[0], k);
	unsigned int g = OrvMulDiv255(p[1], k);
	unsigned int b = OrvMulDiv255(p[2], k);
	if (grey) {
	    r = g = b = (r * 19595 + g * 38470 + b * 7471 + 32768) >> 16;
	}
	p[0] = (unsigned char) r;
	p[1] = (unsigned char) g;
	p[2] = (unsigned char) b;
	p[3] = 255;
    }
}

/*
 * JpegReadImage --
 *	Decodes the image of a decompressor that has its source and hands
 *	the rows of the region to the photo through out, several rows per
 *	call of the library.  The frame header's size, the
 *	options and the colour space are settled before the library starts
 *	decoding (which for a progressive image means the whole file into
 *	memory of the image's size).  Returns TCL_OK (the photo untouched
 *	when the region lies outside the image) or TCL_ERROR with a message;
 *	library errors jump back to the caller's recovery point.  Holds
 *	nothing that needs releasing: the rows belong to out, which lives in
 *	the caller of the recovery point's function.
 */

int
JpegReadImage(Tcl_Interp *interp, j_decompress_ptr cinfo, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r, OrvPhotoRows *out)
{
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->data_precision != 8) {
	return OrvFail(interp, ORV_ERR_UNSUPPORTED,
		"Unsupported JPEG precision");
    }

    OrvOptionValue opt[JPEG_READ_OPTIONS];
    if (OrvParseOptions(interp, format, jpegReadOptions, opt) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opt[JPEG_READ_FAST].given) {
	cinfo->two_pass_quantize = FALSE;
	cinfo->dither_mode = JDITHER_ORDERED;
	cinfo->dct_method = JDCT_IFAST;
	cinfo->do_fancy_upsampling = FALSE;
    }
    if (opt[JPEG_READ_GRAYSCALE].given) {
	cinfo->out_color_space = JCS_GRAYSCALE;
    }

    /* The image is not scaled: the output has the frame header's
     * size. */
    const int width = (int) cinfo->image_width;
    const int height = (int) cinfo->image_height;
    int status = OrvCutRegion(interp, width, height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    /*
     * CMYK and YCCK images: the library hands out CMYK samples (it has no
     * conversion of them to RGB or grey), which become RGBA in the row.
     */
    const bool inks = cinfo->jpeg_color_space == JCS_CMYK
	    || cinfo->jpeg_color_space == JCS_YCCK;
    const bool inkGrey = inks && cinfo->out_color_space == JCS_GRAYSCALE;
    if (inks) {
	cinfo->out_color_space = JCS_CMYK;
    }

#ifdef JCS_ALPHA_EXTENSIONS
    /*
     * libjpeg-turbo can add an opaque alpha byte to every pixel itself, at
     * no cost of its own; Tk copies rows in that layout as they are, where
     * three-byte rows cost it a conversion per pixel.  The photo gets the
     * same pixels either way.
     */
    if (cinfo->out_color_space == JCS_RGB) {
	cinfo->out_color_space = JCS_EXT_RGBA;
    }
#endif

    int pixelSize;
    int flags = 0;
    switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE:
	pixelSize = 1;
	flags = ORV_ROWS_GREY;
	break;
    case JCS_RGB:
	pixelSize = 3;
	break;
#ifdef JCS_ALPHA_EXTENSIONS
    case JCS_EXT_RGBA:
	pixelSize = 4;
	flags = ORV_ROWS_OPAQUE;	/* The alpha bytes are all 255. */
	break;
#endif
    case JCS_CMYK:
	pixelSize = 4;		/* Only for inks; RGBA once converted. */
	flags = ORV_ROWS_OPAQUE;
	break;
    default:
	return OrvFail(interp, ORV_ERR_UNSUPPORTED,
		"Unsupported JPEG color space");
    }

    jpeg_start_decompress(cinfo);

    if (OrvCutRegionAndGrow(interp, photo, (int) cinfo->output_width,
	    (int) cinfo->output_height, r) != TCL_OK) {
	jpeg_abort_decompress(cinfo);
	return TCL_ERROR;
    }

    /* Whole decoded rows, several per call of the library, into the
     * buffer of out; the region's part of them goes to the photo. */
    if (out->Start(interp, photo, r, pixelSize,
	    pixelSize * (int) cinfo->output_width, pixelSize * r->srcX, flags)
	    != TCL_OK) {
	jpeg_abort_decompress(cinfo);
	return TCL_ERROR;
    }
    JSAMPROW rows[ORV_ROWS_MAX];
    const int capacity = out->Capacity();
    for (int i = 0; i < capacity; i++) {
	rows[i] = out->Row(i);
    }

    /* Rows above the region are decoded and dropped. */
    const int last = r->srcY + r->height;
    int y = 0;
    while (y < last) {
	int want = last - y < capacity ? last - y : capacity;
	if (y < r->srcY && r->srcY - y < want) {
	    want = r->srcY - y;
	}
	int got = 0;
	while (got < want) {
	    int n = (int) jpeg_read_scanlines(cinfo, rows + got,
		    (JDIMENSION) (want - got));
	    if (n <= 0) {
		/* No rows left (not met: the region ends inside the
		 * image). */
		want = got;
		break;
	    }
	    got += n;
	}
	if (want == 0) {
	    break;
	}
	if (y >= r->srcY) {
	    if (inks) {
		for (int i = 0; i < want; i++) {
		    JpegInksToRgba(rows[i] + pixelSize * r->srcX, r->width,
			    inkGrey);
		}
	    }
	    if (out->Put(y - r->srcY, want) != TCL_OK) {
		jpeg_abort_decompress(cinfo);
		return TCL_ERROR;
	    }
	}
	y += want;
    }
    if (cinfo->output_scanline >= cinfo->output_height) {
	jpeg_finish_decompress(cinfo);
    } else {
	jpeg_abort_decompress(cinfo);
    }
    /* Data cut short: the library made the rest of the rows up (or, in
     * a progressive image, their detail). */
    const long long came = JpegRowsCame(cinfo);
    if (came >= 0) {
	return OrvDataEnded(interp, came, height);
    }
    return TCL_OK;
}

/* A decompressor and its error manager, in the read procedure's frame. */
struct JpegReadCall {
    struct jpeg_decompress_struct cinfo;	/* The decompressor. */
    JpegErrorManager err;			/* Its error manager. */
    struct jpeg_progress_mgr progress;		/* Its progress monitor:
						 * the scan limit. */
};

/*
 * Most scans a read takes.  Every scan of a progressive image costs a pass
 * over the whole image however few bytes it has, so a small file of many
 * empty scans could keep the library busy for minutes; real files have a
 * dozen scans or so.
 */
enum { JPEG_MAX_SCANS = 100 };

/*
 * The memory the library may take for the images it holds whole (the
 * coefficients of a progressive or multi-scan image): for each pixel
 * within the pixel limit, 2 bytes for each of up to 4 components, with
 * room for rows padded to whole blocks and the library's small pools.
 * With no pixel limit the library has none either.
 */
enum {
    JPEG_MEMORY_PER_PIXEL = 8,
    JPEG_MEMORY_SPARE = 64 << 20
};

/*
 * JpegMemoryLimit --
 *	The value for the library's max_memory_to_use under the current
 *	pixel limit (0: none).
 */

long
JpegMemoryLimit()
{
    return (long) OrvLibraryMemory(JPEG_MEMORY_PER_PIXEL, JPEG_MEMORY_SPARE,
	    LONG_MAX);
}

/* Our message codes, after the library's, and their texts. */
enum { JPEG_MSG_TOO_MANY_SCANS = 1000 };
const char *const jpegAddonMessages[] = {
    "Scan number %d exceeds maximum scans (%d)",	/* 1000 */
    nullptr
};

/*
 * JpegProgress --
 *	The decompressor's progress monitor: stops a read, through the error
 *	exit, once it reaches more than JPEG_MAX_SCANS scans.
 */

void
JpegProgress(j_common_ptr common)
{
    j_decompress_ptr cinfo = (j_decompress_ptr) common;
    if (cinfo->input_scan_number > JPEG_MAX_SCANS) {
	common->err->msg_code = JPEG_MSG_TOO_MANY_SCANS;
	common->err->msg_parm.i[0] = cinfo->input_scan_number;
	common->err->msg_parm.i[1] = JPEG_MAX_SCANS;
	common->err->error_exit(common);
    }
}

/*
 * JpegDecode --
 *	Creates the decompressor over the stream, reads the image into the
 *	photo through out and destroys the decompressor, on every path.  The
 *	recovery point of library errors: after a jump back, appends
 *	"couldn't read JPEG string: " and the library's text.  Returns
 *	TCL_OK or TCL_ERROR.
 */

int
JpegDecode(Tcl_Interp *interp, JpegReadCall *call, OrvReader *in,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r,
	OrvPhotoRows *out)
{
    j_decompress_ptr cinfo = &call->cinfo;
    cinfo->err = JpegInitErrorManager(&call->err);
    if (setjmp(call->err.jmpbuf)) {
	JpegAppendError(interp, (j_common_ptr) cinfo,
		"couldn't read JPEG string: ", nullptr, nullptr);
	OrvSetErrorKind(interp, ORV_ERR_LIBJPEG);
	jpeg_destroy_decompress(cinfo);
	return TCL_ERROR;
    }
    call->err.errorMgr.addon_message_table = jpegAddonMessages;
    call->err.errorMgr.first_addon_message = JPEG_MSG_TOO_MANY_SCANS;
    call->err.errorMgr.last_addon_message = JPEG_MSG_TOO_MANY_SCANS;
    jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(*cinfo));
    long memory = JpegMemoryLimit();
    if (memory > 0 && (cinfo->mem->max_memory_to_use == 0
	    || cinfo->mem->max_memory_to_use > memory)) {
	cinfo->mem->max_memory_to_use = memory;
    }
    call->progress.progress_monitor = JpegProgress;
    cinfo->progress = &call->progress;
    JpegSetSource(cinfo, in);
    int result = JpegReadImage(interp, cinfo, format, photo, r, out);
    jpeg_destroy_decompress(cinfo);
    return result;
}

} // namespace

int
JpegTraits::Read(Tcl_Interp *interp, State *st, const char *,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    JpegReadCall call;
    OrvPhotoRows out;
    return JpegDecode(interp, &call, &st->in, format, photo, r, &out);
}
