/*
 * psRead.cpp --
 *
 *	The photo formats "ps" and "pdf", reading side: recognising
 *	PostScript by its bounding-box comment and PDF by its signature, and
 *	rendering the first page through Ghostscript, whose raw PPM output
 *	is read row by row into the photo.
 */

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ps.h"
#include "psRun.h"

namespace {

enum {
    PS_PIECE_MAX = 1 << 30,	/* Most bytes handed to Ghostscript's input
				 * as one piece. */
    PS_PDF_SCAN = 1 << 20,	/* A PDF's first /MediaBox is looked for
				 * in this many bytes from its start. */
    PS_BOX_TEXT = 40,		/* Bytes after "%%BoundingBox:" that hold
				 * its four numbers. */
    PS_LINE_MAX = 4096,		/* Longest PNM header line kept (the rest
				 * of a longer line is dropped). */
    PS_STRIP = 256 * 1024,	/* Bytes of picture rows handed to the
				 * photo at once. */
    PS_LETTER_WIDTH = 612,	/* US Letter in points: the page of a PDF */
    PS_LETTER_HEIGHT = 792	/* without a media box found, and the page
				 * height of PostScript without a bounding
				 * box. */
};

/*
 * A byte string that grows, taken with the attempt allocator.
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
    bool Append(const unsigned char *bytes, size_t n) {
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
    const unsigned char *Data() const { return data; }
    size_t Length() const { return length; }

private:
    unsigned char *data = nullptr;	/* The bytes, or null. */
    size_t length = 0;			/* Bytes held... */
    size_t capacity = 0;		/* ...and room for them. */
};

/*
 * The beginning of a document as a match or read looks at it, a byte at a
 * time over the reader's chunks.  When given a PsBytes, every chunk taken
 * from the reader is kept there, so that the reader can pass it on to
 * Ghostscript.
 */
class PsHead {
public:
    PsHead(OrvReader *r, PsBytes *k) : in(r), keep(k) {}

    /* The next byte, or -1 at the end of the data or of the limit. */
    int Get() {
	if (pushed >= 0) {
	    int c = pushed;
	    pushed = -1;
	    return c;
	}
	if (consumed >= limit || (pos == end && !NextChunk())) {
	    return -1;
	}
	consumed++;
	return *pos++;
    }
    /* Gives back the byte just got (one at most). */
    void Unget(int c) { pushed = c; }
    /* Reads up to n bytes; returns how many came. */
    int Read(char *dest, int n) {
	int i = 0;
	for (; i < n; i++) {
	    int c = Get();
	    if (c < 0) {
		break;
	    }
	    dest[i] = (char) c;
	}
	return i;
    }
    /* Ends the data after n bytes from the start. */
    void SetLimit(long long n) { limit = n; }
    /* Memory ran out while the bytes were kept. */
    bool Failed() const { return failed; }

private:
    /* Takes the next chunk of the reader whole (it stays valid until the
     * reader fills again, which only this object makes it do). */
    bool NextChunk() {
	if (failed || !in->Fill()) {
	    return false;
	}
	pos = in->Data();
	end = pos + in->Available();
	in->Consume(in->Available());
	if (keep != nullptr && !keep->Append(pos, (size_t) (end - pos))) {
	    failed = true;
	    pos = end;
	    return false;
	}
	return true;
    }

    OrvReader *in;		/* The document. */
    PsBytes *keep;		/* Where taken bytes are kept, or null. */
    const unsigned char *pos = nullptr;
				/* Bytes of the current chunk not yet
				 * got... */
    const unsigned char *end = nullptr;
				/* ...and the chunk's end. */
    bool failed = false;	/* Keeping ran out of memory. */
    int pushed = -1;		/* Byte given back, or -1. */
    long long consumed = 0;	/* Bytes got so far. */
    long long limit = LLONG_MAX;/* Bytes that may be got. */
};

/*
 * PsFind --
 *	Reads on to the end of the first occurrence of pattern (at most 16
 *	bytes).  Returns false when the data ends first.
 */

bool
PsFind(PsHead *head, const char *pattern)
{
    int n = (int) strlen(pattern);
    int fail[16];		/* Longest proper border of each prefix. */
    fail[0] = 0;
    for (int i = 1, k = 0; i < n; i++) {
	while (k > 0 && pattern[i] != pattern[k]) {
	    k = fail[k - 1];
	}
	if (pattern[i] == pattern[k]) {
	    k++;
	}
	fail[i] = k;
    }
    int matched = 0;
    for (;;) {
	int c = head->Get();
	if (c < 0) {
	    return false;
	}
	while (matched > 0 && c != (unsigned char) pattern[matched]) {
	    matched = fail[matched - 1];
	}
	if (c == (unsigned char) pattern[matched] && ++matched == n) {
	    return true;
	}
    }
}

/*
 * PsBoxNumber --
 *	One number of a bounding-box comment, read as strtoul reads it with
 *	base 0 and taken as a 32-bit quantity used as a signed int.  Moves
 *	*textPtr past it.
 */

int
PsBoxNumber(const char **textPtr)
{
    char *after;
    unsigned long v = strtoul(*textPtr, &after, 0);
    *textPtr = after;
    return (int) (unsigned int) v;
}

/* PDF white space. */
inline bool
PsPdfSpace(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'
	    || c == '\0';
}

/*
 * PsPdfNumber --
 *	Reads a PDF number (an optional sign, digits with an optional
 *	decimal point) after optional white space.  Returns false when
 *	there is none; the byte that ends it is given back.
 */

bool
PsPdfNumber(PsHead *head, double *valuePtr)
{
    int c;
    do {
	c = head->Get();
    } while (PsPdfSpace(c));
    double sign = 1.0;
    if (c == '+' || c == '-') {
	sign = c == '-' ? -1.0 : 1.0;
	c = head->Get();
    }
    double v = 0.0, scale = 0.0;
    int digits = 0;
    for (;; c = head->Get()) {
	if (c >= '0' && c <= '9') {
	    v = v * 10.0 + (c - '0');
	    scale *= 10.0;
	    digits++;
	} else if (c == '.' && scale == 0.0) {
	    scale = 1.0;
	} else {
	    break;
	}
    }
    if (c >= 0) {
	head->Unget(c);
    }
    if (digits == 0) {
	return false;
    }
    *valuePtr = sign * (scale > 0.0 ? v / scale : v);
    return true;
}

/*
 * PsScanPage --
 *	Reads the beginning of a document: its kind from the first bytes,
 *	then, when the kind is the one wanted (PS_DOC_NONE: either), its box:
 *	for PostScript the four numbers of the first "%%BoundingBox:"
 *	comment anywhere in it (when 40 bytes follow the comment), for a PDF
 *	the first "/MediaBox [llx lly urx ury]" in its first megabyte.
 */

void
PsScanPage(PsHead *head, int want, PsPage *page)
{
    *page = PsPage();
    char magic[11];
    int n = head->Read(magic, 5);
    if (n == 5 && memcmp(magic, "%PDF-", 5) == 0) {
	page->kind = PS_DOC_PDF;
	if (want == PS_DOC_POSTSCRIPT) {
	    return;
	}
	head->SetLimit(PS_PDF_SCAN);
	while (PsFind(head, "/MediaBox")) {
	    double box[4];
	    int c;
	    do {
		c = head->Get();
	    } while (PsPdfSpace(c));
	    if (c != '[') {
		head->Unget(c);
		continue;
	    }
	    int i = 0;
	    while (i < 4 && PsPdfNumber(head, &box[i])) {
		i++;
	    }
	    /* Corners may come in any order. */
	    double w = fabs(box[2] - box[0]), h = fabs(box[3] - box[1]);
	    if (i == 4 && w > 0 && h > 0) {
		page->boxFound = true;
		page->llx = page->lly = 0;
		page->urx = w;
		page->ury = h;
		return;
	    }
	}
	return;
    }
    if (n == 5 && head->Read(magic + 5, 6) == 6
	    && memcmp(magic, "%!PS-Adobe-", 11) == 0) {
	page->kind = PS_DOC_POSTSCRIPT;
	if (want == PS_DOC_PDF) {
	    return;
	}
	if (PsFind(head, "%%BoundingBox:")) {
	    char text[PS_BOX_TEXT + 1];
	    if (head->Read(text, PS_BOX_TEXT) == PS_BOX_TEXT) {
		text[PS_BOX_TEXT] = '\0';
		const char *p = text;
		page->llx = PsBoxNumber(&p);
		page->lly = PsBoxNumber(&p);
		page->urx = PsBoxNumber(&p);
		page->ury = PsBoxNumber(&p);
		page->boxFound = true;
	    }
	}
    }
}

/*
 * PsPixels --
 *	A length of v points at res pixels per inch: (v * res + 36) / 72,
 *	the quotient truncated toward zero.  Returns false when it does not
 *	fit in an int.
 */

bool
PsPixels(double v, int res, int *pixelsPtr)
{
    double q;
    if (v == floor(v) && fabs(v) <= 4294967296.0) {
	long long n = (long long) v * res + 36;	/* |n| < 2^63 */
	q = (double) (n / 72);
    } else {
	q = trunc((v * res + 36.0) / 72.0);
    }
    if (!(q >= INT_MIN && q <= INT_MAX)) {
	return false;
    }
    *pixelsPtr = (int) q;
    return true;
}

} // namespace

int
PsMatch(OrvReader *in, int want, Tcl_Obj *format, int *widthPtr,
	int *heightPtr)
{
    PsHead head(in, nullptr);
    PsPage page;
    PsScanPage(&head, want, &page);
    if (page.kind != want || (want == PS_DOC_POSTSCRIPT && !page.boxFound)) {
	return 0;
    }
    int xRes, yRes;
    if (PsParseFormat(format, &xRes, &yRes) < 0) {
	xRes = yRes = 72;
    }
    PsGeometry geom;
    if (!PsMeasure(&page, xRes, yRes, &geom) || geom.width <= 0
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
    PsHead head(in, nullptr);
    PsPage page;
    PsScanPage(&head, want, &page);
    const char *word = want == PS_DOC_PDF ? "PDF" : "PostScript";
    if (page.kind != want) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name, "\" is not ",
		want == PS_DOC_PDF ? "PDF" : "PS", " data");
    }
    if (want == PS_DOC_POSTSCRIPT && !page.boxFound) {
	return OrvFail(interp, ORV_ERR_UNSUPPORTED, word, " in \"", name,
		"\" has no bounding box (a %%BoundingBox comment with four "
		"numbers)");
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
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("boundingbox", -1),
		Tcl_NewListObj(4, box));
    } else {
	OrvInfoInt(dict, "mediabox", page.boxFound);
    }
    return TCL_OK;
}

namespace {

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
 * PsTimeLimit --
 *	The time limit of a rendering from the package variable (unset: the
 *	default).  Returns TCL_OK with it, or TCL_ERROR with a message when
 *	the value is no number of seconds.
 */

int
PsTimeLimit(Tcl_Interp *interp, double *secondsPtr)
{
    *secondsPtr = PS_TIMEOUT_DEFAULT;
    Tcl_Obj *value = Tcl_GetVar2Ex(interp, PS_TIMEOUT_VAR, nullptr,
	    TCL_GLOBAL_ONLY);
    if (value == nullptr) {
	return TCL_OK;
    }
    double d;
    if (Tcl_GetDoubleFromObj(nullptr, value, &d) != TCL_OK || !(d >= 0)
	    || d > 1e9) {
	Tcl_AppendResult(interp, "bad time limit \"", Tcl_GetString(value),
		"\" in " PS_TIMEOUT_VAR ": must be a number of seconds, 0 "
		"for none", (char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_OPTION);
	return TCL_ERROR;
    }
    *secondsPtr = d;
    return TCL_OK;
}

/*
 * PsOutputEnded --
 *	Leaves the message for output that ended before what the reader
 *	needed: the time limit, a failed read, or what (an end of the
 *	picture that came too early) says.  Returns TCL_ERROR.
 */

int
PsOutputEnded(Tcl_Interp *interp, const PsRun *run, double timeout,
	const char *what)
{
    if (run->Outcome() == PS_RUN_TIMEOUT) {
	char seconds[64];
	snprintf(seconds, sizeof(seconds), "%g", timeout);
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
	Tcl_AppendResult(interp, "gs error: ", what, (char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_TRUNCATED);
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
PsReadHeader(Tcl_Interp *interp, PsRun *run, double timeout,
	PsPicture *pic)
{
    OrvDString line;
    bool any = PsGetLine(run, line.Get());
    if (run->Outcome() != PS_RUN_OK) {
	return PsOutputEnded(interp, run, timeout, "");
    }
    if (!any) {
	/* No picture at all: Ghostscript stopped before its first page
	 * and said why on its standard error, where its messages go. */
	run->Finish(true);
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
	    return PsOutputEnded(interp, run, timeout,
		    "the picture's header ends early");
	}
	text = Tcl_DStringValue(line.Get());
    } while (text[0] == '#');
    const char *p = text;
    pic->width = PsBoxNumber(&p);
    pic->height = PsBoxNumber(&p);
    pic->maxval = 255;
    if (pic->type != '4') {
	char *after;
	unsigned long v = strtoul(p, &after, 0);
	if (after == p) {
	    if (!PsGetLine(run, line.Get()) || run->Outcome() != PS_RUN_OK) {
		return PsOutputEnded(interp, run, timeout,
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
PsReadRows(Tcl_Interp *interp, PsRun *run, double timeout,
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
		return PsOutputEnded(interp, run, timeout, what);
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

/*
 * PsReadImage --
 *	The reader core: places the region on the device, starts
 *	Ghostscript with the document on its standard input and reads the
 *	first page it writes into the photo.  Ghostscript is reaped and its
 *	scratch files removed on every way out.  Returns TCL_OK (with an
 *	empty result) or TCL_ERROR with a message; what Ghostscript wrote on
 *	its standard error goes to the error information.
 */

int
PsReadImage(Tcl_Interp *interp, OrvReader *in, Tcl_Obj *format,
	Tk_PhotoHandle photo, OrvRegion *r)
{
    int xRes, yRes;
    if (PsParseFormat(format, &xRes, &yRes) < 0) {
	Tcl_AppendResult(interp, "invalid format: \"",
		OrvBase_GetString(format, nullptr), "\"", (char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_OPTION);
	return TCL_ERROR;
    }
    double timeout;
    if (PsTimeLimit(interp, &timeout) != TCL_OK) {
	return TCL_ERROR;
    }

    PsBytes kept;
    PsHead head(in, &kept);
    PsPage page;
    PsScanPage(&head, PS_DOC_NONE, &page);
    if (head.Failed()) {
	Tcl_AppendResult(interp, "not enough free memory for the document",
		(char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_NOMEM);
	return TCL_ERROR;
    }
    if (Tcl_IsSafe(interp)) {
	Tcl_AppendResult(interp, "can't render ", page.kind == PS_DOC_PDF
		? "PDF" : "PostScript", " in a safe interpreter",
		(char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_SAFE);
	return TCL_ERROR;
    }
    PsGeometry geom;
    if (!PsMeasure(&page, xRes, yRes, &geom)) {
	Tcl_AppendResult(interp, "image region too large", (char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_TOOBIG);
	return TCL_ERROR;
    }
    /* The region lies in the image the match declared (as every reader
     * cuts it, which applies the pixel limit before Ghostscript starts);
     * Ghostscript's picture is fitted to it below. */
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
	Tcl_AppendResult(interp, "image region too large", (char *) nullptr);
	OrvSetErrorKind(interp, ORV_ERR_TOOBIG);
	return TCL_ERROR;
    }
    char resolution[64], device[64];
    snprintf(resolution, sizeof(resolution), "-r%dx%d", xRes, yRes);
    snprintf(device, sizeof(device), "-g%dx%d", (int) deviceWidth,
	    (int) deviceHeight);
    const char *const argv[] = {
	"gs", "-sDEVICE=ppmraw", resolution, device, "-q", "-dNOPAUSE",
	"-dSAFER", "-sstdout=%stderr", "-sOutputFile=-", "-", nullptr
    };

    PsFeed feed(in, &kept);
    PsRun run;
    if (run.Start(interp, argv, &feed, timeout) != TCL_OK) {
	Tcl_SetErrno(run.ErrorNumber());
	OrvSetErrorKind(interp, ORV_ERR_EXEC, Tcl_ErrnoId());
	return TCL_ERROR;
    }
    PsPicture pic = PsPicture();
    int result = PsReadHeader(interp, &run, timeout, &pic);
    if (result == TCL_OK) {
	result = PsReadRows(interp, &run, timeout, &pic, &geom, photo, r);
    }
    /* Once the rows are in, Ghostscript has nothing more to do for us. */
    run.Finish(result != TCL_OK);
    if (result == TCL_OK) {
	Tcl_ResetResult(interp);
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

/* --- Sizes and options --------------------------------------------- */

bool
PsMeasure(const PsPage *page, int xRes, int yRes, PsGeometry *geom)
{
    double llx = 0, lly = 0, urx = PS_LETTER_WIDTH, ury = PS_LETTER_HEIGHT;
    if (page->boxFound) {
	llx = page->llx;
	lly = page->lly;
	urx = page->urx;
	ury = page->ury;
    }
    return PsPixels(urx - llx, xRes, &geom->width)
	    && PsPixels(ury - lly, yRes, &geom->height)
	    && PsPixels(llx, xRes, &geom->left)
	    && PsPixels(ury, yRes, &geom->top);
}

int
PsParseFormat(Tcl_Obj *format, int *xResPtr, int *yResPtr)
{
    double zoomX = 1.0, zoomY = 1.0;
    int index = 0;
    int objc;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(nullptr, format, &objc, &objv) != TCL_OK) {
	return -1;
    }
    for (int i = 1; i < objc;) {
	/* A word with nothing after it is no option. */
	if (i + 1 >= objc) {
	    return -1;
	}
	int length;
	const char *word = Tcl_GetStringFromObj(objv[i], &length);
	if (word[0] == '-') {
	    if (length < 2) {
		return -1;
	    }
	    if (length <= 6 && strncmp(word, "-index", (size_t) length) == 0) {
		if (Tcl_GetIntFromObj(nullptr, objv[i + 1], &index) != TCL_OK) {
		    return -1;
		}
		i += 2;
	    } else if (length <= 5
		    && strncmp(word, "-zoom", (size_t) length) == 0) {
		if (Tcl_GetDoubleFromObj(nullptr, objv[i + 1], &zoomX)
			!= TCL_OK) {
		    return -1;
		}
		if (i + 2 < objc && Tcl_GetString(objv[i + 2])[0] != '-') {
		    if (Tcl_GetDoubleFromObj(nullptr, objv[i + 2], &zoomY)
			    != TCL_OK) {
			return -1;
		    }
		    i += 3;
		} else {
		    zoomY = zoomX;
		    i += 2;
		}
	    } else {
		return -1;
	    }
	} else {
	    if (Tcl_GetIntFromObj(nullptr, objv[i + 1], &index) != TCL_OK) {
		return -1;
	    }
	    i += 2;
	}
    }
    double xRes = zoomX * 72 + 0.5, yRes = zoomY * 72 + 0.5;
    if (!(xRes > INT_MIN && xRes < INT_MAX && yRes > INT_MIN
	    && yRes < INT_MAX)) {
	return -1;
    }
    *xResPtr = (int) xRes;
    *yResPtr = (int) yRes;
    return index;
}
