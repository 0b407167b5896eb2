/*
 * psScan.cpp --
 *
 *	Scanning the beginning of a document for its page: PostScript's
 *	bounding-box comment or page size, a PDF's media boxes and page
 *	count, and the page's place on Ghostscript's device.  Nothing here
 *	calls Tcl or Tk.
 */

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "psScan.h"

namespace {

/*
 * The beginning of a document as the scanner looks at it, a byte at a
 * time over the source's pieces.
 */
class PsHead {
public:
    explicit PsHead(PsSource *s) : src(s) {}

    /* The next byte, or -1 at the end of the data or of the limit. */
    int Get() {
	if (pushed >= 0) {
	    int c = pushed;
	    pushed = -1;
	    return c;
	}
	if (consumed >= limit || (pos == end && !NextPiece())) {
	    return -1;
	}
	consumed++;
	return *pos++;
    }
    /* Gives back the byte just got (one at most; -1 gives nothing). */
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

private:
    bool NextPiece() {
	const unsigned char *piece = nullptr;
	size_t n = src->Next(&piece);
	if (n == 0 || piece == nullptr) {
	    return false;
	}
	pos = piece;
	end = piece + n;
	return true;
    }

    PsSource *src;		/* The document. */
    const unsigned char *pos = nullptr;
				/* Bytes of the current piece not yet
				 * got... */
    const unsigned char *end = nullptr;
				/* ...and the piece's end. */
    int pushed = -1;		/* Byte given back, or -1. */
    long long consumed = 0;	/* Bytes got so far. */
    long long limit = LLONG_MAX;/* Bytes that may be got. */
};

/*
 * A pattern looked for byte by byte (at most 16 bytes), with the
 * longest proper border of each of its prefixes.
 */
class PsPattern {
public:
    explicit PsPattern(const char *p) : text(p), n((int) strlen(p)) {
	fail[0] = 0;
	for (int i = 1, k = 0; i < n; i++) {
	    while (k > 0 && text[i] != text[k]) {
		k = fail[k - 1];
	    }
	    if (text[i] == text[k]) {
		k++;
	    }
	    fail[i] = k;
	}
    }
    /* Takes the next byte; true when it completes the pattern (the match
     * then starts over). */
    bool Step(int c) {
	while (matched > 0 && c != (unsigned char) text[matched]) {
	    matched = fail[matched - 1];
	}
	if (c == (unsigned char) text[matched] && ++matched == n) {
	    matched = 0;
	    return true;
	}
	return false;
    }

private:
    const char *text;		/* The pattern. */
    int n;			/* Its length (1 .. 16). */
    int fail[16];		/* Borders of its prefixes. */
    int matched = 0;		/* Bytes of it matched so far. */
};

/*
 * PsFind --
 *	Reads on to the end of the first occurrence of pattern.  Returns
 *	false when the data ends first.
 */

bool
PsFind(PsHead *head, const char *pattern)
{
    PsPattern p(pattern);
    for (;;) {
	int c = head->Get();
	if (c < 0) {
	    return false;
	}
	if (p.Step(c)) {
	    return true;
	}
    }
}

/*
 * PsBoxNumbers --
 *	Reads up to four numbers from text as strtoul reads them with base
 *	0, each taken as a 32-bit quantity used as a signed int; a fraction
 *	after one (which the comment should not have, but some writers
 *	give) is dropped.  Returns how many there were.
 */

int
PsBoxNumbers(const char *text, double v[4])
{
    int i = 0;
    for (; i < 4; i++) {
	char *after;
	unsigned long n = strtoul(text, &after, 0);
	if (after == text) {
	    break;
	}
	v[i] = (int) (unsigned int) n;
	text = after;
	if (*text == '.') {
	    do {
		text++;
	    } while (*text >= '0' && *text <= '9');
	}
    }
    return i;
}

/* PDF white space. */
inline bool
PsPdfSpace(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'
	    || c == '\0';
}

/* PDF delimiters. */
inline bool
PsPdfDelimiter(int c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '['
	    || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

/* The next byte that is no white space, or -1. */
int
PsSkipSpace(PsHead *head)
{
    int c;
    do {
	c = head->Get();
    } while (PsPdfSpace(c));
    return c;
}

/*
 * PsPdfNumber --
 *	Reads a number (an optional sign, digits with an optional decimal
 *	point) after optional white space.  Returns false when there is
 *	none; the byte that ends it is given back.
 */

bool
PsPdfNumber(PsHead *head, double *valuePtr)
{
    int c = PsSkipSpace(head);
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
    head->Unget(c);
    if (digits == 0) {
	return false;
    }
    *valuePtr = sign * (scale > 0.0 ? v / scale : v);
    return true;
}

/*
 * PsSizeArray --
 *	After a key, reads "[" and count numbers (2 for a page size, 4 for
 *	a box).  Returns true with the width and height they give (both
 *	above 0; a box's corners in any order), else false with what did
 *	not fit given back.
 */

bool
PsSizeArray(PsHead *head, int count, double *widthPtr, double *heightPtr)
{
    int c = PsSkipSpace(head);
    if (c != '[') {
	head->Unget(c);
	return false;
    }
    double v[4];
    int i = 0;
    while (i < count && PsPdfNumber(head, &v[i])) {
	i++;
    }
    if (i < count) {
	return false;
    }
    double w = count == 2 ? v[0] : fabs(v[2] - v[0]);
    double h = count == 2 ? v[1] : fabs(v[3] - v[1]);
    if (!(w > 0 && h > 0 && isfinite(w) && isfinite(h))) {
	return false;
    }
    *widthPtr = w;
    *heightPtr = h;
    return true;
}

/* Puts a page of width w and height h at the origin. */
void
PsSetPage(PsPage *page, int from, double w, double h)
{
    page->boxFrom = from;
    page->llx = page->lly = 0;
    page->urx = w;
    page->ury = h;
}

/*
 * PsScanPostScript --
 *	The page of PostScript: the first bounding-box comment with four
 *	numbers on its line, else the first page size.
 */

void
PsScanPostScript(PsHead *head, PsPage *page)
{
    PsPattern box("%%BoundingBox:");
    PsPattern size("/PageSize");
    bool haveSize = false;
    double width = 0, height = 0;
    for (;;) {
	int c = head->Get();
	if (c < 0) {
	    break;
	}
	if (box.Step(c)) {
	    /* The numbers stand on the comment's line: up to PS_BOX_TEXT
	     * bytes of it, fewer at the end of the data. */
	    char text[PS_BOX_TEXT + 1];
	    int n = 0;
	    while (n < PS_BOX_TEXT) {
		c = head->Get();
		if (c < 0 || c == '\n' || c == '\r') {
		    break;
		}
		text[n++] = (char) c;
	    }
	    text[n] = '\0';
	    double v[4];
	    if (PsBoxNumbers(text, v) == 4) {
		page->boxFrom = PS_BOX_COMMENT;
		page->llx = v[0];
		page->lly = v[1];
		page->urx = v[2];
		page->ury = v[3];
		return;
	    }
	    /* "(atend)", or no box: a later comment may give it. */
	} else if (size.Step(c) && !haveSize) {
	    haveSize = PsSizeArray(head, 2, &width, &height);
	}
    }
    if (haveSize) {
	PsSetPage(page, PS_BOX_PAGESIZE, width, height);
    }
}

/* The keys of a PDF dictionary that the scanner looks at. */
enum {
    PS_KEY_OTHER, PS_KEY_TYPE, PS_KEY_COUNT
};

/*
 * The state of a PDF scan: the object being read and what has been
 * found so far.
 */
struct PsPdfScan {
    int wanted;			/* Index of the page wanted. */
    bool inObject = false;	/* Between "obj" and "endobj". */
    int depth = 0;		/* Dictionaries open in the object. */
    int key = PS_KEY_OTHER;	/* Key whose value comes next. */
    bool isPage = false;	/* The object is a /Type /Page... */
    bool isPages = false;	/* ...or a /Type /Pages... */
    bool hasParent = false;	/* ...with a /Parent (no root). */
    bool hasBox = false;	/* It has a /MediaBox... */
    double boxW = 0, boxH = 0;	/* ...of this size. */
    long long count = -1;	/* Its /Count, or -1. */
    long long pagesSeen = 0;	/* Page objects ended so far. */
    bool havePage = false;	/* The wanted page's own box was found. */
    double pageW = 0, pageH = 0;
    bool haveRoot = false;	/* The root's box was found. */
    double rootW = 0, rootH = 0;
    bool haveFirst = false;	/* A /MediaBox was found anywhere. */
    double firstW = 0, firstH = 0;
    long long pageCount = -1;	/* The root's /Count, or -1. */

    void StartObject() {
	inObject = true;
	depth = 0;
	key = PS_KEY_OTHER;
	isPage = isPages = hasParent = hasBox = false;
	count = -1;
    }
    void EndObject() {
	if (!inObject) {
	    return;
	}
	inObject = false;
	if (isPage) {
	    if (pagesSeen == wanted && hasBox) {
		havePage = true;
		pageW = boxW;
		pageH = boxH;
	    }
	    pagesSeen++;
	}
	if (isPages && !hasParent) {
	    if (count >= 0) {
		pageCount = count;
	    }
	    if (hasBox) {
		haveRoot = true;
		rootW = boxW;
		rootH = boxH;
	    }
	}
    }
    /* Everything wanted has been found. */
    bool Done() const { return havePage && pageCount >= 0; }
};

/*
 * PsPdfWord --
 *	Reads the rest of a name or keyword whose first byte is c into word
 *	(at most size - 1 bytes kept).
 */

void
PsPdfWord(PsHead *head, int c, char *word, int size)
{
    int n = 0;
    while (c >= 0 && !PsPdfSpace(c) && !PsPdfDelimiter(c)) {
	if (n < size - 1) {
	    word[n++] = (char) c;
	}
	c = head->Get();
    }
    head->Unget(c);
    word[n] = '\0';
}

/* Skips a literal string after its "(" (nested parentheses, escapes). */
void
PsPdfSkipString(PsHead *head)
{
    int level = 1;
    for (;;) {
	int c = head->Get();
	if (c < 0) {
	    return;
	}
	if (c == '\\') {
	    head->Get();
	} else if (c == '(') {
	    level++;
	} else if (c == ')' && --level == 0) {
	    return;
	}
    }
}

/*
 * PsScanPdf --
 *	The page of a PDF: reads its objects (streams skipped) in its
 *	first PS_SCAN_PDF bytes, the pages in the order they are written.
 */

void
PsScanPdf(PsHead *head, int pageIndex, PsPage *page)
{
    PsPdfScan s;
    s.wanted = pageIndex;
    head->SetLimit(PS_SCAN_PDF);
    char word[16];
    while (!s.Done()) {
	int c = PsSkipSpace(head);
	if (c < 0) {
	    break;
	}
	int key = s.key;
	s.key = PS_KEY_OTHER;
	if (c == '%') {
	    while (c >= 0 && c != '\n' && c != '\r') {
		c = head->Get();
	    }
	} else if (c == '(') {
	    PsPdfSkipString(head);
	} else if (c == '<') {
	    c = head->Get();
	    if (c == '<') {
		s.depth++;
	    } else {
		while (c >= 0 && c != '>') {
		    c = head->Get();
		}
	    }
	} else if (c == '>') {
	    c = head->Get();
	    if (c == '>') {
		if (s.depth > 0) {
		    s.depth--;
		}
	    } else {
		head->Unget(c);
	    }
	} else if (c == '/') {
	    PsPdfWord(head, head->Get(), word, (int) sizeof(word));
	    bool top = s.inObject && s.depth == 1;
	    if (key == PS_KEY_TYPE && top) {
		s.isPage = strcmp(word, "Page") == 0;
		s.isPages = strcmp(word, "Pages") == 0;
	    } else if (strcmp(word, "MediaBox") == 0) {
		double w, h;
		if (PsSizeArray(head, 4, &w, &h)) {
		    if (!s.haveFirst) {
			s.haveFirst = true;
			s.firstW = w;
			s.firstH = h;
		    }
		    if (top) {
			s.hasBox = true;
			s.boxW = w;
			s.boxH = h;
		    }
		}
	    } else if (top && strcmp(word, "Type") == 0) {
		s.key = PS_KEY_TYPE;
	    } else if (top && strcmp(word, "Count") == 0) {
		s.key = PS_KEY_COUNT;
	    } else if (top && strcmp(word, "Parent") == 0) {
		s.hasParent = true;
	    }
	} else if ((c >= '0' && c <= '9') || c == '+' || c == '-'
		|| c == '.') {
	    head->Unget(c);
	    double v;
	    if (PsPdfNumber(head, &v) && key == PS_KEY_COUNT && v >= 0
		    && v < 1e15 && v == floor(v)) {
		/* Plainly stated: not the first number of a reference
		 * ("9 0 R"). */
		c = PsSkipSpace(head);
		head->Unget(c);
		double gen;
		bool reference = false;
		if (c >= '0' && c <= '9' && PsPdfNumber(head, &gen)) {
		    c = PsSkipSpace(head);
		    reference = c == 'R';
		    head->Unget(c);
		}
		if (!reference) {
		    s.count = (long long) v;
		}
	    }
	} else if (c == '[' || c == ']' || c == '{' || c == '}'
		|| c == ')') {
	    /* Arrays and stray delimiters say nothing here. */
	} else {
	    PsPdfWord(head, c, word, (int) sizeof(word));
	    if (strcmp(word, "obj") == 0) {
		s.StartObject();
	    } else if (strcmp(word, "endobj") == 0) {
		s.EndObject();
	    } else if (strcmp(word, "stream") == 0) {
		if (!PsFind(head, "endstream")) {
		    break;
		}
	    }
	}
    }
    page->pageCount = s.pageCount;
    if (s.havePage) {
	PsSetPage(page, PS_BOX_MEDIABOX, s.pageW, s.pageH);
    } else if (s.haveRoot) {
	PsSetPage(page, PS_BOX_MEDIABOX, s.rootW, s.rootH);
    } else if (s.haveFirst) {
	PsSetPage(page, PS_BOX_MEDIABOX, s.firstW, s.firstH);
    } else {
	PsSetPage(page, PS_BOX_NONE, PS_LETTER_WIDTH, PS_LETTER_HEIGHT);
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

void
PsScanPage(PsSource *src, int want, int pageIndex, PsPage *page)
{
    *page = PsPage();
    page->pageCount = -1;
    PsHead head(src);
    char magic[5];
    int n = head.Read(magic, 5);
    if (n == 5 && memcmp(magic, "%PDF-", 5) == 0) {
	page->kind = PS_DOC_PDF;
	if (want != PS_DOC_POSTSCRIPT) {
	    PsScanPdf(&head, pageIndex, page);
	}
	return;
    }
    if (n >= 4 && memcmp(magic, "%!PS", 4) == 0) {
	page->kind = PS_DOC_POSTSCRIPT;
	if (n == 5) {
	    head.Unget((unsigned char) magic[4]);
	}
	if (want != PS_DOC_PDF) {
	    PsScanPostScript(&head, page);
	}
    }
}

bool
PsMeasure(const PsPage *page, int xRes, int yRes, PsGeometry *geom)
{
    return PsPixels(page->urx - page->llx, xRes, &geom->width)
	    && PsPixels(page->ury - page->lly, yRes, &geom->height)
	    && PsPixels(page->llx, xRes, &geom->left)
	    && PsPixels(page->ury, yRes, &geom->top);
}
