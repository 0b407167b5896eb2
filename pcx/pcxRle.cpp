/*
 * pcxRle.cpp --
 *
 *	The run-length coder of PCX rows, for the writer; the decoder is in
 *	pcxRle.h.
 */

#include <stdint.h>
#include <string.h>

#include "pcx.h"

/*
 * PcxEncodeRow --
 *	(pcx.h)
 */

int
PcxEncodeRow(const unsigned char *row, int n, unsigned char *out)
{
    unsigned char *o = out;
    int i = 0;
    while (i < n) {
	unsigned char v = row[i];
	if (i + 1 == n || row[i + 1] != v) {
	    /*
	     * A single byte, coded without a branch on its value: both
	     * bytes of the marked form are stored, the position advances
	     * by one or two (o + 1 stays below out + 2 * n).
	     */
	    unsigned int high = v >= PCX_RUN_MARKER;
	    o[0] = high ? (unsigned char) (PCX_RUN_MARKER + 1) : v;
	    o[1] = v;
	    o += 1 + high;
	    i++;
	    continue;
	}
	int limit = n - i < PCX_MAX_RUN ? n : i + PCX_MAX_RUN;
	int k = i + 2;
	while (k < limit && row[k] == v) {
	    k++;
	}
	*o++ = (unsigned char) (PCX_RUN_MARKER + (k - i));
	*o++ = v;
	i = k;
    }
    return (int) (o - out);
}
