/*
 * ps.h --
 *
 *	What the files of the PostScript and PDF plug-in share: the limits
 *	of a rendering, the options, the workers, and the traits of the
 *	photo formats "ps" and "pdf", which call them.  The files: psScan.cpp (what a document says about its page, pure),
 *	psRender.cpp (running Ghostscript and reading its picture),
 *	psRun.cpp (the child process), psRead.cpp (matches, info and the
 *	read that ties them together), psWrite.cpp (EPS and PDF writers).
 */

#ifndef ORV_PS_H
#define ORV_PS_H

#include "orvPhoto.h"
#include "psScan.h"

/* The package variables holding the limits of a rendering: its time in
 * seconds and Ghostscript's memory (address space) in megabytes, 0 for
 * none; the time limit when unset, and the memory allowed besides twice
 * the picture when the memory limit is unset. */
#define PS_TIMEOUT_VAR "::orv::ps::timeout"
#define PS_TIMEOUT_DEFAULT 60
#define PS_MEMORY_VAR "::orv::ps::memory"
#define PS_MEMORY_ALLOWANCE_MB 256

/* The zooms a format may ask for (inclusive). */
#define PS_ZOOM_MIN 0.01
#define PS_ZOOM_MAX 1000.0
#define PS_ZOOM_RANGE "from 0.01 to 1000"

/* State of one match or read call. */
typedef OrvPlainState PsReadState;

/*
 * A byte string that grows, taken with the attempt allocator: the bytes
 * of a document that its scan has read, kept for Ghostscript.
 */
class PsBytes {
public:
    PsBytes() = default;
    PsBytes(const PsBytes &) = delete;
    PsBytes &operator=(const PsBytes &) = delete;
    ~PsBytes() {
	if (data != nullptr) {
	    ckfree((char *) data);
	}
    }
    /* Appends n bytes; false when memory runs out. */
    bool Append(const unsigned char *bytes, size_t n);
    const unsigned char *Data() const { return data; }
    size_t Length() const { return length; }

private:
    unsigned char *data = nullptr;	/* The bytes, or null. */
    size_t length = 0;			/* Bytes held... */
    size_t capacity = 0;		/* ...and room for them. */
};

/* What the options of a format object ask for. */
typedef struct PsOptions {
    int index;			/* -index: the page (0 the first). */
    int xRes, yRes;		/* -zoom: pixels per inch across and
				 * down. */
    const char *badZoom;	/* The zoom value out of range, or null. */
} PsOptions;

/* Answers of PsParseFormat. */
enum {
    PS_FORMAT_OK = 0,		/* The options are good. */
    PS_FORMAT_INVALID = -1,	/* The format object is invalid. */
    PS_FORMAT_ZOOM = -2		/* A zoom lies outside PS_ZOOM_RANGE
				 * (badZoom says which). */
};

/*
 * PsParseFormat --
 *	Reads the options "-index" and "-zoom" of a format object into opts.
 *	Returns PS_FORMAT_OK, or PS_FORMAT_INVALID or PS_FORMAT_ZOOM (opts
 *	then holds the defaults but for badZoom).
 */
int PsParseFormat(Tcl_Obj *format, PsOptions *opts);

/*
 * PsMatch --
 *	The match of both formats: a document of the kind wanted
 *	(PS_DOC_POSTSCRIPT or PS_DOC_PDF) and the size of the page asked for
 *	at the format's resolutions (in points when the format object is
 *	invalid, so that the read reports it).  Returns 1 with the size, or
 *	0.
 */
int PsMatch(OrvReader *in, int want, Tcl_Obj *format, int *widthPtr,
	int *heightPtr);

/*
 * PsInfo --
 *	The header facts of orv::ps::info (want PS_DOC_POSTSCRIPT) and
 *	orv::pdf::info (PS_DOC_PDF), from the same scan as the match, with
 *	no Ghostscript run: width and height of the first page at 72 pixels
 *	per inch (as read without -zoom); for PostScript its boundingbox
 *	{llx lly urx ury} and the source of the size ("boundingbox",
 *	"pagesize" or "paper"), for a PDF mediabox (1 when the size comes
 *	from a /MediaBox, 0 for US Letter) and pages where the page tree
 *	states it.  Returns TCL_OK, or TCL_ERROR with a message
 *	(UNRECOGNIZED for data of another kind).
 */
int PsInfo(Tcl_Interp *interp, OrvReader *in, int want, const char *name,
	Tcl_Obj *dict);

/*
 * PsReadImage --
 *	The reader of both formats: places the region on the device, starts
 *	Ghostscript with the document on its standard input and reads the
 *	page it writes into the photo.  Returns TCL_OK (with an empty
 *	result) or TCL_ERROR with a message.
 */
int PsReadImage(Tcl_Interp *interp, OrvReader *in, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r);

/*
 * PsNoPage --
 *	Fails for an -index past the last page of a PDF of pages pages
 *	(ORV PDF NOIMAGE).  Returns TCL_ERROR.
 */
int PsNoPage(Tcl_Interp *interp, int index, long long pages);

/* What a rendering needs besides the document and the photo. */
typedef struct PsRenderJob {
    const char *const *argv;	/* Ghostscript's arguments, null-ended. */
    double timeout;		/* Time limit in seconds (0: none). */
    double memoryMB;		/* Address-space limit of Ghostscript in
				 * megabytes (0: none). */
    int kind;			/* PS_DOC_... of the document. */
    int pageIndex;		/* The page asked for (0 the first). */
    PsGeometry geom;		/* The page on the device. */
} PsRenderJob;

/*
 * PsRender --
 *	Runs Ghostscript on the document (the bytes kept by its scan, then
 *	the rest of the reader) and reads the first page it writes into the
 *	region of the photo.  Ghostscript is reaped and its scratch files
 *	removed on every way out.  Returns TCL_OK (the result untouched) or
 *	TCL_ERROR with a message; what Ghostscript wrote on its standard
 *	error then goes to the error information.
 */
int PsRender(Tcl_Interp *interp, OrvReader *in, const PsBytes *kept,
	const PsRenderJob *job, Tk_PhotoHandle photo, const OrvRegion *r);

/*
 * PsCheckWrite --
 *	Refuses a block without pixels (nothing else can be refused before
 *	writing).  Returns TCL_OK, or TCL_ERROR with a message naming the
 *	format ("PDF" or "EPS").
 */
int PsCheckWrite(Tcl_Interp *interp, const Tk_PhotoImageBlock *block,
	const char *formatName);

/*
 * PsWriteEps, PsWritePdf --
 *	Write the block as an EPS file or a one-page PDF, one pixel per
 *	point.  Return TCL_OK (a failed write shows in out), or TCL_ERROR
 *	with a message when memory runs out or compression fails.
 */
int PsWriteEps(Tcl_Interp *interp, OrvWriter *out,
	const Tk_PhotoImageBlock *block);
int PsWritePdf(Tcl_Interp *interp, OrvWriter *out,
	const Tk_PhotoImageBlock *block);

/*
 * The traits of the two formats (orvPhoto.h).  Both read alike, through
 * PsReadTraits: string data as bytes or base64 starting with "%", the
 * document's kind told by its first bytes, errors as "PS".  They differ
 * in their matches and their writers: "ps" matches PostScript text
 * (string data taken as the text it is) and writes EPS, "pdf" matches PDF
 * bytes or base64 and writes PDF.
 */

struct PsReadTraits : OrvPhotoTraits {
    static constexpr const char *errorName = "PS";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = '%';
    typedef PsReadState State;

    static int Read(Tcl_Interp *interp, State *st, const char *,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return PsReadImage(interp, &st->in, format, photo, r);
    }
};

/* The photo format "ps": PostScript, written as EPS. */
struct PsTraits : PsReadTraits {
    static constexpr const char *formatName = "ps";
    static const int matchEncoding = ORV_DATA_TEXT;
    static const bool hasInfo = true;

    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *) {
	return PsMatch(&st->in, PS_DOC_POSTSCRIPT, format, widthPtr,
		heightPtr);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return PsInfo(interp, &st->in, PS_DOC_POSTSCRIPT, name, dict);
    }
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *block, WriteState *) {
	return PsCheckWrite(interp, block, "EPS");
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    WriteState *, Tk_PhotoImageBlock *block) {
	return PsWriteEps(interp, out, block);
    }
};

/* The photo format "pdf": PDF, written as PDF (errors of writing and of
 * the info command as "PDF"). */
struct PdfTraits : PsReadTraits {
    static constexpr const char *formatName = "pdf";
    static constexpr const char *errorName = "PDF";
    static const bool hasInfo = true;

    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *) {
	return PsMatch(&st->in, PS_DOC_PDF, format, widthPtr, heightPtr);
    }
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict) {
	return PsInfo(interp, &st->in, PS_DOC_PDF, name, dict);
    }
    static int CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *block, WriteState *) {
	return PsCheckWrite(interp, block, "PDF");
    }
    static int Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	    WriteState *, Tk_PhotoImageBlock *block) {
	return PsWritePdf(interp, out, block);
    }
};

#endif /* ORV_PS_H */
