/*
 * webp.h --
 *
 *	What the files of the WebP plug-in share: the binding of libwebp
 *	through the table of the package orvwebp (see orvWebp.h), the
 *	container's header as the match and the info command read it, and
 *	the workers that webpEntry.cpp's traits hand to the skeleton.
 *	libwebp reports failures as status codes, which become our messages
 *	here.
 */

#ifndef ORV_WEBP_PLUGIN_H
#define ORV_WEBP_PLUGIN_H

#include "orvPhoto.h"
#include "orvWhole.h"
#include "orvWebp.h"

/*
 * WebpBindLibrary --
 *	Requires the package orvwebp and stores its table for every later
 *	libwebp call.  Returns TCL_OK, or TCL_ERROR with Tcl's package
 *	message (none when the package hands out no table).
 */
int WebpBindLibrary(Tcl_Interp *interp);

/* State of one match or read call. */
typedef OrvPlainState WebpReadState;

/* What the first chunk of the container says. */
struct WebpHeader {
    uint32_t riffSize;		/* Bytes of the container after its first
				 * 8 (from the RIFF header). */
    int width, height;		/* Canvas size. */
    bool extended;		/* A VP8X chunk comes first ... */
    bool animated;		/* ... and says the file is animated ... */
    bool alpha;			/* ... or has alpha. */
};

/* Bytes of the container's start that WebpParseHeader reads. */
enum { WEBP_HEADER_BYTES = 30 };

/*
 * WebpParseHeader --
 *	Parses the RIFF header and the first chunk (VP8X, VP8 or VP8L) in
 *	the first WEBP_HEADER_BYTES bytes (fewer: the data is too short).
 *	Returns true with the facts, false when the data is not WebP or
 *	declares a zero side.
 */
bool WebpParseHeader(const unsigned char *p, size_t size, WebpHeader *h);

/*
 * WebpStatusFail --
 *	Fails with the message and error kind of a libwebp status code:
 *	"WebP data is damaged" (MALFORMED), "WebP data ends early"
 *	(TRUNCATED), "unsupported WebP feature" (UNSUPPORTED), or the memory
 *	message (NOMEM).  Returns TCL_ERROR.
 */
int WebpStatusFail(Tcl_Interp *interp, VP8StatusCode status);

/* What the check of a write hands to the writer: the options. */
struct WebpWriteState {
    float quality;		/* "-quality" 0 .. 100 (80). */
    int lossless;		/* "-lossless" (0). */
    int alphaOffset;		/* The block's alpha byte, or -1. */
};

/*
 * The photo format "webp".
 *
 *	Header: the match: 1 with the canvas size from the container's first
 *	    chunk, or 0 (webpEntry.cpp).
 *	Read: the image, or frame "-index N" of an animation composed onto
 *	    its canvas, into the region of the photo (webpRead.cpp).
 *	Info: the header facts of orv::webp::info: width and height (the
 *	    canvas), frames, loop (animations only; 0: for ever), alpha (0 or
 *	    1), animated (0 or 1) and compression (lossy, lossless, or mixed
 *	    for an animation); UNRECOGNIZED for data that is not WebP
 *	    (webpInfo.cpp).
 *	CheckWrite: parses "-quality Q" and "-lossless BOOLEAN" and checks
 *	    the block's size against WebP's 16383 pixels a side
 *	    (webpWrite.cpp).
 *	Write: encodes the block lossy at the quality, or lossless (every
 *	    pixel exact, also the colour under full transparency), with the
 *	    alpha channel.
 */
struct WebpTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "webp";
    static constexpr const char *errorName = "WEBP";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = 'R';	/* "RIFF" */
    typedef WebpReadState State;
    typedef WebpWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_WEBP_PLUGIN_H */
