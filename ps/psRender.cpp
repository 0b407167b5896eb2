/*
 * psRender.cpp --
 *
 *	Rendering a document through Ghostscript: the child is given the
 *	document on its standard input while its raw PNM output is read,
 *	header first, then the rows of the region, which go to the photo in
 *	strips.  A run that ends without the picture is told apart by why:
 *	the time limit, the memory limit, a page past the last one, or
 *	Ghostscript's own error line.
 */

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ps.h"
#include "psRun.h"

namespace {

enum {
    PS_PIECE_MAX = 1 << 30,	/* Most bytes handed to Ghostscript's input
				 * as one piece. */
    PS_LINE_MAX = 4096,		/* Longest PNM header line kept (the rest
				 * of a longer line is dropped). */
    PS_STRIP = 256 * 1024	/* Bytes of picture rows handed to the
				 * photo at once. */
};

/*
 * The bytes Ghostscript reads: those kept while the beginning of the
 * document was searched, the rest of the document as the reader brings
 * it (in place), then "\nquit\n".  Nothing of the document is sent when
 * it is empty.
 */
class PsFeed : public PsInput {
public:
    PsFeed(OrvReader *r, const PsBytes *h) : in(r), head(h) {}

    int Next(const unsigned char **piecePtr) override {
	static const unsigned char quit[] = "\nquit\n";
	switch (stage) {
	case 0:
	    if (headSent < head->Length()) {
		size_t n = head->Length() - headSent;
		if (n > PS_PIECE_MAX) {
		    n = PS_PIECE_MAX;
		}
		*piecePtr = head->Data() + headSent;
		headSent += n;
		return (int) n;
	    }
	    stage = head->Length() > 0 ? 1 : 2;
	    return Next(piecePtr);
	case 1:
	    if (in->Fill()) {
		size_t n = in->Available();
		if (n > PS_PIECE_MAX) {
		    n = PS_PIECE_MAX;
		}
		*piecePtr = in->Data();
		in->Consume(n);
		return (int) n;
	    }
	    stage = 2;
	    return Next(piecePtr);
	case 2:
	    stage = 3;
	    *piecePtr = quit;
	    return 6;
	default:
	    return 0;
	}
    }

private:
    OrvReader *in;		/* The rest of the document. */
    const PsBytes *head;	/* Its beginning, already read. */
    size_t headSent = 0;	/* Bytes of head handed out. */
    int stage = 0;		/* 0 head, 1 rest, 2 quit, 3 done. */
};

/*
 * PsSaid --
 *	Whether Ghostscript's standard error holds text.  Returns where it
 *	ends there, or null.
 */

const char *
PsSaid(const PsRun *run, const char *text)
{
    int length;
    const char *said = run->ErrorText(&length);
    size_t n = strlen(text);
    const char *at = (const char *) memmem(said, (size_t) length, text, n);
    return at != nullptr ? at + n : nullptr;
}

/*
 * PsOutOfMemory --
 *	Whether a run held to a memory limit ended for want of memory:
 *	Ghostscript's VMerror or its report of ENOMEM, or a crash (an
 *	allocation that failed where it did not expect one).  Leaves the
 *	message and returns true if so.
 */

bool
PsOutOfMemory(Tcl_Interp *interp, const PsRun *run, const PsRenderJob *job)
{
    int sig = run->ExitSignal();
    if (job->memoryMB <= 0 || !(PsSaid(run, "VMerror") != nullptr
	    || PsSaid(run, "Last OS error: 12") != nullptr || sig == SIGSEGV
	    || sig == SIGBUS || sig == SIGABRT)) {
	return false;
    }
    char mb[64];
    snprintf(mb, sizeof(mb), "%.15g", job->memoryMB);
    Tcl_AppendResult(interp, "Ghostscript ran out of memory at the limit "
	    "of ", mb, " MB (" PS_MEMORY_VAR ")", (char *) nullptr);
    OrvSetErrorKind(interp, ORV_ERR_MEMORY);
    return true;
}

/*
 * PsOutputEnded --
 *	Leaves the message for output that ended before what the reader
 *	needed: the time limit, a failed read, the memory limit, or what
 *	(an end of the picture that came too early) says.  Returns
 *	TCL_ERROR.
 */

int
PsOutputEnded(Tcl_Interp *interp, PsRun *run, const PsRenderJob *job,
	const char *what)
{
    if (run->Outcome() == PS_RUN_TIMEOUT) {
	char seconds[64];
	snprintf(seconds, sizeof(seconds), "%g", job->timeout);
	Tcl_AppendResult(interp, "Ghostscript was stopped at the time "
		"limit of ", seconds, " s (" PS_TIMEOUT_VAR ")",
		(char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_TIMEOUT);
    } else if (run->Outcome() == PS_RUN_IOERROR) {
	Tcl_SetErrno(run->ErrorNumber());
	Tcl_AppendResult(interp, "error reading from Ghostscript: ",
		Tcl_PosixError(interp), (char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_IO);
    } else {
	/* Its standard error says why, once it has exited. */
	run->Finish(true);
	if (!PsOutOfMemory(interp, run, job)) {
	    Tcl_AppendResult(interp, "gs error: ", what, (char *) nullptr);
	    OrvSetErrorKind(interp, ORV_ERR_TRUNCATED);
	}
    }
    return TCL_ERROR;
}

/*
 * PsGetLine --
 *	Reads one line of Ghostscript's output into line (without its line
 *	feed; at most PS_LINE_MAX bytes kept).  Returns false at the end of
 *	the output when nothing was read.
 */

bool
PsGetLine(PsRun *run, Tcl_DString *line)
{
    Tcl_DStringSetLength(line, 0);
    int c = run->GetByte();
    if (c < 0) {
	return false;
    }
    while (c >= 0 && c != '\n') {
	if (Tcl_DStringLength(line) < PS_LINE_MAX) {
	    char ch = (char) c;
	    Tcl_DStringAppend(line, &ch, 1);
	}
	c = run->GetByte();
    }
    return true;
}

/*
 * PsErrorLine --
 *	Puts the line of Ghostscript's standard error that tells why it
 *	failed into line: the first that begins with "Error", else the first
 *	that is not blank (at most PS_LINE_MAX bytes, no line feed).  Leaves
 *	line empty when it wrote nothing.
 */

void
PsErrorLine(const PsRun *run, Tcl_DString *line)
{
    int length;
    const char *said = run->ErrorText(&length);
    const char *end = said + length;
    const char *first = nullptr, *firstEnd = nullptr;
    for (const char *p = said; p < end;) {
	const char *eol = (const char *) memchr(p, '\n', (size_t) (end - p));
	const char *stop = eol != nullptr ? eol : end;
	const char *q = p;
	while (q < stop && (*q == ' ' || *q == '\t' || *q == '\r')) {
	    q++;
	}
	if (stop - p >= 5 && memcmp(p, "Error", 5) == 0) {
	    first = p;
	    firstEnd = stop;
	    break;
	}
	if (q < stop && first == nullptr) {
	    first = p;
	    firstEnd = stop;
	}
	p = stop + 1;
    }
    Tcl_DStringSetLength(line, 0);
    if (first != nullptr) {
	while (firstEnd > first && firstEnd[-1] == '\r') {
	    firstEnd--;
	}
	int n = (int) (firstEnd - first);
	Tcl_DStringAppend(line, first, n < PS_LINE_MAX ? n : PS_LINE_MAX);
    }
}

/*
 * PsHeaderNumber --
 *	A number of the PNM header, read as strtoul reads it with base 0
 *	and taken as a 32-bit quantity used as a signed int.  Moves
 *	*textPtr past it.
 */

int
PsHeaderNumber(const char **textPtr)
{
    char *after;
    unsigned long v = strtoul(*textPtr, &after, 0);
    *textPtr = after;
    return (int) (unsigned int) v;
}

/*
 * PsPastLastPage --
 *	Whether Ghostscript said that the page asked for lies past the last
 *	page of a PDF.  Leaves the message naming the page count and
 *	returns true if so.
 */

bool
PsPastLastPage(Tcl_Interp *interp, const PsRun *run, const PsRenderJob *job)
{
    const char *p = PsSaid(run, "greater than the number of pages in the "
	    "file: ");
    if (p == nullptr) {
	return false;
    }
    int length;
    const char *end = run->ErrorText(&length) + length;
    long long pages = 0;
    while (p < end && *p >= '0' && *p <= '9' && pages < 1000000000) {
	pages = pages * 10 + (*p++ - '0');
    }
    if (job->kind != PS_DOC_PDF || pages < 1) {
	/* No page at all: a damaged document, which its error line tells
	 * better. */
	return false;
    }
    PsNoPage(interp, job->pageIndex, pages);
    return true;
}

/* What the PNM header of Ghostscript's output says. */
struct PsPicture {
    int type;			/* '4', '5' or '6'. */
    int width, height;		/* Size in pixels. */
    int maxval;			/* Largest sample value (P5, P6). */
    int rowBytes;		/* Bytes per row. */
};

/*
 * PsReadHeader --
 *	Reads the PNM header: the type line, comment lines, the size line
 *	and the maximum sample value (on the size line or the next one).
 *	Returns TCL_OK with pic filled, or TCL_ERROR with a message.
 */

int
PsReadHeader(Tcl_Interp *interp, PsRun *run, const PsRenderJob *job,
	PsPicture *pic)
{
    OrvDString line;
    bool any = PsGetLine(run, line.Get());
    if (run->Outcome() != PS_RUN_OK) {
	return PsOutputEnded(interp, run, job, "");
    }
    if (!any) {
	/* No picture at all: Ghostscript stopped before its first page
	 * and said why on its standard error, where its messages go. */
	run->Finish(true);
	if (PsOutOfMemory(interp, run, job)
		|| PsPastLastPage(interp, run, job)) {
	    return TCL_ERROR;
	}
	PsErrorLine(run, line.Get());
    }
    const char *text = Tcl_DStringValue(line.Get());
    if (text[0] != 'P' || text[1] < '4' || text[1] > '6') {
	Tcl_AppendResult(interp, "gs error: \"", text, "\"",
		(char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_GS);
	return TCL_ERROR;
    }
    pic->type = text[1];
    do {
	if (!PsGetLine(run, line.Get()) || run->Outcome() != PS_RUN_OK) {
	    return PsOutputEnded(interp, run, job,
		    "the picture's header ends early");
	}
	text = Tcl_DStringValue(line.Get());
    } while (text[0] == '#');
    const char *p = text;
    pic->width = PsHeaderNumber(&p);
    pic->height = PsHeaderNumber(&p);
    pic->maxval = 255;
    if (pic->type != '4') {
	char *after;
	unsigned long v = strtoul(p, &after, 0);
	if (after == p) {
	    if (!PsGetLine(run, line.Get()) || run->Outcome() != PS_RUN_OK) {
		return PsOutputEnded(interp, run, job,
			"the picture's header ends early");
	    }
	    v = strtoul(Tcl_DStringValue(line.Get()), nullptr, 0);
	}
	pic->maxval = (int) (unsigned int) v;
	if (pic->maxval < 1 || pic->maxval > 255) {
	    char number[32];
	    snprintf(number, sizeof(number), "%d", pic->maxval);
	    Tcl_AppendResult(interp, "gs error: can't read a picture with "
		    "the maximum sample value ", number, (char *) nullptr);
	    OrvSetErrorKind(interp, pic->maxval < 1 ? ORV_ERR_MALFORMED
		    : ORV_ERR_UNSUPPORTED);
	    return TCL_ERROR;
	}
    }
    long long row = pic->width < 0 ? 0 : pic->type == '4'
	    ? ((long long) pic->width + 7) / 8
	    : (long long) pic->width * (pic->type == '6' ? 3 : 1);
    if (row > INT_MAX) {
	Tcl_AppendResult(interp, "not enough free memory for image buffer",
		(char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_NOMEM);
	return TCL_ERROR;
    }
    pic->rowBytes = (int) row;
    return TCL_OK;
}

/*
 * PsReadRows --
 *	Fits the region to the picture (its top-left corner lies at the
 *	device's left + srcX, top - srcY), grows the photo and hands the
 *	region's rows over, reading and dropping the rows above it.  Columns
 *	and rows that the picture lacks are left alone.
 *	Returns TCL_OK, or TCL_ERROR with a message.
 */

int
PsReadRows(Tcl_Interp *interp, PsRun *run, const PsRenderJob *job,
	const PsPicture *pic, const PsGeometry *geom, Tk_PhotoHandle photo,
	const OrvRegion *region)
{
    OrvRegion r = *region;
    long long sx = (long long) geom->left + r.srcX;
    long long sy = (long long) pic->height - ((long long) geom->top - r.srcY);
    if (sx < 0) {
	if (-sx >= r.width || r.destX - sx > INT_MAX) {
	    return TCL_OK;
	}
	r.destX = (int) (r.destX - sx);
	r.width = (int) (r.width + sx);
	sx = 0;
    }
    if (sy < 0) {
	if (-sy >= r.height || r.destY - sy > INT_MAX) {
	    return TCL_OK;
	}
	r.destY = (int) (r.destY - sy);
	r.height = (int) (r.height + sy);
	sy = 0;
    }
    if (sx >= pic->width || sy >= pic->height) {
	return TCL_OK;
    }
    r.srcX = (int) sx;
    r.srcY = (int) sy;
    int clip = OrvCutRegionAndGrow(interp, photo, pic->width, pic->height,
	    &r);
    if (clip == ORV_REGION_EMPTY) {
	return TCL_OK;
    }
    if (clip != TCL_OK) {
	return TCL_ERROR;	/* With the kind that the clip set. */
    }

    /* Rows go over in strips of up to PS_STRIP bytes, straight from the
     * output buffer where they arrive one after another (P4 rows are
     * converted one at a time).  Rows above the region are read and
     * dropped the same way. */
    int perStrip = pic->type == '4' ? 1 : PS_STRIP / pic->rowBytes;
    if (perStrip < 1) {
	perStrip = 1;
    }
    int rowsRead = 0;		/* Picture rows read so far. */
    unsigned char scale[256];	/* Sample value -> 0..255. */
    for (int v = 0; v < 256; v++) {
	int s = v * 255 / pic->maxval;
	scale[v] = (unsigned char) (s > 255 ? 255 : s);
    }
    OrvBuffer grey;
    if (pic->type == '4' && !grey.Allocate((size_t) r.width, interp)) {
	OrvSetErrorKind(interp, ORV_ERR_NOMEM);
	return TCL_ERROR;
    }
    int pixelSize = pic->type == '6' ? 3 : 1;
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, nullptr, r.width, 1, pixelSize);
    if (pixelSize == 1) {
	block.offset[1] = block.offset[2] = 0;
    }
    int last = r.srcY + r.height;	/* Picture row after the region. */
    while (rowsRead < last) {
	int k = last - rowsRead;
	if (rowsRead < r.srcY && k > r.srcY - rowsRead) {
	    k = r.srcY - rowsRead;
	}
	if (k > perStrip) {
	    k = perStrip;
	}
	unsigned char *rows = run->Fetch(k * pic->rowBytes);
	if (rows == nullptr) {
	    /* The output ended: the whole rows that came are still used. */
	    int have = run->Available() / pic->rowBytes;
	    if (have == 0) {
		char what[100];
		snprintf(what, sizeof(what), "the picture ends after %d of "
			"its %d rows", rowsRead, pic->height);
		return PsOutputEnded(interp, run, job, what);
	    }
	    k = have < k ? have : k;
	    rows = run->Fetch(k * pic->rowBytes);
	}
	if (rowsRead >= r.srcY) {
	    if (pic->type == '4') {
		unsigned char *out = grey.Get();
		for (int j = 0, x = r.srcX; j < r.width; j++, x++) {
		    out[j] = (rows[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
		}
		block.pixelPtr = out;
	    } else {
		block.pixelPtr = rows + (size_t) r.srcX * pixelSize;
		block.pitch = pic->rowBytes;
		if (pic->maxval != 255) {
		    for (int i = 0; i < k; i++) {
			unsigned char *p = block.pixelPtr
				+ (size_t) i * pic->rowBytes;
			for (int j = 0; j < r.width * pixelSize; j++) {
			    p[j] = scale[p[j]];
			}
		    }
		}
	    }
	    block.height = k;
	    if (Tk_PhotoPutBlock(interp, photo, &block, r.destX,
		    r.destY + rowsRead - r.srcY, r.width, k,
		    TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
		OrvSetErrorKind(interp, ORV_ERR_NOMEM);
		return TCL_ERROR;
	    }
	}
	rowsRead += k;
    }
    return TCL_OK;
}

} // namespace

int
PsRender(Tcl_Interp *interp, OrvReader *in, const PsBytes *kept,
	const PsRenderJob *job, Tk_PhotoHandle photo, const OrvRegion *r)
{
    PsFeed feed(in, kept);
    PsRun run;
    if (run.Start(interp, job->argv, &feed, job->timeout,
	    job->memoryMB * 1048576.0) != TCL_OK) {
	Tcl_SetErrno(run.ErrorNumber());
	OrvSetErrorKind(interp, ORV_ERR_EXEC, Tcl_ErrnoId());
	return TCL_ERROR;
    }
    PsPicture pic = PsPicture();
    int result = PsReadHeader(interp, &run, job, &pic);
    if (result == TCL_OK) {
	result = PsReadRows(interp, &run, job, &pic, &job->geom, photo, r);
    }
    /* Once the rows are in, Ghostscript has nothing more to do for us. */
    run.Finish(result != TCL_OK);
    if (result == TCL_OK) {
	return TCL_OK;
    }
    int length;
    const char *said = run.ErrorText(&length);
    while (length > 0 && (said[length - 1] == '\n' || said[length - 1] == '\r'
	    || said[length - 1] == ' ')) {
	length--;
    }
    if (length > 0) {
	Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
		"\n    (Ghostscript's standard error: \"%.*s\")", length, said));
    }
    return TCL_ERROR;
}
