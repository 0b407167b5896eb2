/*
 * ps.h --
 *
 *	What the files of the PostScript and PDF plug-in share: the page of
 *	a document and its place on Ghostscript's device, the workers, and
 *	the traits of the photo formats "ps" and "pdf", which call them.
 */

#ifndef ORV_PS_H
#define ORV_PS_H

#include "orvPhoto.h"

/* The package variable holding the time limit of a rendering, in
 * seconds (0: none), and its value when unset. */
#define PS_TIMEOUT_VAR "::orv::ps::timeout"
#define PS_TIMEOUT_DEFAULT 60

/* Kinds of document, told by their first bytes. */
enum {
    PS_DOC_NONE = 0,		/* Neither of the two below. */
    PS_DOC_POSTSCRIPT = 1,	/* Starts with "%!PS-Adobe-". */
    PS_DOC_PDF = 2		/* Starts with "%PDF-". */
};

/*
 * What the beginning of a document says about its page, in points.
 */
typedef struct PsPage {
    int kind;			/* PS_DOC_... */
    bool boxFound;		/* The box below comes from the document:
				 * its first "%%BoundingBox:" comment, or
				 * the first /MediaBox of a PDF. */
    double llx, lly;		/* Lower-left corner of the box... */
    double urx, ury;		/* ...and its upper-right corner. */
} PsPage;

/*
 * The page on Ghostscript's device at given resolutions, in pixels.  The
 * device's origin is the bottom-left corner of the page's coordinate
 * system (for a PDF, of its media box).
 */
typedef struct PsGeometry {
    int width, height;		/* Size of the picture reported by the
				 * match: the box at the resolutions. */
    int left;			/* Left edge of the box on the device. */
    int top;			/* Top edge of the box, counted from the
				 * device's bottom edge. */
} PsGeometry;

/* State of one match or read call. */
typedef OrvPlainState PsReadState;

/*
 * PsMeasure --
 *	Places the page of a document on the device at xRes by yRes pixels
 *	per inch: the box found, else for a PDF a US Letter page (612 x 792
 *	points) and for PostScript a page 792 points high.  Returns false
 *	when a length does not fit in an int.  Every size the plug-in
 *	reports or renders comes from here.
 */
bool PsMeasure(const PsPage *page, int xRes, int yRes, PsGeometry *geom);

/*
 * PsParseFormat --
 *	Reads the options "-index" and "-zoom" of a format object.  Returns
 *	the page index (0 or more) and stores the resolutions, or returns a
 *	negative number for an invalid format object.
 */
int PsParseFormat(Tcl_Obj *format, int *xResPtr, int *yResPtr);

/*
 * PsMatch --
 *	The match of both formats: a document of the kind wanted
 *	(PS_DOC_POSTSCRIPT or PS_DOC_PDF, PostScript with a bounding box)
 *	and its size at the format's resolutions (in points when the format
 *	object is invalid, so that the read reports it).  Returns 1 with the
 *	size, or 0.
 */
int PsMatch(OrvReader *in, int want, Tcl_Obj *format, int *widthPtr,
	int *heightPtr);

/*
 * PsInfo --
 *	The header facts of orv::ps::info (want PS_DOC_POSTSCRIPT) and
 *	orv::pdf::info (PS_DOC_PDF), from the same scan as the match, with
 *	no Ghostscript run: width and height of the page at 72 pixels per
 *	inch (as read without -zoom), and for PostScript its boundingbox
 *	{llx lly urx ury}, for a PDF mediabox (1 when the size comes from
 *	the document's first /MediaBox, 0 for US Letter).  Returns TCL_OK,
 *	or TCL_ERROR with a message (UNRECOGNIZED for data of another kind,
 *	UNSUPPORTED for PostScript without a bounding box).
 */
int PsInfo(Tcl_Interp *interp, OrvReader *in, int want, const char *name,
	Tcl_Obj *dict);

/*
 * PsReadImage --
 *	The reader of both formats: places the region on the device, starts
 *	Ghostscript with the document on its standard input and reads the
 *	first page it writes into the photo.  Returns TCL_OK (with an empty
 *	result) or TCL_ERROR with a message.
 */
int PsReadImage(Tcl_Interp *interp, OrvReader *in, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r);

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
