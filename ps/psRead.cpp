/*
 * psRead.cpp --
 *
 *	The photo formats "ps" and "pdf", reading side: their options, the
 *	matches and info commands over the scan of psScan.cpp, and the read
 *	that places the region on Ghostscript's device, sets the limits of
 *	the rendering and hands it to psRender.cpp.
 */

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <paper.h>

#include "ps.h"

bool
PsBytes::Append(const unsigned char *bytes, size_t n)
{
    if (n > capacity - length) {
	size_t want = capacity < 65536 ? 65536 : capacity;
	while (want - length < n) {
	    if (want > (size_t) UINT_MAX / 2) {
		return false;
	    }
	    want *= 2;
	}
	unsigned char *grown = (unsigned char *) attemptckrealloc(
		(char *) data, (unsigned) want);
	if (grown == nullptr) {
	    return false;
	}
	data = grown;
	capacity = want;
    }
    memcpy(data + length, bytes, n);
    length += n;
    return true;
}

namespace {

/*
 * The document for the scanner: the reader's chunks, taken whole (each
 * stays valid until the reader fills again, which only this object makes
 * it do).  When given a PsBytes, every chunk is kept there too, so that
 * the read can pass it on to Ghostscript.
 */
class PsReaderSource : public PsSource {
public:
    PsReaderSource(OrvReader *r, PsBytes *k) : in(r), keep(k) {}

    size_t Next(const unsigned char **piecePtr) override {
	if (failed || !in->Fill()) {
	    return 0;
	}
	const unsigned char *piece = in->Data();
	size_t n = in->Available();
	in->Consume(n);
	if (keep != nullptr && !keep->Append(piece, n)) {
	    failed = true;
	    return 0;
	}
	*piecePtr = piece;
	return n;
    }
    /* Memory ran out while the bytes were kept. */
    bool Failed() const { return failed; }

private:
    OrvReader *in;		/* The document. */
    PsBytes *keep;		/* Where taken bytes are kept, or null. */
    bool failed = false;	/* Keeping ran out of memory. */
};

/*
 * PsDefaultPaper --
 *	Gives PostScript that names no page size of its own the page that
 *	Ghostscript uses for it: the system's paper as libpaper tells it
 *	(PAPERSIZE, PAPERCONF, /etc/papersize), which Ghostscript asks too;
 *	US Letter, Ghostscript's own default, when libpaper knows none.
 */

void
PsDefaultPaper(PsPage *page)
{
    if (page->kind != PS_DOC_POSTSCRIPT || page->boxFrom != PS_BOX_NONE) {
	return;
    }
    double w = PS_LETTER_WIDTH, h = PS_LETTER_HEIGHT;
    char *name = systempapername();
    const struct paper *paper = paperinfo(name != nullptr ? name
	    : defaultpapername());
    if (paper != nullptr && paperpswidth(paper) > 0
	    && paperpsheight(paper) > 0) {
	/* In whole points, as Ghostscript's own table has them. */
	w = floor(paperpswidth(paper) + 0.5);
	h = floor(paperpsheight(paper) + 0.5);
    }
    free(name);
    page->llx = page->lly = 0;
    page->urx = w;
    page->ury = h;
}

/*
 * PsFindPage --
 *	Scans a document for the page index and fills in the default
 *	paper.  Returns the page.
 */

void
PsFindPage(PsSource *src, int want, int index, PsPage *page)
{
    PsScanPage(src, want, index, page);
    PsDefaultPaper(page);
}

/*
 * PsLimit --
 *	A limit of a rendering from its package variable: a number from 0
 *	(none) to max in unit.  Returns TCL_OK with it, *setPtr telling
 *	whether the variable was set (the value stays as given when not),
 *	or TCL_ERROR with a message.
 */

int
PsLimit(Tcl_Interp *interp, const char *var, const char *what,
	const char *unit, double max, double *valuePtr, bool *setPtr)
{
    Tcl_Obj *value = Tcl_GetVar2Ex(interp, var, nullptr, TCL_GLOBAL_ONLY);
    *setPtr = value != nullptr;
    if (value == nullptr) {
	return TCL_OK;
    }
    double d;
    if (Tcl_GetDoubleFromObj(nullptr, value, &d) != TCL_OK || !(d >= 0)
	    || d > max) {
	return OrvFail(interp, ORV_ERR_OPTION, "bad ", what, " \"",
		Tcl_GetString(value), "\" in ", var, ": must be a number of ",
		unit, ", 0 for none");
    }
    *valuePtr = d;
    return TCL_OK;
}

/*
 * PsZoom --
 *	Converts a zoom value.  Returns false when it is no number; notes
 *	it in opts when it lies outside the range.
 */

bool
PsZoom(Tcl_Obj *obj, double *zoomPtr, PsOptions *opts)
{
    if (Tcl_GetDoubleFromObj(nullptr, obj, zoomPtr) != TCL_OK) {
	return false;
    }
    if (!(*zoomPtr >= PS_ZOOM_MIN && *zoomPtr <= PS_ZOOM_MAX)
	    && opts->badZoom == nullptr) {
	opts->badZoom = Tcl_GetString(obj);
    }
    return true;
}

} // namespace

int
PsParseFormat(Tcl_Obj *format, PsOptions *opts)
{
    double zoomX = 1.0, zoomY = 1.0;
    opts->index = 0;
    opts->xRes = opts->yRes = 72;
    opts->badZoom = nullptr;
    int objc;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(nullptr, format, &objc, &objv) != TCL_OK) {
	return PS_FORMAT_INVALID;
    }
    int index = 0;
    for (int i = 1; i < objc;) {
	/* A word with nothing after it is no option. */
	if (i + 1 >= objc) {
	    return PS_FORMAT_INVALID;
	}
	int length;
	const char *word = Tcl_GetStringFromObj(objv[i], &length);
	if (word[0] == '-') {
	    if (length < 2) {
		return PS_FORMAT_INVALID;
	    }
	    if (length <= 6 && strncmp(word, "-index", (size_t) length) == 0) {
		if (Tcl_GetIntFromObj(nullptr, objv[i + 1], &index) != TCL_OK) {
		    return PS_FORMAT_INVALID;
		}
		i += 2;
	    } else if (length <= 5
		    && strncmp(word, "-zoom", (size_t) length) == 0) {
		if (!PsZoom(objv[i + 1], &zoomX, opts)) {
		    return PS_FORMAT_INVALID;
		}
		if (i + 2 < objc && Tcl_GetString(objv[i + 2])[0] != '-') {
		    if (!PsZoom(objv[i + 2], &zoomY, opts)) {
			return PS_FORMAT_INVALID;
		    }
		    i += 3;
		} else {
		    zoomY = zoomX;
		    i += 2;
		}
	    } else {
		return PS_FORMAT_INVALID;
	    }
	} else {
	    if (Tcl_GetIntFromObj(nullptr, objv[i + 1], &index) != TCL_OK) {
		return PS_FORMAT_INVALID;
	    }
	    i += 2;
	}
    }
    if (index < 0) {
	return PS_FORMAT_INVALID;
    }
    if (opts->badZoom != nullptr) {
	return PS_FORMAT_ZOOM;
    }
    /* In range, so both fit in an int. */
    opts->index = index;
    opts->xRes = (int) (zoomX * 72 + 0.5);
    opts->yRes = (int) (zoomY * 72 + 0.5);
    return PS_FORMAT_OK;
}

int
PsMatch(OrvReader *in, int want, Tcl_Obj *format, int *widthPtr,
	int *heightPtr)
{
    /* An invalid format object leaves the defaults: the size in points
     * of the first page. */
    PsOptions opts;
    PsParseFormat(format, &opts);
    PsReaderSource src(in, nullptr);
    PsPage page;
    PsFindPage(&src, want, opts.index, &page);
    if (page.kind != want) {
	return 0;
    }
    PsGeometry geom;
    if (!PsMeasure(&page, opts.xRes, opts.yRes, &geom) || geom.width <= 0
	    || geom.height <= 0) {
	return 0;
    }
    *widthPtr = geom.width;
    *heightPtr = geom.height;
    return 1;
}

int
PsInfo(Tcl_Interp *interp, OrvReader *in, int want, const char *name,
	Tcl_Obj *dict)
{
    PsReaderSource src(in, nullptr);
    PsPage page;
    PsFindPage(&src, want, 0, &page);
    const char *word = want == PS_DOC_PDF ? "PDF" : "PostScript";
    if (page.kind != want) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name, "\" is not ",
		want == PS_DOC_PDF ? "PDF" : "PS", " data");
    }
    PsGeometry geom;
    if (!PsMeasure(&page, 72, 72, &geom) || geom.width <= 0
	    || geom.height <= 0) {
	return OrvFail(interp, ORV_ERR_MALFORMED, word, " in \"", name,
		"\" gives a page of no size, or of a size too large");
    }
    OrvInfoInt(dict, "width", geom.width);
    OrvInfoInt(dict, "height", geom.height);
    if (want == PS_DOC_POSTSCRIPT) {
	/* Whole numbers as such ("10", not "10.0"). */
	const double corners[4] = {page.llx, page.lly, page.urx, page.ury};
	Tcl_Obj *box[4];
	for (int i = 0; i < 4; i++) {
	    double v = corners[i];
	    box[i] = v == floor(v) && fabs(v) < 1e15
		    ? Tcl_NewWideIntObj((Tcl_WideInt) v) : Tcl_NewDoubleObj(v);
	}
	if (page.boxFrom == PS_BOX_COMMENT) {
	    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("boundingbox", -1),
		    Tcl_NewListObj(4, box));
	} else {
	    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("pagesize", -1),
		    Tcl_NewListObj(2, box + 2));
	    OrvInfoInt(dict, "defaultpaper", page.boxFrom == PS_BOX_NONE);
	}
    } else {
	OrvInfoInt(dict, "mediabox", page.boxFrom == PS_BOX_MEDIABOX);
	if (page.pageCount >= 0) {
	    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("pages", -1),
		    Tcl_NewWideIntObj((Tcl_WideInt) page.pageCount));
	}
    }
    return TCL_OK;
}

int
PsNoPage(Tcl_Interp *interp, int index, long long pages)
{
    char text[160];
    snprintf(text, sizeof(text), "-index %d asks for page %lld, but the "
	    "PDF has %lld page%s", index, (long long) index + 1, pages,
	    pages == 1 ? "" : "s");
    Tcl_AppendResult(interp, text, (char *) nullptr);
    OrvSetErrorCodeFor(interp, "PDF", ORV_ERR_NOIMAGE);
    return TCL_ERROR;
}

/*
 * PsReadImage --
 *	The reader core: reads the options and the limits, scans the
 *	beginning of the document for the page, places the region on the
 *	device and renders it.  Returns TCL_OK (with an empty result) or
 *	TCL_ERROR with a message.
 */

int
PsReadImage(Tcl_Interp *interp, OrvReader *in, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r)
{
    PsOptions opts;
    switch (PsParseFormat(format, &opts)) {
    case PS_FORMAT_INVALID:
	return OrvFail(interp, ORV_ERR_OPTION, "invalid format: \"",
		OrvBase_GetString(format, nullptr), "\"");
    case PS_FORMAT_ZOOM:
	return OrvFail(interp, ORV_ERR_OPTION, "bad zoom \"", opts.badZoom,
		"\": must be a number " PS_ZOOM_RANGE);
    }
    double timeout = PS_TIMEOUT_DEFAULT, memoryMB = 0;
    bool timeoutSet, memorySet;
    if (PsLimit(interp, PS_TIMEOUT_VAR, "time limit", "seconds", 1e9,
	    &timeout, &timeoutSet) != TCL_OK
	    || PsLimit(interp, PS_MEMORY_VAR, "memory limit", "megabytes",
	    1e12, &memoryMB, &memorySet) != TCL_OK) {
	return TCL_ERROR;
    }

    PsBytes kept;
    PsReaderSource src(in, &kept);
    PsPage page;
    PsFindPage(&src, PS_DOC_NONE, opts.index, &page);
    if (src.Failed()) {
	return OrvFail(interp, ORV_ERR_NOMEM,
		"not enough free memory for the document");
    }
    if (Tcl_IsSafe(interp)) {
	return OrvFail(interp, ORV_ERR_SAFE, "can't render ",
		page.kind == PS_DOC_PDF ? "PDF" : "PostScript",
		" in a safe interpreter");
    }
    if (page.kind == PS_DOC_PDF && page.pageCount >= 0
	    && opts.index >= page.pageCount) {
	return PsNoPage(interp, opts.index, page.pageCount);
    }
    PsGeometry geom;
    if (!PsMeasure(&page, opts.xRes, opts.yRes, &geom)) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "image region too large");
    }
    /* The region lies in the image the match declared (as every reader
     * cuts it, which applies the pixel limit before Ghostscript starts);
     * Ghostscript's picture is fitted to it. */
    int status = OrvCutRegion(interp, geom.width, geom.height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    /* The device reaches from the page's bottom-left corner to the
     * region's right and top edges. */
    long long deviceWidth = (long long) geom.left + r->srcX + r->width;
    long long deviceHeight = (long long) geom.top - r->srcY;
    if (deviceWidth <= 0 || deviceHeight <= 0) {
	return TCL_OK;
    }
    if (deviceWidth > INT_MAX || deviceHeight > INT_MAX) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "image region too large");
    }
    if (!memorySet) {
	/* Room for the picture twice over (the device's page buffer and
	 * what Ghostscript draws with), in whole megabytes, and a fixed
	 * working allowance. */
	memoryMB = ceil((double) deviceWidth * (double) deviceHeight * 3 * 2
		/ 1048576.0) + PS_MEMORY_ALLOWANCE_MB;
    }

    char resolution[64], device[64], first[64], last[64];
    snprintf(resolution, sizeof(resolution), "-r%dx%d", opts.xRes,
	    opts.yRes);
    snprintf(device, sizeof(device), "-g%dx%d", (int) deviceWidth,
	    (int) deviceHeight);
    snprintf(first, sizeof(first), "-dFirstPage=%d", opts.index + 1);
    snprintf(last, sizeof(last), "-dLastPage=%d", opts.index + 1);
    const char *argv[14] = {
	"gs", "-sDEVICE=ppmraw", resolution, device, "-q", "-dNOPAUSE",
	"-dSAFER", "-sstdout=%stderr"
    };
    int argc = 8;
    if (page.kind == PS_DOC_PDF && opts.index > 0) {
	argv[argc++] = first;
	argv[argc++] = last;
    }
    argv[argc++] = "-sOutputFile=-";
    argv[argc++] = "-";
    argv[argc] = nullptr;

    PsRenderJob job;
    job.argv = argv;
    job.timeout = timeout;
    job.memoryMB = memoryMB;
    job.kind = page.kind;
    job.pageIndex = opts.index;
    job.geom = geom;
    if (PsRender(interp, in, &kept, &job, photo, r) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
