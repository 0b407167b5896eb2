/*
 * pcxRle.h --
 *
 *	The decoder of PCX image data, plain or run-length coded, for the
 *	reader (pcxRead.cpp, the only file that includes it), compiled with
 *	the reader's row loops as the reader's own functions.  The coder of
 *	the writer is in pcxRle.cpp.
 */

#ifndef ORV_PCX_RLE_H
#define ORV_PCX_RLE_H

#include <stdint.h>
#include <string.h>

#include "pcx.h"

/* In the reader alone, as its own functions. */
namespace {

/*
 * PcxMore --
 *	Makes sure that the input position *p, which runs over the reader's
 *	bytes at hand up to *end, has a byte: takes the next bytes when it
 *	has reached the end of those and moves both pointers to them (to
 *	the empty input at the end of the data).  Returns false at the end
 *	of the data.
 */

inline bool
PcxMore(OrvReader *in, const unsigned char **p, const unsigned char **end)
{
    if (*p < *end) {
	return true;
    }
    in->Consume(in->Available());
    bool more = in->Fill();
    *p = in->Data();
    *end = *p + in->Available();
    return more;
}

/*
 * PcxDecodeRuns --
 *	The run-length coded case of PcxReadLine.  The run state lives in
 *	locals while the line is decoded (stores to the destination could
 *	alias it otherwise) and goes back to *run at the end.
 */

bool
PcxDecodeRuns(OrvReader *in, unsigned char *dest, int keep, int count,
	PcxRunState *run)
{
    const unsigned char *p = in->Data();
    const unsigned char *end = p + in->Available();
    unsigned int runCount = run->count;
    unsigned char runValue = run->value;
    unsigned char *o = dest;
    const int limit = keep < count ? keep : count;
    int i = 0;
    bool complete = true;

    while (i < count) {
	if (runCount > 0) {
	    int n = (int) runCount < count - i ? (int) runCount : count - i;
	    int m = limit - i < n ? limit - i : n;
	    if (m > 0) {
		memset(o, runValue, (size_t) m);
		o += m;
	    }
	    runCount -= (unsigned int) n;
	    i += n;
	    continue;
	}
	/*
	 * Away from the ends of the line and of the input, eight bytes are
	 * looked at together: the single bytes before the first marker
	 * among them are copied at once, and the run that marker starts is
	 * stored 16 bytes at a time.  Bytes stored past what a step gives
	 * are written over by the steps that follow, which stay inside the
	 * line (a step gives at most 7 + 63 bytes and stores at most 23).
	 */
	while (limit - i >= 72 && end - p >= 10) {
	    uint64_t x;
	    memcpy(&x, p, 8);
	    /* Bit 7 of each byte whose bits 7 and 6 are set: a marker. */
	    uint64_t marks = x & (x << 1) & 0x8080808080808080ull;
	    memcpy(o, p, 8);
	    if (marks == 0) {
		p += 8;
		o += 8;
		i += 8;
		continue;
	    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	    int k = __builtin_clzll(marks) >> 3;
#else
	    int k = __builtin_ctzll(marks) >> 3;
#endif
	    p += k;
	    o += k;
	    int n = p[0] - PCX_RUN_MARKER;
	    uint64_t fill = p[1] * 0x0101010101010101ull;
	    p += 2;
	    memcpy(o, &fill, 8);
	    memcpy(o + 8, &fill, 8);
	    if (n > 16) {
		memset(o + 16, p[-1], (size_t) (n - 16));
	    }
	    o += n;
	    i += k + n;
	}
	/* Literal bytes, as many as come in a row. */
	while (i < limit && p < end && *p < PCX_RUN_MARKER) {
	    *o++ = *p++;
	    i++;
	}
	if (i == count) {
	    break;
	}
	if (!PcxMore(in, &p, &end)) {
	    complete = false;
	    break;
	}
	unsigned int b = *p++;
	if (b < PCX_RUN_MARKER) {
	    /* A literal the loop above did not take: one beyond keep, or
	     * the first of a new block of input. */
	    if (i < limit) {
		*o++ = (unsigned char) b;
	    }
	    i++;
	    continue;
	}
	if (!PcxMore(in, &p, &end)) {
	    complete = false;
	    break;
	}
	/*
	 * A run: give what fits in this line at once and keep the rest.  A
	 * marker of count 0 (0xC0) gives no bytes: its value is skipped.
	 */
	unsigned char v = *p++;
	int n = (int) (b - PCX_RUN_MARKER);
	if (n > count - i) {
	    runCount = (unsigned int) (n - (count - i));
	    runValue = v;
	    n = count - i;
	}
	int m = limit - i < n ? limit - i : n;
	if (m == 1) {
	    *o++ = v;
	} else if (m > 0) {
	    memset(o, v, (size_t) m);
	    o += m;
	}
	i += n;
    }
    in->Consume((size_t) (p - in->Data()));
    run->count = (uint8_t) runCount;
    run->value = runValue;
    return complete;
}

/*
 * PcxReadLine --
 *	Decodes the next count bytes of image data, plain or run-length
 *	coded: one plane line, or the plane lines of a scanline, which are
 *	one sequence.  The first keep bytes go to dest; the bytes from keep
 *	on are decoded and dropped.  A run that reaches past the end stays
 *	in *run for the next call.  Returns true when all count bytes were
 *	decoded, false when the data ended first.
 */

bool
PcxReadLine(OrvReader *in, unsigned char *dest, int keep, int count,
	bool encoded, PcxRunState *run)
{
    if (encoded) {
	return PcxDecodeRuns(in, dest, keep, count, run);
    }
    int i = 0;
    while (i < count) {
	if (!in->Fill()) {
	    return false;
	}
	int n = in->Available() < (size_t) (count - i)
		? (int) in->Available() : count - i;
	int m = keep - i < n ? keep - i : n;
	if (m > 0) {
	    memcpy(dest + i, in->Data(), (size_t) m);
	}
	in->Consume((size_t) n);
	i += n;
    }
    return true;
}

} // namespace

#endif /* ORV_PCX_RLE_H */
