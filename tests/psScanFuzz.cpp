/*
 * psScanFuzz.cpp --
 *
 *	Mutation fuzzer of the PostScript and PDF document scanner
 *	(ps/psScan.cpp), which is pure and so runs here without Tcl or Tk.
 *	Built beside the tests (never run by them); run it in the sanitizer
 *	build:
 *
 *	    build-asan/tests/psscanfuzz [ITERATIONS [SEED]]
 *
 *	Every input is scanned for each kind wanted and a random page index,
 *	handed over in pieces of random sizes, then measured at random
 *	resolutions.  It stops with a message (and the input in
 *	psscan-crash.bin) when a result breaks what the scanner promises;
 *	the sanitizers report reads past a buffer and undefined behaviour.
 */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "psScan.h"

namespace {

/* A small random number generator (xorshift64*), so runs repeat. */
struct Random {
    unsigned long long state;
    explicit Random(unsigned long long seed) : state(seed * 2 + 1) {}
    unsigned long long Next() {
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	return state * 2685821657736338717ULL;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : (size_t) (Next() % n); }
};

/* The document in pieces of random sizes (1 byte up to all of it). */
class PieceSource : public PsSource {
public:
    PieceSource(const std::string &d, Random *r) : data(d), rnd(r) {}
    size_t Next(const unsigned char **piecePtr) override {
	if (pos >= data.size()) {
	    return 0;
	}
	size_t left = data.size() - pos;
	size_t n = rnd->Below(4) == 0 ? left : 1 + rnd->Below(left < 64 ? left : 64);
	/* A copy of its own, so that a read past the piece is seen. */
	piece.assign(data.begin() + (long) pos, data.begin() + (long) (pos + n));
	*piecePtr = piece.data();
	pos += n;
	return n;
    }

private:
    const std::string &data;
    Random *rnd;
    size_t pos = 0;
    std::vector<unsigned char> piece;
};

/* Seeds: the shapes the scanner knows. */
const char *const seeds[] = {
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 70\nshowpage\n",
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10",
    "%!PS\n%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 0x10 010 -5 +4\n",
    "%!PS\n<< /PageSize [400.5 300] >> setpagedevice showpage\n",
    "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 595.5 842\n",
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 70 60] >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R >>\nendobj\n"
    "4 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[ 250 150 50.5 -.5 ]>>\nendobj\n"
    "5 0 obj\n<< /Length 9 >>\nstream\n(x) /Type\nendstream\nendobj\n",
    "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n3 0 obj\n<< /Type /Pages /Count 9 0 R >>\nendobj\n"
    "/MediaBox 5 0 R (a (nested\\) string) <ab12> <</Count 3>>\n",
};

/* Pieces spliced into inputs. */
const char *const tokens[] = {
    "%%BoundingBox:", "(atend)", "/PageSize", "[", "]", "<<", ">>", "(",
    ")", "\\", "/MediaBox", "/Type", "/Page", "/Pages", "/Count", "/Parent",
    "obj", "endobj", "stream", "endstream", " R", "0", "-", ".", "1e9",
    "4294967295", "-2147483648", "99999999999999999999", "%", "\n", "\r",
    "%!PS", "%PDF-", "\x00", "\xff"
};

/* One mutation of s. */
void
Mutate(std::string *s, Random *rnd)
{
    size_t n = s->size();
    size_t kind = rnd->Below(20);
    if (n == 0 || kind >= 10) {
	if (kind == 19 && n > 0) {
	    s->resize(rnd->Below(n + 1));
	} else if (kind >= 16 && n > 0) {
	    size_t at = rnd->Below(n), len = 1 + rnd->Below(32);
	    s->insert(rnd->Below(n + 1), s->substr(at, len));
	} else {
	    const char *t = tokens[rnd->Below(sizeof(tokens) / sizeof(tokens[0]))];
	    s->insert(rnd->Below(n + 1), t, t[0] == '\0' ? 1 : strlen(t));
	}
    } else if (kind < 5) {
	(*s)[rnd->Below(n)] ^= (char) (1 << rnd->Below(8));
    } else if (kind < 8) {
	(*s)[rnd->Below(n)] = (char) rnd->Below(256);
    } else {
	size_t at = rnd->Below(n);
	s->erase(at, 1 + rnd->Below(n - at < 16 ? n - at : 16));
    }
}

/* Stops the run on a broken promise. */
void
Broken(const std::string &input, const char *what)
{
    fprintf(stderr, "psscanfuzz: %s\n", what);
    FILE *f = fopen("psscan-crash.bin", "wb");
    if (f != nullptr) {
	fwrite(input.data(), 1, input.size(), f);
	fclose(f);
    }
    exit(1);
}

/* How often each source of a box was seen (what the inputs reach). */
long boxesSeen[4];

/* Checks what the scanner says of one input. */
void
Check(const std::string &input, Random *rnd)
{
    static const int resolutions[] = {1, 72, 144, 7200, 72000};
    for (int want = PS_DOC_NONE; want <= PS_DOC_PDF; want++) {
	PieceSource src(input, rnd);
	PsPage page;
	int index = rnd->Below(3) == 0 ? (int) rnd->Below(1u << 31) : (int) rnd->Below(4);
	PsScanPage(&src, want, index, &page);
	if (page.kind < PS_DOC_NONE || page.kind > PS_DOC_PDF
		|| page.boxFrom < PS_BOX_NONE || page.boxFrom > PS_BOX_MEDIABOX) {
	    Broken(input, "a kind out of range");
	}
	boxesSeen[page.boxFrom]++;
	if (page.kind == PS_DOC_PDF && want != PS_DOC_POSTSCRIPT) {
	    double w = page.urx - page.llx, h = page.ury - page.lly;
	    if (!(w > 0 && h > 0) || !isfinite(w) || !isfinite(h)) {
		Broken(input, "a PDF page of no size");
	    }
	}
	if (page.boxFrom == PS_BOX_PAGESIZE
		&& !(page.urx > 0 && page.ury > 0)) {
	    Broken(input, "a page size of no size");
	}
	if (page.pageCount < -1) {
	    Broken(input, "a negative page count");
	}
	PsGeometry geom;
	int x = resolutions[rnd->Below(5)], y = resolutions[rnd->Below(5)];
	if (PsMeasure(&page, x, y, &geom) && page.boxFrom == PS_BOX_MEDIABOX
		&& (geom.width < 0 || geom.height < 0)) {
	    Broken(input, "a negative size from a media box");
	}
    }
}

} // namespace

int
main(int argc, char **argv)
{
    long iterations = argc > 1 ? atol(argv[1]) : 200000;
    Random rnd(argc > 2 ? strtoull(argv[2], nullptr, 0) : 1);
    std::vector<std::string> pool;
    for (const char *s : seeds) {
	pool.push_back(s);
    }
    for (long i = 0; i < iterations; i++) {
	/* Half from the seeds, so that the pool's drift does not lose the
	 * shapes. */
	std::string input = rnd.Below(2) == 0
		? pool[rnd.Below(sizeof(seeds) / sizeof(seeds[0]))]
		: pool[rnd.Below(pool.size())];
	int rounds = 1 + (int) rnd.Below(4);
	for (int k = 0; k < rounds; k++) {
	    Mutate(&input, &rnd);
	}
	if (input.size() > 65536) {
	    input.resize(65536);
	}
	Check(input, &rnd);
	/* Keep some inputs to grow from, in a pool of bounded size. */
	if (rnd.Below(16) == 0) {
	    if (pool.size() < 512) {
		pool.push_back(input);
	    } else {
		size_t seedCount = sizeof(seeds) / sizeof(seeds[0]);
		pool[seedCount + rnd.Below(pool.size() - seedCount)] = input;
	    }
	}
    }
    printf("psscanfuzz: %ld inputs, no fault (scans without a box %ld, "
	    "with a box comment %ld, a page size %ld, a media box %ld)\n",
	    iterations, boxesSeen[0], boxesSeen[1], boxesSeen[2],
	    boxesSeen[3]);
    return 0;
}
