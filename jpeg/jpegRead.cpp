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

#include <stdio.h>

#include "jpeg.h"
#include "orvOrient.h"
#include "jpegExif.h"
#include "orvHandOver.h"

namespace {

/* The read options; the enum indexes the table. */
const OrvOption jpegReadOptions[] = {
    OrvFlag("-fast"), OrvFlag("-grayscale"), OrvBoolean("-orient"),
    OrvText("-scale"), OrvText("-size"), {}
};
enum {
    JPEG_READ_FAST, JPEG_READ_GRAYSCALE, JPEG_READ_ORIENT, JPEG_READ_SCALE,
    JPEG_READ_SIZE, JPEG_READ_OPTIONS
};

/* What the read options ask for. */
struct JpegReadOptions {
    bool fast;			/* "-fast". */
    bool grey;			/* "-grayscale". */
    bool orient;		/* "-orient 1": turn as EXIF says. */
    int scale;			/* "-scale M/8": M, 1 .. 16 (8: none). */
    int sizeWidth, sizeHeight;	/* "-size WxH" (0 x 0: not given), which
				 * overrides -scale. */
};

/*
 * JpegScaleWord --
 *	The M of a -scale value: "M/8" with M from 1 to 16, or the
 *	shorthands "1/2" and "1/4".  Returns M, or 0 for any other text.
 */

int
JpegScaleWord(const char *text)
{
    int m, d;
    char rest;
    if (sscanf(text, "%d/%d%c", &m, &d, &rest) != 2) {
	return 0;
    }
    if (d == 8 && m >= 1 && m <= 16) {
	return m;
    }
    if (m == 1 && (d == 2 || d == 4)) {
	return 8 / d;
    }
    return 0;
}

/*
 * JpegParseReadOptions --
 *	Parses the read options into *o.  Returns TCL_OK, or TCL_ERROR with
 *	a message (error kind OPTION).
 */

int
JpegParseReadOptions(Tcl_Interp *interp, Tcl_Obj *format,
	JpegReadOptions *o)
{
    OrvOptionValue v[JPEG_READ_OPTIONS];
    if (OrvParseOptions(interp, format, jpegReadOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    *o = JpegReadOptions{v[JPEG_READ_FAST].given,
	v[JPEG_READ_GRAYSCALE].given,
	v[JPEG_READ_ORIENT].given && v[JPEG_READ_ORIENT].integer != 0, 8, 0,
	0};
    if (v[JPEG_READ_SCALE].given) {
	const char *text = Tcl_GetString(v[JPEG_READ_SCALE].value);
	o->scale = JpegScaleWord(text);
	if (o->scale == 0) {
	    return OrvFail(interp, ORV_ERR_OPTION, "bad -scale value \"",
		    text, "\": must be M/8 with M from 1 to 16, 1/2 or 1/4");
	}
    }
    if (v[JPEG_READ_SIZE].given) {
	const char *text = Tcl_GetString(v[JPEG_READ_SIZE].value);
	int w, h;
	char rest;
	if (sscanf(text, "%dx%d%c", &w, &h, &rest) != 2 || w < 1 || h < 1) {
	    return OrvFail(interp, ORV_ERR_OPTION, "bad -size value \"",
		    text, "\": must be WIDTHxHEIGHT, both positive");
	}
	o->sizeWidth = w;
	o->sizeHeight = h;
    }
    return TCL_OK;
}

/*
 * JpegScaledSide --
 *	The side that libjpeg's DCT scaling by m/8 makes of a side of the
 *	stored image: rounded up.
 */

inline long long
JpegScaledSide(long long side, int m)
{
    return (side * m + 7) / 8;
}

/*
 * JpegChooseScale --
 *	The M of the scale M/8 that a read of an image of the given size
 *	(turned as it will be shown) takes: -scale's, or for -size the smallest from 1 to 8 whose
 *	result still covers the size asked for (8, the stored size, when
 *	none does: -size never enlarges).
 */

int
JpegChooseScale(const JpegReadOptions *o, long long width, long long height)
{
    if (o->sizeWidth == 0) {
	return o->scale;
    }
    for (int m = 1; m < 8; m++) {
	if (JpegScaledSide(width, m) >= o->sizeWidth
		&& JpegScaledSide(height, m) >= o->sizeHeight) {
	    return m;
	}
    }
    return 8;
}

/*
 * JpegMatchOptions --
 *	The read options as the match sees them (and the reader before it
 *	reads the header): parsed without leaving a message (a format
 *	object the read will refuse counts as none).
 */

JpegReadOptions
JpegMatchOptions(Tcl_Interp *interp, Tcl_Obj *format)
{
    JpegReadOptions o = {false, false, false, 8, 0, 0};
    if (interp == nullptr || format == nullptr) {
	return o;
    }
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    if (JpegParseReadOptions(interp, format, &o) != TCL_OK) {
	o = JpegReadOptions{false, false, false, 8, 0, 0};
    }
    Tcl_RestoreInterpState(interp, saved);
    return o;
}

/*
 * JpegSegmentOrientation --
 *	Reads the rest of an APP1 segment of length bytes (after its length
 *	field) and returns the EXIF orientation it gives (0: the segment
 *	holds no EXIF block; 1 .. 8 otherwise).  Returns -1 when the data
 *	ends inside the segment or its buffer cannot be had.
 */

int
JpegSegmentOrientation(OrvReader *in, size_t length)
{
    OrvBuffer segment;
    if (!segment.Allocate(length) || !in->GetBytes(segment.Get(), length)) {
	return -1;
    }
    if (!JpegIsExif(segment.Get(), length)) {
	return 0;
    }
    JpegExif exif;
    JpegParseExif(segment.Get(), length, &exif);
    return exif.orientation;
}

} // namespace

/*
 * JpegTraits::Header --
 *	(jpeg.h)  With "-orient 1" the first EXIF block on the way gives the
 *	orientation, which swaps the size for the turns of a quarter; with
 *	-scale or -size the size is the scaled one.
 */

int
JpegTraits::Header(State *st, Tcl_Obj *format, int *widthPtr,
	int *heightPtr, Tcl_Interp *interp)
{
    OrvReader *in = &st->in;
    unsigned char buf[7];
    JpegReadOptions o = JpegMatchOptions(interp, format);
    int orientation = 0;	/* 0: no EXIF block seen yet. */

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
	    long long height = (buf[3] << 8) | buf[4];
	    long long width = (buf[5] << 8) | buf[6];
	    if (o.orient && orientation >= 5) {
		long long t = width;
		width = height;
		height = t;
	    }
	    int m = JpegChooseScale(&o, width, height);
	    width = JpegScaledSide(width, m);
	    height = JpegScaledSide(height, m);
	    *widthPtr = (int) width;
	    *heightPtr = (int) height;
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
	if (o.orient && orientation == 0 && c == 0xE1) {
	    orientation = JpegSegmentOrientation(in, (size_t) length - 2);
	    if (orientation < 0) {
		return 0;
	    }
	} else if (!in->Skip((size_t) length - 2)) {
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
 * JpegMarkerOrientation --
 *	The orientation that the first EXIF block among the decompressor's
 *	saved APP1 segments gives, 1 when there is none.
 */

int
JpegMarkerOrientation(j_decompress_ptr cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr;
	    m = m->next) {
	if (m->marker == JPEG_APP0 + 1
		&& JpegIsExif(m->data, m->data_length)) {
	    JpegExif exif;
	    JpegParseExif(m->data, m->data_length, &exif);
	    return exif.orientation;
	}
    }
    return 1;
}

/*
 * JpegReadRows --
 *	Reads want rows into rows[0 .. want - 1].  Returns how many came
 *	(fewer only when the library has no more).
 */

int
JpegReadRows(j_decompress_ptr cinfo, JSAMPROW *rows, int want)
{
    int got = 0;
    while (got < want) {
	int n = (int) jpeg_read_scanlines(cinfo, rows + got,
		(JDIMENSION) (want - got));
	if (n <= 0) {
	    break;
	}
	got += n;
    }
    return got;
}

/*
 * JpegEndRead --
 *	Ends a read whose rows went to the photo: finishes the decompressor
 *	when every row was decoded, else aborts it.  Returns TCL_OK, or for
 *	data cut short (the library made the rest of the rows up, or in a
 *	progressive image their detail) what the strict setting says of the
 *	stored image's rows that came.
 */

int
JpegEndRead(Tcl_Interp *interp, j_decompress_ptr cinfo)
{
    if (cinfo->output_scanline >= cinfo->output_height) {
	jpeg_finish_decompress(cinfo);
    } else {
	jpeg_abort_decompress(cinfo);
    }
    const long long came = JpegRowsCame(cinfo);
    if (came >= 0) {
	return OrvDataEnded(interp, came, (long long) cinfo->image_height);
    }
    return TCL_OK;
}

/*
 * JpegReadTurned --
 *	The rest of a read whose image is turned: decodes the whole image
 *	into *whole (which lives outside the recovery point's function) and
 *	hands the region of the turned image to the photo through out.
 *	Returns TCL_OK or TCL_ERROR with a message.
 */

int
JpegReadTurned(Tcl_Interp *interp, j_decompress_ptr cinfo,
	Tk_PhotoHandle photo, const OrvRegion *r, OrvPhotoRows *out,
	OrvBuffer *whole, int orientation, int pixelSize, int flags,
	bool inks, bool inkGrey)
{
    const int width = (int) cinfo->output_width;
    const int height = (int) cinfo->output_height;
    int pitch;
    size_t size;
    if (!OrvImageBytes(width, height, pixelSize, &pitch, &size)) {
	jpeg_abort_decompress(cinfo);
	return OrvNoMemory(interp);
    }
    if (!whole->Allocate(size, interp)) {
	jpeg_abort_decompress(cinfo);
	return TCL_ERROR;
    }
    whole->AdviseLarge(size);
    unsigned char *image = whole->Get();
    JSAMPROW rows[ORV_ROWS_MAX];
    for (int y = 0; y < height;) {
	int want = height - y < ORV_ROWS_MAX ? height - y : ORV_ROWS_MAX;
	for (int i = 0; i < want; i++) {
	    rows[i] = image + (size_t) (y + i) * (size_t) pitch;
	}
	int got = JpegReadRows(cinfo, rows, want);
	if (inks) {
	    for (int i = 0; i < got; i++) {
		JpegInksToRgba(rows[i], width, inkGrey);
	    }
	}
	if (got < want) {
	    /* No rows left: the rest stays black. */
	    memset(rows[got], 0, (size_t) (height - y - got) * (size_t) pitch);
	    break;
	}
	y += want;
    }

    if (out->Start(interp, photo, r, pixelSize, pixelSize * r->width, 0,
	    flags) != TCL_OK) {
	jpeg_abort_decompress(cinfo);
	return TCL_ERROR;
    }
    const int capacity = out->Capacity();
    const OrvOrientMap map(orientation, width, height);
    for (int y = 0; y < r->height; y += capacity) {
	int count = r->height - y < capacity ? r->height - y : capacity;
	OrvOrientCopy(map, r->srcX, r->srcY + y, r->width, count, image, 0,
		pitch, out->Row(0), (long) pixelSize * r->width, pixelSize);
	if (out->Put(y, count) != TCL_OK) {
	    jpeg_abort_decompress(cinfo);
	    return TCL_ERROR;
	}
    }
    return JpegEndRead(interp, cinfo);
}

/*
 * JpegReadImage --
 *	Decodes the image of a decompressor that has its source and hands
 *	the rows of the region to the photo through out, several rows per
 *	call of the library.  The frame header's size, the options (the
 *	scale among them) and the colour space are settled before the
 *	library starts decoding (which for a progressive image means the
 *	whole file into memory of the image's size).  An image turned by
 *	"-orient 1" is decoded whole into *whole first.  Returns TCL_OK
 *	(the photo untouched when the region lies outside the image) or
 *	TCL_ERROR with a message; library errors jump back to the caller's
 *	recovery point.  Holds nothing that needs releasing: the rows
 *	belong to out and whole, which live in the caller of the recovery
 *	point's function.
 */

int
JpegReadImage(Tcl_Interp *interp, j_decompress_ptr cinfo, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r, OrvPhotoRows *out,
	OrvBuffer *whole)
{
    /* For -orient 1, the APP1 segments are kept for the EXIF block (at
     * most 64 KB each); the options are parsed for good below. */
    if (JpegMatchOptions(interp, format).orient) {
	jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    }
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->data_precision != 8) {
	return OrvFail(interp, ORV_ERR_UNSUPPORTED,
		"Unsupported JPEG precision");
    }

    JpegReadOptions o;
    if (JpegParseReadOptions(interp, format, &o) != TCL_OK) {
	return TCL_ERROR;
    }
    if (o.fast) {
	cinfo->two_pass_quantize = FALSE;
	cinfo->dither_mode = JDITHER_ORDERED;
	cinfo->dct_method = JDCT_IFAST;
	cinfo->do_fancy_upsampling = FALSE;
    }
    if (o.grey) {
	cinfo->out_color_space = JCS_GRAYSCALE;
    }

    /* The output's size: the frame header's, scaled, turned. */
    const int orientation = o.orient ? JpegMarkerOrientation(cinfo) : 1;
    const bool quarter = orientation >= 5;
    const int m = quarter ? JpegChooseScale(&o, cinfo->image_height,
	    cinfo->image_width) : JpegChooseScale(&o, cinfo->image_width,
	    cinfo->image_height);
    cinfo->scale_num = (unsigned int) m;
    cinfo->scale_denom = 8;
    const int width = (int) JpegScaledSide(cinfo->image_width, m);
    const int height = (int) JpegScaledSide(cinfo->image_height, m);
    int status = OrvCutRegion(interp, quarter ? height : width,
	    quarter ? width : height, r);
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

    const int outWidth = (int) cinfo->output_width;
    const int outHeight = (int) cinfo->output_height;
    if (OrvCutRegionAndGrow(interp, photo, quarter ? outHeight : outWidth,
	    quarter ? outWidth : outHeight, r) != TCL_OK) {
	jpeg_abort_decompress(cinfo);
	return TCL_ERROR;
    }
    if (orientation != 1) {
	return JpegReadTurned(interp, cinfo, photo, r, out, whole,
		orientation, pixelSize, flags, inks, inkGrey);
    }

    /* Whole decoded rows, several per call of the library, into the
     * buffer of out; the region's part of them goes to the photo. */
    if (out->Start(interp, photo, r, pixelSize, pixelSize * outWidth,
	    pixelSize * r->srcX, flags) != TCL_OK) {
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
	/* Fewer rows only when the library has no more (not met: the
	 * region ends inside the image). */
	want = JpegReadRows(cinfo, rows, want);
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
    return JpegEndRead(interp, cinfo);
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
	OrvPhotoRows *out, OrvBuffer *whole)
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
    int result = JpegReadImage(interp, cinfo, format, photo, r, out, whole);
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
    OrvBuffer whole;
    return JpegDecode(interp, &call, &st->in, format, photo, r, &out,
	    &whole);
}
