/*
 * psScan.h --
 *
 *	Scanning the beginning of a PostScript or PDF document for what it
 *	says about its page: its kind, its box and (for a PDF) its number
 *	of pages.  Pure: no Tcl or Tk call, the bytes come from a PsSource,
 *	so that the scanner can be driven from anything (a reader, a
 *	buffer, a fuzzer).
 */

#ifndef ORV_PS_SCAN_H
#define ORV_PS_SCAN_H

#include <stddef.h>

/* Kinds of document, told by their first bytes. */
enum {
    PS_DOC_NONE = 0,		/* Neither of the two below. */
    PS_DOC_POSTSCRIPT = 1,	/* Starts with "%!PS". */
    PS_DOC_PDF = 2		/* Starts with "%PDF-". */
};

/* Where the box of a page comes from. */
enum {
    PS_BOX_NONE = 0,		/* Nothing in the document: the caller
				 * puts the default page in. */
    PS_BOX_COMMENT = 1,		/* PostScript's "%%BoundingBox:" comment
				 * with four numbers. */
    PS_BOX_PAGESIZE = 2,	/* PostScript's "/PageSize [w h]" (what it
				 * gives setpagedevice). */
    PS_BOX_MEDIABOX = 3		/* A PDF's "/MediaBox [llx lly urx ury]". */
};

enum {
    PS_SCAN_PDF = 1 << 20,	/* A PDF's objects are looked at in this
				 * many bytes from its start. */
    PS_BOX_TEXT = 40,		/* Bytes after "%%BoundingBox:" that hold
				 * its four numbers (fewer at the end of the
				 * data). */
    PS_LETTER_WIDTH = 612,	/* US Letter in points: the page of a PDF */
    PS_LETTER_HEIGHT = 792	/* without a media box found. */
};

/*
 * What the beginning of a document says about its page, in points.
 */
typedef struct PsPage {
    int kind;			/* PS_DOC_... */
    int boxFrom;		/* PS_BOX_...: where the box comes from. */
    double llx, lly;		/* Lower-left corner of the box... */
    double urx, ury;		/* ...and its upper-right corner.  A PDF's
				 * media box and a page size are moved to
				 * the origin (0 0 width height). */
    long long pageCount;	/* A PDF's number of pages as its page tree
				 * states it (/Count of the root), or -1
				 * when not found. */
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
 * Where the bytes of a document come from.  Next() hands out the next
 * piece (valid until the following call) and returns its length, or 0
 * at the end of the data.
 */
class PsSource {
public:
    virtual size_t Next(const unsigned char **piecePtr) = 0;

protected:
    ~PsSource() = default;
};

/*
 * PsScanPage --
 *	Reads the beginning of a document: its kind from the first bytes,
 *	then, when the kind is the one wanted (PS_DOC_NONE: either), its
 *	page.  PostScript: the first "%%BoundingBox:" comment anywhere that
 *	gives four numbers on its line (an "(atend)" one is passed over for
 *	the one at the end), else the first "/PageSize [w h]"; a PDF: the
 *	media box of the page pageIndex (0 the first) in its first
 *	PS_SCAN_PDF bytes, else of its page tree's root, else the first
 *	/MediaBox there, else US Letter, and the page count of the root.
 *	Fills page; reads no more than it needs.
 */
void PsScanPage(PsSource *src, int want, int pageIndex, PsPage *page);

/*
 * PsMeasure --
 *	Places the box of a page on the device at xRes by yRes pixels per
 *	inch.  Returns false when a length does not fit in an int.  Every
 *	size the plug-in reports or renders comes from here.
 */
bool PsMeasure(const PsPage *page, int xRes, int yRes, PsGeometry *geom);

#endif /* ORV_PS_SCAN_H */
