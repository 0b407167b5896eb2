/*
 * webpLib.cpp --
 *
 *	Between the WebP plug-in and libwebp: the binding of the table of the
 *	package orvwebp, the container's header and the messages of libwebp's
 *	status codes.
 */

#include "orvFrame.h"
#include "webp.h"

const OrvWebpStubs *orvWebpStubsPtr = nullptr;

int
WebpBindLibrary(Tcl_Interp *interp)
{
    return OrvFrame_BindStubs(interp, ORV_WEBP_PACKAGE, ORV_WEBP_VERSION,
	    &orvWebpStubsPtr);
}

namespace {

inline uint32_t
WebpLittle32(const unsigned char *p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16)
	    | ((uint32_t) p[3] << 24);
}

inline uint32_t
WebpLittle24(const unsigned char *p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16);
}

/* The flags of a VP8X chunk. */
enum {
    WEBP_VP8X_ANIMATION = 0x02,
    WEBP_VP8X_ALPHA = 0x10
};

} // namespace

bool
WebpParseHeader(const unsigned char *p, size_t size, WebpHeader *h)
{
    *h = WebpHeader();
    if (size < 20 || memcmp(p, "RIFF", 4) != 0
	    || memcmp(p + 8, "WEBP", 4) != 0) {
	return false;
    }
    h->riffSize = WebpLittle32(p + 4);
    const unsigned char *chunk = p + 12, *data = p + 20;
    const size_t rest = size - 20;
    uint32_t w, hgt;
    if (memcmp(chunk, "VP8X", 4) == 0) {
	if (rest < 10) {
	    return false;
	}
	h->extended = true;
	h->animated = (data[0] & WEBP_VP8X_ANIMATION) != 0;
	h->alpha = (data[0] & WEBP_VP8X_ALPHA) != 0;
	w = WebpLittle24(data + 4) + 1;
	hgt = WebpLittle24(data + 7) + 1;
    } else if (memcmp(chunk, "VP8 ", 4) == 0) {
	/* Frame tag, start code 9D 01 2A, then 14 bits a side. */
	if (rest < 10 || data[3] != 0x9D || data[4] != 0x01
		|| data[5] != 0x2A) {
	    return false;
	}
	w = (data[6] | (data[7] << 8)) & 0x3FFF;
	hgt = (data[8] | (data[9] << 8)) & 0x3FFF;
    } else if (memcmp(chunk, "VP8L", 4) == 0) {
	/* Signature 0x2F, then 14 bits of width - 1 and of height - 1. */
	if (rest < 5 || data[0] != 0x2F) {
	    return false;
	}
	uint32_t bits = WebpLittle32(data + 1);
	w = (bits & 0x3FFF) + 1;
	hgt = ((bits >> 14) & 0x3FFF) + 1;
	h->alpha = ((bits >> 28) & 1) != 0;
    } else {
	return false;
    }
    if (w == 0 || hgt == 0) {
	return false;
    }
    h->width = (int) w;
    h->height = (int) hgt;
    return true;
}

int
WebpStatusFail(Tcl_Interp *interp, VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
	return OrvNoMemory(interp);
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
	return OrvFail(interp, ORV_ERR_TRUNCATED, "WebP data ends early");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
	return OrvFail(interp, ORV_ERR_UNSUPPORTED,
		"unsupported WebP feature");
    default:
	return OrvFail(interp, ORV_ERR_MALFORMED, "WebP data is damaged");
    }
}
