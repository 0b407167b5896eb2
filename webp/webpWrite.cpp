/*
 * webpWrite.cpp --
 *
 *	The write side of the photo format "webp": a still image, lossy at
 *	"-quality" (80 by default) or lossless with "-lossless 1" (exact:
 *	the colour of fully transparent pixels is kept too), at libwebp's
 *	middle effort (method 4), with alpha where the photo has any.  The
 *	encoder writes straight to the output.
 */

#include "orvOption.h"
#include "webp.h"

namespace {

/* The write options, in the order of their table. */
const OrvOption webpWriteOptions[] = {
    OrvReal("-quality", 0.0, 100.0),
    OrvBoolean("-lossless"),
    {}
};
enum { WEBP_WRITE_QUALITY, WEBP_WRITE_LOSSLESS };

/* The owner of a picture: the destructor frees what libwebp took. */
struct WebpPicture {
    WebPPicture pic;		/* The picture. */
    bool ready = false;		/* Initialised by libwebp. */
    ~WebpPicture() {
	if (ready) {
	    OrvWebPPictureFree(&pic);
	}
    }
};

/* libwebp's writer: appends the bytes to our output. */
int
WebpWriteBytes(const uint8_t *data, size_t size, const WebPPicture *pic)
{
    OrvWriter *out = (OrvWriter *) pic->custom_ptr;
    out->Bytes(data, size);
    return !out->Failed();
}

/* Words for libwebp's encoding errors, by their codes. */
const char *
WebpEncodeError(WebPEncodingError code)
{
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
	return "not enough free memory for image data";
    case VP8_ENC_ERROR_BAD_DIMENSION:
	return "image too large for WebP: at most 16383 x 16383 pixels";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
	return "WebP partition overflow: try a lower -quality";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
	return "WebP file would pass 4 GB";
    default:
	return "WebP encoder failed";
    }
}

} // namespace

int
WebpTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, WriteState *ws)
{
    OrvOptionValue v[2];
    if (OrvParseOptions(interp, format, webpWriteOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    ws->quality = v[WEBP_WRITE_QUALITY].given
	    ? (float) v[WEBP_WRITE_QUALITY].real : 80.0f;
    ws->lossless = v[WEBP_WRITE_LOSSLESS].given
	    ? v[WEBP_WRITE_LOSSLESS].integer : 0;
    if (OrvCheckWriteSides(interp, block, WEBP_MAX_DIMENSION, "WebP")
	    != TCL_OK) {
	return TCL_ERROR;
    }
    ws->alphaOffset = OrvFindAlpha(block);
    return TCL_OK;
}

int
WebpTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	WriteState *ws, Tk_PhotoImageBlock *block)
{
    WebPConfig config;
    WebpPicture p;
    if (!OrvWebPConfigInit(&config) || !OrvWebPPictureInit(&p.pic)) {
	return OrvFail(interp, ORV_ERR_FAILED, "libwebp refused its encoder");
    }
    p.ready = true;
    config.quality = ws->quality;
    config.lossless = ws->lossless;
    config.exact = ws->lossless;
    config.method = 4;
    /* The encoder's analysis on a second thread, where it has one. */
    config.thread_level = 1;
    if (!OrvWebPValidateConfig(&config)) {
	return OrvFail(interp, ORV_ERR_OPTION, "libwebp refused the options");
    }
    p.pic.use_argb = ws->lossless;
    p.pic.width = block->width;
    p.pic.height = block->height;
    p.pic.writer = WebpWriteBytes;
    p.pic.custom_ptr = out;

    const int *off = block->offset;
    const bool alpha = ws->alphaOffset >= 0;
    int ok;
    if (block->pixelSize == 4 && off[0] == 0 && off[1] == 1 && off[2] == 2
	    && alpha && ws->alphaOffset == 3) {
	ok = OrvWebPPictureImportRGBA(&p.pic, block->pixelPtr, block->pitch);
    } else if (block->pixelSize == 3 && off[0] == 0 && off[1] == 1
	    && off[2] == 2) {
	ok = OrvWebPPictureImportRGB(&p.pic, block->pixelPtr, block->pitch);
    } else {
	/* Another layout: the pixels in order first. */
	const int n = alpha ? 4 : 3;
	int pitch;
	size_t total;
	OrvBuffer pixels;
	if (!OrvImageBytes(block->width, block->height, n, &pitch, &total)) {
	    return OrvNoMemory(interp);
	}
	if (!pixels.Allocate(total, interp)) {
	    return TCL_ERROR;
	}
	for (int y = 0; y < block->height; y++) {
	    const unsigned char *s = block->pixelPtr
		    + (size_t) y * block->pitch;
	    unsigned char *q = pixels.Get() + (size_t) y * pitch;
	    for (int x = 0; x < block->width; x++, s += block->pixelSize,
		    q += n) {
		q[0] = s[off[0]];
		q[1] = s[off[1]];
		q[2] = s[off[2]];
		if (alpha) {
		    q[3] = s[ws->alphaOffset];
		}
	    }
	}
	ok = alpha ? OrvWebPPictureImportRGBA(&p.pic, pixels.Get(), pitch)
		: OrvWebPPictureImportRGB(&p.pic, pixels.Get(), pitch);
    }
    if (!ok) {
	return OrvNoMemory(interp);
    }
    if (!OrvWebPEncode(&config, &p.pic)) {
	if (out->Failed()) {
	    return TCL_OK;	/* The skeleton reports the failed write. */
	}
	return OrvFail(interp, p.pic.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY
		|| p.pic.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY
		? ORV_ERR_NOMEM : ORV_ERR_FAILED,
		WebpEncodeError(p.pic.error_code));
    }
    return TCL_OK;
}
