/*
 * orvReadAhead.cpp --
 *
 *	The base package's read-ahead over channels, switched with slot 7 of
 *	the table.  The plug-ins read their channels in pieces of several
 *	kilobytes and never switch it on; it stays for callers outside them
 *	(orvBase.h).
 */

#include <string.h>

#include "orvBaseInt.h"

namespace orvbase {

namespace {

/*
 * The library-wide read-ahead.  While it is on, channel reads are served
 * from one buffer of up to READ_AHEAD_SIZE bytes taken from the channel
 * with a single Tcl_Read.  When it is switched off, or when another
 * channel is read, the bytes not yet delivered go back to the head of the
 * channel's input queue with Tcl_Ungets, so that the channel ends up
 * exactly where the delivered bytes end.  Kept per thread, since every
 * call runs on the thread of its interpreter.
 */

enum { READ_AHEAD_SIZE = 4096 };

struct ReadAhead {
    int on;			/* Nonzero while read-ahead is switched on. */
    Tcl_Channel channel;	/* Channel the buffered bytes came from, or
				 * null when the buffer is empty. */
    int pos;			/* Index of the next byte to deliver. */
    int end;			/* Number of valid bytes in buf. */
    unsigned char buf[READ_AHEAD_SIZE];	/* Bytes read ahead. */
};

/* This thread's read-ahead, in Tcl's thread data (zeroed at its first
 * use): the library keeps no thread-local storage of its own. */
Tcl_ThreadDataKey readAheadKey;

ReadAhead &
ThreadReadAhead()
{
    return *(ReadAhead *) Tcl_GetThreadData(&readAheadKey,
	    (int) sizeof(ReadAhead));
}

/*
 * ReleaseReadAhead --
 *	Gives the bytes read ahead but not delivered back to their channel,
 *	and empties the buffer.
 */

void
ReleaseReadAhead()
{
    ReadAhead &ra = ThreadReadAhead();
    if (ra.channel != nullptr && ra.end > ra.pos) {
	Tcl_Ungets(ra.channel, (const char *) ra.buf + ra.pos,
		ra.end - ra.pos, 0);
    }
    ra.channel = nullptr;
    ra.pos = ra.end = 0;
}

} // namespace

int
ReadChannel(Tcl_Channel chan, char *dest, int count)
{
    ReadAhead &ra = ThreadReadAhead();
    if (!ra.on) {
	int got = Tcl_Read(chan, dest, count);
	return got < 0 ? 0 : got;
    }
    if (ra.channel != chan) {
	ReleaseReadAhead();
	ra.channel = chan;
    }
    int done = 0;
    while (done < count) {
	if (ra.pos == ra.end) {
	    if (count - done >= READ_AHEAD_SIZE) {
		/* Large requests bypass the buffer. */
		int got = Tcl_Read(chan, dest + done, count - done);
		if (got > 0) {
		    done += got;
		}
		break;
	    }
	    int got = Tcl_Read(chan, (char *) ra.buf, READ_AHEAD_SIZE);
	    ra.pos = 0;
	    ra.end = got < 0 ? 0 : got;
	    if (ra.end == 0) {
		break;
	    }
	}
	int n = ra.end - ra.pos;
	if (n > count - done) {
	    n = count - done;
	}
	memcpy(dest + done, ra.buf + ra.pos, (size_t) n);
	ra.pos += n;
	done += n;
    }
    return done;
}

void
ReadBuffering(int onOff)
{
    if (!onOff) {
	ReleaseReadAhead();
    }
    ThreadReadAhead().on = onOff != 0;
}

} // namespace orvbase
