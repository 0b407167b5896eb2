/*
 * webpRead.cpp --
 *
 *	The read side of the photo format "webp": the match over the
 *	container's first chunk, and the reader, which decodes a still image
 *	(lossy, lossless, with or without alpha) through libwebp's
 *	incremental decoder into a buffer of the image's size, and the frame
 *	"-index N" of an animation through its animation decoder, composed
 *	onto the canvas as it is shown.  A still image cut short keeps the
 *	rows that came.
 */

#include "orvOption.h"
#include "webp.h"

namespace {

/* The read options, in the order of their table. */
const OrvOption webpReadOptions[] = {
    OrvInteger("-index", 0, INT_MAX).Worded(ORV_WORDING_OWN,
	    "bad -index value", ": must be a frame number from 0"),
    {}
};
enum { WEBP_READ_INDEX };

/* The owners of libwebp's decoders: their destructors delete them. */
struct WebpIncremental {
    WebPIDecoder *idec = nullptr;	/* The decoder, or null. */
    ~WebpIncremental() {
	if (idec != nullptr) {
	    OrvWebPIDelete(idec);
	}
    }
};

struct WebpAnimation {
    WebPAnimDecoder *dec = nullptr;	/* The decoder, or null. */
    ~WebpAnimation() {
	if (dec != nullptr) {
	    OrvWebPAnimDecoderDelete(dec);
	}
    }
};

/* Fails with the message of an index beyond the last frame. */
int
WebpNoFrame(Tcl_Interp *interp)
{
    return OrvFail(interp, ORV_ERR_NOIMAGE, "no image data for this index");
}

/*
 * WebpPut --
 *	Hands rows 0 .. rows - 1 of the region from RGBA pixels whose image
 *	row 0 starts at pixels, pitch bytes apart, to the photo.  Returns
 *	the photo's answer.
 */

int
WebpPut(Tcl_Interp *interp, Tk_PhotoHandle photo, const OrvRegion *r,
	const unsigned char *pixels, int pitch, int rows, bool alpha)
{
    if (rows <= 0) {
	return TCL_OK;
    }
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, (unsigned char *) pixels + (size_t) pitch * r->srcY
	    + 4 * (size_t) r->srcX, r->width, rows, 4);
    block.pitch = pitch;
    block.offset[3] = alpha ? 3 : 0;
    return Tk_PhotoPutBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, rows, TK_PHOTO_COMPOSITE_SET);
}

/*
 * WebpReadStill --
 *	Decodes a still image into a buffer of its size and hands the
 *	region over.  Returns TCL_OK or TCL_ERROR with a message.
 */

int
WebpReadStill(Tcl_Interp *interp, const OrvWholeData &whole,
	Tk_PhotoHandle photo, OrvRegion *r)
{
    WebPDecoderConfig config;
    if (!OrvWebPInitDecoderConfig(&config)) {
	return OrvFail(interp, ORV_ERR_FAILED, "libwebp refused its decoder");
    }
    VP8StatusCode status = OrvWebPGetFeatures(whole.data, whole.size,
	    &config.input);
    if (status != VP8_STATUS_OK) {
	return WebpStatusFail(interp, status);
    }
    const int width = config.input.width, height = config.input.height;
    int cut = OrvCutRegion(interp, width, height, r);
    if (cut != TCL_OK) {
	return cut == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    int pitch;
    size_t total;
    OrvBuffer pixels;
    if (!OrvImageBytes(width, height, 4, &pitch, &total)) {
	return OrvNoMemory(interp);
    }
    if (!pixels.Allocate(total, interp)) {
	return TCL_ERROR;
    }
    pixels.AdviseLarge(total);
    if (OrvCutRegionAndGrow(interp, photo, width, height, r) != TCL_OK) {
	return TCL_ERROR;
    }
    /* Rows only as far as the region goes. */
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.Get();
    config.output.u.RGBA.stride = pitch;
    config.output.u.RGBA.size = total;
    config.options.use_threads = 1;

    WebpIncremental inc;
    inc.idec = OrvWebPIDecode(nullptr, 0, &config);
    if (inc.idec == nullptr) {
	return OrvNoMemory(interp);
    }
    status = OrvWebPIUpdate(inc.idec, whole.data, whole.size);
    int lastY = 0;
    if (status == VP8_STATUS_OK) {
	lastY = height;
    } else if (OrvWebPIDecGetRGB(inc.idec, &lastY, nullptr, nullptr,
	    nullptr) == nullptr) {
	lastY = 0;
    }
    int rows = lastY - r->srcY < r->height ? lastY - r->srcY : r->height;
    if (WebpPut(interp, photo, r, pixels.Get(), pitch, rows,
	    config.input.has_alpha != 0) != TCL_OK) {
	return TCL_ERROR;
    }
    if (status == VP8_STATUS_OK) {
	return TCL_OK;
    }
    if ((status == VP8_STATUS_SUSPENDED
	    || status == VP8_STATUS_NOT_ENOUGH_DATA) && OrvStrictReads()) {
	return OrvDataEnded(interp, lastY, height);
    }
    return WebpStatusFail(interp, status);
}

/*
 * WebpAnimationFail --
 *	The failure of an animation's decoder: TRUNCATED when the container
 *	says there is more than the data holds (under strict reading the
 *	strict message: none of the frame's rows came), else MALFORMED.
 *	Returns TCL_ERROR.
 */

int
WebpAnimationFail(Tcl_Interp *interp, const OrvWholeData &whole,
	const WebpHeader &h)
{
    if ((uint64_t) h.riffSize + 8 > whole.size) {
	if (OrvStrictReads()) {
	    return OrvDataEnded(interp, 0, h.height);
	}
	return WebpStatusFail(interp, VP8_STATUS_NOT_ENOUGH_DATA);
    }
    return WebpStatusFail(interp, VP8_STATUS_BITSTREAM_ERROR);
}

/*
 * WebpReadFrame --
 *	Decodes the frames of an animation up to frame index, composed onto
 *	the canvas, and hands the region of the canvas over.  Returns TCL_OK
 *	or TCL_ERROR with a message.
 */

int
WebpReadFrame(Tcl_Interp *interp, const OrvWholeData &whole,
	const WebpHeader &h, int index, Tk_PhotoHandle photo, OrvRegion *r)
{
    WebPAnimDecoderOptions options;
    if (!OrvWebPAnimDecoderOptionsInit(&options)) {
	return OrvFail(interp, ORV_ERR_FAILED,
		"libwebp refused its animation decoder");
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    WebPData data = {whole.data, whole.size};
    WebpAnimation anim;
    anim.dec = OrvWebPAnimDecoderNew(&data, &options);
    if (anim.dec == nullptr) {
	return WebpAnimationFail(interp, whole, h);
    }
    WebPAnimInfo info;
    if (!OrvWebPAnimDecoderGetInfo(anim.dec, &info)) {
	return WebpStatusFail(interp, VP8_STATUS_BITSTREAM_ERROR);
    }
    if ((uint32_t) index >= info.frame_count) {
	return WebpNoFrame(interp);
    }
    uint8_t *canvas = nullptr;
    for (int i = 0; i <= index; i++) {
	int timestamp;
	if (!OrvWebPAnimDecoderGetNext(anim.dec, &canvas, &timestamp)) {
	    return WebpAnimationFail(interp, whole, h);
	}
    }
    const int width = (int) info.canvas_width;
    const int height = (int) info.canvas_height;
    if (OrvCutRegionAndGrow(interp, photo, width, height, r) != TCL_OK) {
	return TCL_ERROR;
    }
    return WebpPut(interp, photo, r, canvas, 4 * width, r->height, h.alpha);
}

} // namespace

/*
 * WebpTraits::Header --
 *	The match over the container's first chunk (webp.h).
 */

int
WebpTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    unsigned char buf[WEBP_HEADER_BYTES];
    size_t n = 0;
    for (int c; n < sizeof(buf) && (c = st->in.GetByte()) >= 0; n++) {
	buf[n] = (unsigned char) c;
    }
    WebpHeader h;
    if (!WebpParseHeader(buf, n, &h)) {
	return 0;
    }
    *widthPtr = h.width;
    *heightPtr = h.height;
    return 1;
}

int
WebpTraits::Read(Tcl_Interp *interp, State *st, const char *,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    OrvOptionValue v[1];
    if (OrvParseOptions(interp, format, webpReadOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    const int index = v[WEBP_READ_INDEX].given
	    ? v[WEBP_READ_INDEX].integer : 0;
    OrvWholeData whole;
    if (whole.Take(interp, &st->in) != TCL_OK) {
	return TCL_ERROR;
    }
    WebpHeader h;
    if (!WebpParseHeader(whole.data, whole.size, &h)) {
	return OrvFail(interp, whole.size < WEBP_HEADER_BYTES
		? ORV_ERR_TRUNCATED : ORV_ERR_HEADER,
		"couldn't read WebP header");
    }
    /* The canvas, for the pixel limit before anything of its size. */
    int cut = OrvCutRegion(interp, h.width, h.height, r);
    if (cut != TCL_OK) {
	return cut == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    if (h.animated) {
	return WebpReadFrame(interp, whole, h, index, photo, r);
    }
    if (index != 0) {
	return WebpNoFrame(interp);
    }
    return WebpReadStill(interp, whole, photo, r);
}
