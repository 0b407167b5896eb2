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

/* The registration record of the photo format "webp". */
extern Tk_PhotoImageFormat webpFormat;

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

/*
 * WebpRead --
 *	Reads the image, or frame "-index N" of an animation composed onto
 *	its canvas, into the region of the photo.  Returns TCL_OK or
 *	TCL_ERROR with a message.
 */
int WebpRead(Tcl_Interp *interp, WebpReadState *st, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r);

/*
 * WebpInfo --
 *	The header facts of orv::webp::info: width and height (the
 *	canvas), frames, loop (animations only; 0: for ever), alpha (0 or
 *	1), animated (0 or 1) and compression (lossy, lossless, or mixed for
 *	an animation whose frames are not all one kind).  Returns TCL_OK, or
 *	TCL_ERROR with a message (UNRECOGNIZED for data that is not WebP).
 */
int WebpInfo(Tcl_Interp *interp, WebpReadState *st, const char *name,
	Tcl_Obj *dict);

/* What the check of a write hands to the writer: the options. */
struct WebpWriteState {
    float quality;		/* "-quality" 0 .. 100 (80). */
    int lossless;		/* "-lossless" (0). */
    int alphaOffset;		/* The block's alpha byte, or -1. */
};

/*
 * WebpCheckWrite --
 *	Parses "-quality Q" and "-lossless BOOLEAN" and checks the block's
 *	size against WebP's 16383 pixels a side.  Returns TCL_OK, or
 *	TCL_ERROR with a message.
 */
int WebpCheckWrite(Tcl_Interp *interp, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, WebpWriteState *ws);

/*
 * WebpWrite --
 *	Encodes the block to out: lossy at the quality, or lossless (every
 *	pixel exact, also the colour under full transparency), with the
 *	alpha channel.  Returns TCL_OK, or TCL_ERROR with a message.
 */
int WebpWrite(Tcl_Interp *interp, OrvWriter *out, const WebpWriteState *ws,
	Tk_PhotoImageBlock *block);

#endif /* ORV_WEBP_PLUGIN_H */
