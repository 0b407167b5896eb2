/*
 * orvRead.h --
 *
 *	The reader that every format parses its data with: a small buffer
 *	over an OrvBase_Stream, with inline get-byte, get-bytes and skip.
 *	The skeleton lays it over the channel or data object that Tk hands
 *	in (the read state's member "in"), so a format only ever reads.
 *
 *	  int c = in->GetByte();		  0 .. 255, or -1 at the end
 *	  if (!in->GetBytes(buf, n)) ...	  all n bytes, or false
 *	  if (!in->Skip(n)) ...			  n bytes stepped over
 *
 *	Decoders with a loop of their own work on the bytes in the buffer
 *	directly: Data() and Available() give them, Consume(n) takes n of
 *	them, and Fill() brings the next bytes once Available() is 0
 *	(false at the end of the data).  Fill() may hand out fewer bytes
 *	than a decoder wants at a time; the buffer is followed by
 *	ORV_READ_PAD readable bytes only when it is the reader's own, so a
 *	decoder that loads several bytes at once checks Available() first.
 *
 *	Raw bytes (a file's, or a data object taken as bytes) are read in
 *	place, without a copy; a channel is read ORV_READ_SIZE bytes at a
 *	time (the first read of a call takes ORV_READ_FIRST, which is all
 *	that most match procedures need); base64 text is decoded by the
 *	base library into the buffer.  Bytes taken into the buffer but
 *	not consumed are dropped when the call ends: nothing reads a
 *	channel after a format's reader.
 */

#ifndef ORV_READ_H
#define ORV_READ_H

#include <stddef.h>
#include <string.h>

#include "orvBase.h"

enum {
    ORV_READ_SIZE = 16384,	/* Bytes taken from a stream at a time. */
    ORV_READ_FIRST = 4096,	/* ... by the first read of a call. */
    ORV_READ_PAD = 8		/* Zero bytes after the reader's own
				 * buffer. */
};

class OrvReader {
public:
    OrvBase_Stream stream;	/* The byte source, set up by the
				 * skeleton. */

    OrvReader() : stream(), pos(nullptr), end(nullptr),
	    fillSize(ORV_READ_FIRST) {}
    OrvReader(const OrvReader &) = delete;
    OrvReader &operator=(const OrvReader &) = delete;

    /* Starts reading the stream (after the skeleton set it up).  Raw
     * bytes are taken in place. */
    void Start() {
	pos = end = buf;
	fillSize = ORV_READ_FIRST;
	if (stream.state == ORV_STREAM_STRING && stream.length > 0) {
	    pos = stream.data;
	    end = pos + stream.length;
	    stream.data += stream.length;
	    stream.length = 0;
	}
    }

    /* The bytes at hand, and their number. */
    const unsigned char *Data() const { return pos; }
    size_t Available() const { return (size_t) (end - pos); }
    /* Takes n of the bytes at hand (n <= Available()). */
    void Consume(size_t n) { pos += n; }

    /* Brings the next bytes when none are at hand.  Returns false at
     * the end of the data (or when the stream fails). */
    bool Fill() {
	if (pos < end) {
	    return true;
	}
	int got = OrvBase_ReadBytes(&stream, (char *) buf, fillSize);
	fillSize = ORV_READ_SIZE;
	pos = buf;
	end = buf + (got > 0 ? got : 0);
	memset(buf + (end - buf), 0, ORV_READ_PAD);
	return got > 0;
    }

    /* The next byte, or -1 at the end of the data. */
    int GetByte() {
	if (pos == end && !Fill()) {
	    return -1;
	}
	return *pos++;
    }

    /* Reads count bytes into dest.  Returns true when all of them
     * arrived (dest holds what did arrive otherwise). */
    bool GetBytes(void *dest, size_t count) {
	if (count <= Available()) {
	    memcpy(dest, pos, count);
	    pos += count;
	    return true;
	}
	return GetBytesSlow((unsigned char *) dest, count);
    }

    /* Steps over count bytes.  Returns true when all of them were
     * there. */
    bool Skip(size_t count) {
	while (count > Available()) {
	    count -= Available();
	    pos = end;
	    if (!Fill()) {
		return false;
	    }
	}
	pos += count;
	return true;
    }

private:
    /* GetBytes beyond the bytes at hand: what is there, then large
     * remainders straight from the stream, small ones through the
     * buffer. */
    bool GetBytesSlow(unsigned char *dest, size_t count) {
	size_t n = Available();
	memcpy(dest, pos, n);
	pos = end;
	dest += n;
	count -= n;
	while (count >= ORV_READ_SIZE) {
	    int want = count > (size_t) (1 << 30) ? 1 << 30 : (int) count;
	    int got = OrvBase_ReadBytes(&stream, (char *) dest, want);
	    if (got <= 0) {
		return false;
	    }
	    dest += got;
	    count -= (size_t) got;
	}
	while (count > 0) {
	    if (!Fill()) {
		return false;
	    }
	    n = count < Available() ? count : Available();
	    memcpy(dest, pos, n);
	    pos += n;
	    dest += n;
	    count -= n;
	}
	return true;
    }

    const unsigned char *pos;	/* Next byte to deliver. */
    const unsigned char *end;	/* End of the bytes at hand. */
    int fillSize;		/* Bytes the next Fill() asks for. */
    unsigned char buf[ORV_READ_SIZE + ORV_READ_PAD];
				/* The reader's own buffer. */
};

#endif /* ORV_READ_H */
