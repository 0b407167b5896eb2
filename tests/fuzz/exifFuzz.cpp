/*
 * exifFuzz.cpp --
 *
 *	A mutation loop over the EXIF parser, for an AddressSanitizer and
 *	UBSan build; not part of the suite.  Starts from a small EXIF block
 *	in either byte order (orientation, a text, a rational, an Exif
 *	directory) and parses N mutated copies: bytes flipped, set to 0 or
 *	0xFF, cut short or lengthened.
 *
 *	g++ -std=c++17 -g -O1 -fsanitize=address,undefined -Ijpeg \
 *	    tests/fuzz/exifFuzz.cpp jpeg/jpegExif.cpp -o /tmp/exifFuzz
 *	/tmp/exifFuzz 200000
 */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "jpegExif.h"

namespace {

/* Little helpers writing the seed in one byte order. */
struct Seed {
    std::vector<unsigned char> b;
    bool big;
    void U16(unsigned v) {
	if (big) { b.push_back(v >> 8); b.push_back(v & 255); }
	else { b.push_back(v & 255); b.push_back(v >> 8); }
    }
    void U32(uint32_t v) {
	if (big) { U16(v >> 16); U16(v & 0xFFFF); }
	else { U16(v & 0xFFFF); U16(v >> 16); }
    }
    void Entry(unsigned tag, unsigned type, uint32_t count, uint32_t value) {
	U16(tag); U16(type); U32(count); U32(value);
    }
};

std::vector<unsigned char>
MakeSeed(bool big)
{
    Seed s{{}, big};
    const char id[] = "Exif\0\0";
    s.b.insert(s.b.end(), id, id + 6);
    s.b.push_back(big ? 'M' : 'I');
    s.b.push_back(big ? 'M' : 'I');
    s.U16(42);
    s.U32(8);
    /* IFD0 at 8: 4 entries, then the next-IFD link; data after it. */
    uint32_t data = 8 + 2 + 4 * 12 + 4;
    s.U16(4);
    s.Entry(0x0112, 3, 1, big ? 6u << 16 : 6u);
    s.Entry(0x010F, 2, 6, data);
    s.Entry(0x0110, 2, 3, big ? 0x41420000u : 0x4241u);
    s.Entry(0x8769, 4, 1, data + 6);
    s.U32(0);
    const char make[] = "Maker";
    s.b.insert(s.b.end(), make, make + 6);
    /* The Exif directory: 2 entries, rationals after it. */
    uint32_t rat = data + 6 + 2 + 2 * 12 + 4;
    s.U16(2);
    s.Entry(0x829A, 5, 1, rat);
    s.Entry(0x8827, 3, 1, big ? 100u << 16 : 100u);
    s.U32(0);
    s.U32(1);
    s.U32(125);
    return s.b;
}

} // namespace

int
main(int argc, char **argv)
{
    long rounds = argc > 1 ? atol(argv[1]) : 100000;
    srand(argc > 2 ? atoi(argv[2]) : 1);
    const std::vector<unsigned char> seeds[2] = {MakeSeed(false),
	MakeSeed(true)};
    JpegExif exif;
    if (!JpegParseExif(seeds[0].data(), seeds[0].size(), &exif)
	    || exif.orientation != 6 || strcmp(exif.text[0], "Maker") != 0
	    || strcmp(exif.text[4], "1/125") != 0
	    || strcmp(exif.text[6], "100") != 0) {
	fprintf(stderr, "seed not parsed as expected\n");
	return 1;
    }
    long sum = 0;
    for (long n = 0; n < rounds; n++) {
	std::vector<unsigned char> d = seeds[n & 1];
	int edits = 1 + rand() % 8;
	for (int e = 0; e < edits; e++) {
	    size_t at = (size_t) rand() % d.size();
	    switch (rand() % 6) {
	    case 0: d[at] ^= (unsigned char) (1 << (rand() % 8)); break;
	    case 1: d[at] = 0; break;
	    case 2: d[at] = 0xFF; break;
	    case 3: d[at] = (unsigned char) rand(); break;
	    case 4: d.resize(at + 1); break;
	    case 5: d.resize(d.size() + (size_t) (rand() % 64),
		    (unsigned char) rand()); break;
	    }
	}
	/* An exactly sized copy, so that any read past it is caught. */
	unsigned char *copy = (unsigned char *) malloc(d.size());
	memcpy(copy, d.data(), d.size());
	JpegParseExif(copy, d.size(), &exif);
	sum += exif.orientation;
	free(copy);
    }
    printf("%ld inputs parsed (orientation sum %ld)\n", rounds, sum);
    return 0;
}
