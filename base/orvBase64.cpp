/*
 * orvBase64.cpp --
 *
 *	Base64 for the base package's streams: the reader over base64 text
 *	and the writer into a dynamic string (orvBaseInt.h).
 */

#include <string.h>

#include "orvBaseInt.h"
#include "orvDString.h"

namespace orvbase {

namespace {

/*
 * Base64 alphabet, and its inverse over all 256 byte values: 0..63 for the
 * alphabet, B64_SPACE for white space (skipped), B64_PAD for "=" and
 * B64_BAD for everything else.
 */

const char base64Alphabet[] =
	"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum { B64_SPACE = 64, B64_PAD = 65, B64_BAD = 66 };

struct Base64Table {
    unsigned char value[256];
    Base64Table() {
	for (int i = 0; i < 256; i++) {
	    value[i] = B64_BAD;
	}
	for (int i = 0; i < 64; i++) {
	    value[(unsigned char) base64Alphabet[i]] = (unsigned char) i;
	}
	value[(unsigned char) ' '] = value[(unsigned char) '\t'] = B64_SPACE;
	value[(unsigned char) '\n'] = value[(unsigned char) '\r'] = B64_SPACE;
	value[(unsigned char) '\v'] = value[(unsigned char) '\f'] = B64_SPACE;
	value[(unsigned char) '='] = B64_PAD;
    }
};

const Base64Table base64Table;

/*
 * GrowWriter --
 *	Makes room for at least extra more characters in a writer stream's
 *	dynamic string.  The string's length always equals its space, and
 *	data its storage.  Uses the attempt allocator so that a huge output
 *	fails instead of panicking.  Returns 1 on success, 0 when out of
 *	memory (the string is left as it was).
 */

int
GrowWriter(OrvBase_Stream *s, int extra)
{
    Tcl_DString *ds = s->buffer;
    int have = Tcl_DStringLength(ds);
    if (extra <= have - s->length) {
	return 1;
    }
    ds->length = s->length;
    if (!OrvDStringReserve(ds, (size_t) extra)) {
	ds->length = have;
	return 0;
    }
    ds->length = ds->spaceAvl - 1;
    ds->string[ds->length] = '\0';
    s->data = (unsigned char *) ds->string;
    return 1;
}

} // namespace

int
ReadBase64(OrvBase_Stream *s, unsigned char *dest, int count)
{
    int done = 0;
    int held = s->c >> 16;

    while (done < count && held > 0) {
	dest[done++] = (unsigned char) ((s->c >> (8 * (held - 1))) & 0xFF);
	held--;
	s->c = (held << 16) | (s->c & ((1 << (8 * held)) - 1));
    }
    if (done == count) {
	return done;
    }

    const unsigned char *p = s->data;
    const unsigned char *end = p + s->length;
    while (done < count) {
	unsigned int group = 0;
	int n = 0;
	int stop = 0;
	while (n < 4 && p < end) {
	    unsigned int v = base64Table.value[*p++];
	    if (v < 64) {
		group = (group << 6) | v;
		n++;
	    } else if (v != B64_SPACE) {
		stop = 1;
		break;
	    }
	}
	if (n < 4) {
	    stop = 1;
	    if (n < 2) {
		p = end;
		break;
	    }
	    group <<= 6 * (4 - n);
	}
	int bytes = n - 1;	/* 2 chars: 1 byte, 3: 2, 4: 3. */
	unsigned char out[3] = {
	    (unsigned char) (group >> 16), (unsigned char) (group >> 8),
	    (unsigned char) group
	};
	int i = 0;
	while (i < bytes && done < count) {
	    dest[done++] = out[i++];
	}
	if (i < bytes) {
	    int left = bytes - i;
	    int bits = 0;
	    for (int k = i; k < bytes; k++) {
		bits = (bits << 8) | out[k];
	    }
	    s->c = (left << 16) | bits;
	}
	if (stop) {
	    p = end;
	    break;
	}
    }
    s->length = (int) (end - p);
    s->data = (unsigned char *) p;
    return done;
}

int
WriteBase64(OrvBase_Stream *s, const unsigned char *src, int count)
{
    int done = 0;
    while (done < count) {
	/* Room for the groups that this chunk completes. */
	int chunk = count - done;
	if (chunk > 3 * 16384) {
	    chunk = 3 * 16384;
	}
	if (!GrowWriter(s, ((s->state + chunk) / 3) * 4)) {
	    return done;
	}
	char *out = (char *) s->data + s->length;
	const unsigned char *p = src + done;
	const unsigned char *end = p + chunk;
	unsigned int bits = (unsigned int) s->c;
	int held = s->state;
	while (p < end) {
	    bits = (bits << 8) | *p++;
	    if (++held == 3) {
		out[0] = base64Alphabet[(bits >> 18) & 0x3F];
		out[1] = base64Alphabet[(bits >> 12) & 0x3F];
		out[2] = base64Alphabet[(bits >> 6) & 0x3F];
		out[3] = base64Alphabet[bits & 0x3F];
		out += 4;
		bits = 0;
		held = 0;
	    }
	}
	s->c = (int) bits;
	s->state = held;
	s->length = (int) (out - (char *) s->data);
	done += chunk;
    }
    return done;
}

void
FinishBase64(OrvBase_Stream *s)
{
    if (s->state > 0 && GrowWriter(s, 4)) {
	char *out = (char *) s->data + s->length;
	unsigned int bits = (unsigned int) s->c << (8 * (3 - s->state));
	out[0] = base64Alphabet[(bits >> 18) & 0x3F];
	out[1] = base64Alphabet[(bits >> 12) & 0x3F];
	out[2] = (s->state == 2) ? base64Alphabet[(bits >> 6) & 0x3F] : '=';
	out[3] = '=';
	s->length += 4;
    }
    s->state = 0;
    s->c = 0;
    Tcl_DStringSetLength(s->buffer, s->length);
    s->data = (unsigned char *) Tcl_DStringValue(s->buffer);
}

} // namespace orvbase
