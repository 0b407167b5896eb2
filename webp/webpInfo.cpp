/*
 * webpInfo.cpp --
 *
 *	The header facts of WebP data for orv::webp::info: the canvas, the
 *	frames and loop count of an animation, alpha and the kind of
 *	compression, from the container's chunks through libwebp's demuxer,
 *	without decoding any image data.
 */

#include "webp.h"

namespace {

/* The owner of a demuxer. */
struct WebpDemuxer {
    WebPDemuxer *dmux = nullptr;	/* The demuxer, or null. */
    ~WebpDemuxer() {
	if (dmux != nullptr) {
	    OrvWebPDemuxDelete(dmux);
	}
    }
};

} // namespace

int
WebpTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvWholeData whole;
    if (whole.Take(interp, &st->in) != TCL_OK) {
	return TCL_ERROR;
    }
    WebpHeader h;
    if (!WebpParseHeader(whole.data, whole.size, &h)) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not WebP data");
    }
    WebPData data = {whole.data, whole.size};
    WebpDemuxer d;
    d.dmux = OrvWebPDemux(&data);
    if (d.dmux == nullptr) {
	return WebpStatusFail(interp, (uint64_t) h.riffSize + 8 > whole.size
		? VP8_STATUS_NOT_ENOUGH_DATA : VP8_STATUS_BITSTREAM_ERROR);
    }
    const uint32_t flags = OrvWebPDemuxGetI(d.dmux, WEBP_FF_FORMAT_FLAGS);
    WebPBitstreamFeatures features;
    bool alpha = (flags & ALPHA_FLAG) != 0;
    const char *compression = "mixed";
    if (OrvWebPGetFeatures(whole.data, whole.size, &features)
	    == VP8_STATUS_OK) {
	alpha = alpha || features.has_alpha;
	compression = features.format == 1 ? "lossy"
		: features.format == 2 ? "lossless" : "mixed";
    }
    OrvInfoInt(dict, "width", OrvWebPDemuxGetI(d.dmux, WEBP_FF_CANVAS_WIDTH));
    OrvInfoInt(dict, "height",
	    OrvWebPDemuxGetI(d.dmux, WEBP_FF_CANVAS_HEIGHT));
    OrvInfoInt(dict, "frames", OrvWebPDemuxGetI(d.dmux, WEBP_FF_FRAME_COUNT));
    if (flags & ANIMATION_FLAG) {
	/* Only an animation has a loop count (0: for ever). */
	OrvInfoInt(dict, "loop",
		OrvWebPDemuxGetI(d.dmux, WEBP_FF_LOOP_COUNT));
    }
    OrvInfoInt(dict, "alpha", alpha ? 1 : 0);
    OrvInfoInt(dict, "animated", (flags & ANIMATION_FLAG) ? 1 : 0);
    OrvInfoText(dict, "compression", compression);
    return TCL_OK;
}
