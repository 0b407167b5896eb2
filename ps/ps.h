/*
 * ps.h --
 *
 *	What the files of the PostScript and PDF plug-in share: the two
 *	registration records, the page of a document and its place on
 *	Ghostscript's device, and the two writers.
 */

#ifndef ORV_PS_H
#define ORV_PS_H

#include "orvBase.h"

/* The registration records of the photo formats "ps" and "pdf". */
extern Tk_PhotoImageFormat psFormat;
extern Tk_PhotoImageFormat pdfFormat;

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
 * PsWriteEps, PsWritePdf --
 *	Write the block as an EPS file or a one-page PDF to the stream, one
 *	pixel per point.  Return TCL_OK, or TCL_ERROR with a message and an
 *	error code (an empty block, a failed write).
 */
int PsWriteEps(Tcl_Interp *interp, OrvBase_Stream *stream,
	Tk_PhotoImageBlock *block);
int PsWritePdf(Tcl_Interp *interp, OrvBase_Stream *stream,
	Tk_PhotoImageBlock *block);

#endif /* ORV_PS_H */
