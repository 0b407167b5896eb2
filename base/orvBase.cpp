/*
 * orvBase.cpp --
 *
 *	The base package "orv::base": byte streams over channels, raw bytes
 *	and base64 text, the base64 writer into dynamic strings, the photo
 *	helpers, the pixel limit with its command "orv::base::limit", and a
 *	few small utilities.  The package hands its table of operations to
 *	the plug-ins as the client data of its announcement.
 */

#define ORV_BASE_IMPLEMENTATION
#include "orvBase.h"

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "orvDString.h"
#include "orvExport.h"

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

/*
 * ReadChannel --
 *	Reads up to count bytes from a channel, through the read-ahead
 *	buffer while it is on.  Returns the number of bytes delivered, which
 *	is short only at the end of the data or on an error.
 */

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

/*
 * ReadBase64 --
 *	Decodes up to count bytes of base64 text.  The stream's data and
 *	length walk the text; c holds decoded bytes not yet delivered (low
 *	16 bits) and their number (bits 16 and up).  Padding or a character
 *	outside the alphabet ends the data; a final group cut short yields
 *	the whole bytes it holds.  Returns the number of bytes delivered.
 */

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

/*
 * WriteBase64 --
 *	Encodes count bytes into a writer stream.  state holds the number of
 *	bytes (0..2) carried in c from an earlier call.  Returns count, or
 *	the bytes taken before the string could not grow.
 */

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

/*
 * FinishBase64 --
 *	Writes the last, padded group of a writer stream and leaves the
 *	dynamic string exactly the length of the output.
 */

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

/*
 * True for a writer stream into a dynamic string.  Channel streams are
 * told apart by their state alone: their callers set nothing but data and
 * state.
 */
inline bool
IsStringWriter(const OrvBase_Stream *s)
{
    return s->state >= 0 && s->state < 3 && s->buffer != nullptr;
}

/*
 * StringIsBytes --
 *	Tells whether a UTF-8 string holds only characters up to U+00FF, so
 *	that it can stand for raw bytes.
 */

bool
StringIsBytes(const unsigned char *p, int length)
{
    const unsigned char *end = p + length;
    while (p < end) {
	unsigned char b = *p;
	if (b < 0x80) {
	    p++;
	} else if ((b == 0xC0 || b == 0xC2 || b == 0xC3) && p + 1 < end
		&& (p[1] & 0xC0) == 0x80) {
	    p += 2;
	} else {
	    return false;
	}
    }
    return true;
}

/* --- The pixel limit --------------------------------------------------- */

/*
 * The limit of the process (0: none).  Every interpreter of every thread
 * reads it at each match and read; a script's change applies from the
 * next call on.
 */
std::atomic<Tcl_WideInt> pixelLimit{ORV_DEFAULT_PIXEL_LIMIT};

/* Set once ORV_MAX_PIXELS has been taken (at the first successful load
 * in the process); guarded by limitMutex. */
bool pixelLimitFromEnvironment = false;
TCL_DECLARE_MUTEX(limitMutex)

/*
 * ParseLimit --
 *	Reads a pixel limit: a whole number, 0 or more.  Returns TCL_OK with
 *	*limitPtr, or TCL_ERROR with "bad pixel limit ..." in the result
 *	(when interp is not null).
 */

int
ParseLimit(Tcl_Interp *interp, Tcl_Obj *value, Tcl_WideInt *limitPtr)
{
    Tcl_WideInt limit;
    if (Tcl_GetWideIntFromObj(nullptr, value, &limit) != TCL_OK
	    || limit < 0) {
	if (interp != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad pixel limit \"%s\": "
		    "must be a whole number of pixels, 0 for no limit",
		    Tcl_GetString(value)));
	    Tcl_SetErrorCode(interp, "ORV", "BASE", "OPTION",
		    (char *) nullptr);
	}
	return TCL_ERROR;
    }
    *limitPtr = limit;
    return TCL_OK;
}

/*
 * TakeLimitFromEnvironment --
 *	At the first load in the process: sets the limit from ORV_MAX_PIXELS
 *	when it is set and not empty.  Later loads leave the limit as scripts
 *	have set it.  Returns TCL_OK, or TCL_ERROR with a message naming the
 *	variable when its value is no limit.
 */

int
TakeLimitFromEnvironment(Tcl_Interp *interp)
{
    int result = TCL_OK;
    Tcl_MutexLock(&limitMutex);
    if (!pixelLimitFromEnvironment) {
	const char *text = getenv(ORV_PIXEL_LIMIT_VARIABLE);
	if (text != nullptr && text[0] != '\0') {
	    Tcl_Obj *value = Tcl_NewStringObj(text, -1);
	    Tcl_IncrRefCount(value);
	    Tcl_WideInt limit;
	    if (ParseLimit(interp, value, &limit) == TCL_OK) {
		pixelLimit = limit;
	    } else {
		Tcl_AppendResult(interp, " (environment variable ",
			ORV_PIXEL_LIMIT_VARIABLE, ")", (char *) nullptr);
		result = TCL_ERROR;
	    }
	    Tcl_DecrRefCount(value);
	}
	pixelLimitFromEnvironment = result == TCL_OK;
    }
    Tcl_MutexUnlock(&limitMutex);
    return result;
}

/*
 * LimitCmd --
 *	"orv::base::limit pixels ?N?": answers the pixel limit, after setting
 *	it to N when given (0: no limit).  A safe interpreter may read the
 *	limit but not change it, since it holds for the whole process.
 *	clientData is non-null in a safe interpreter.
 */

int
LimitCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const kinds[] = {"pixels", nullptr};
    int kind;
    if (objc < 2 || objc > 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "pixels ?N?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], kinds, "limit", 0, &kind)
	    != TCL_OK) {
	Tcl_SetErrorCode(interp, "ORV", "BASE", "OPTION", (char *) nullptr);
	return TCL_ERROR;
    }
    if (objc == 3) {
	Tcl_WideInt limit;
	if (ParseLimit(interp, objv[2], &limit) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (clientData != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj("can't change the "
		    "pixel limit in a safe interpreter", -1));
	    Tcl_SetErrorCode(interp, "ORV", "BASE", "SAFE", (char *) nullptr);
	    return TCL_ERROR;
	}
	pixelLimit = limit;
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(pixelLimit));
    return TCL_OK;
}

/* --- The operations ---------------------------------------------------- */

Tcl_Channel
OpenChannel(Tcl_Interp *interp, const char *fileName, int permissions)
{
    Tcl_Channel chan = Tcl_OpenFileChannel(interp, fileName,
	    permissions ? "w" : "r", permissions);
    if (chan == nullptr) {
	return nullptr;
    }
    if (Tcl_SetChannelOption(interp, chan, "-translation", "binary")
	    != TCL_OK) {
	Tcl_Close(nullptr, chan);
	return nullptr;
    }
    return chan;
}

/*
 * InitReader --
 *	Lays a reader stream over a data object.  A byte array (also one
 *	that has a string form as well) is read as raw bytes when it starts
 *	with the signature, else as base64 text (scripts often hand in the
 *	byte array that "binary encode base64" makes).  Other text is read as base64 when its first decoded byte is
 *	the signature, else as raw bytes when every character is at most
 *	U+00FF.  Returns nonzero when the data starts with the signature
 *	byte; reading then starts at that byte.
 */

int
InitReader(Tcl_Obj *data, int signature, OrvBase_Stream *s)
{
    static const Tcl_ObjType *byteArrayType = Tcl_GetObjType("bytearray");
    const unsigned char sig = (unsigned char) signature;
    int length;

    s->buffer = nullptr;
    s->c = 0;
    if (data->typePtr == byteArrayType) {
	s->data = Tcl_GetByteArrayFromObj(data, &length);
	s->length = length;
	s->state = ORV_STREAM_STRING;
	if (length > 0 && s->data[0] == sig) {
	    return 1;
	}
	s->state = ORV_STREAM_BASE64;
	OrvBase_Stream probe = *s;
	unsigned char first;
	return ReadBase64(&probe, &first, 1) == 1 && first == sig;
    }

    const char *text = Tcl_GetStringFromObj(data, &length);
    s->data = (unsigned char *) text;
    s->length = length;
    s->state = ORV_STREAM_BASE64;
    OrvBase_Stream probe = *s;
    unsigned char first;
    if (ReadBase64(&probe, &first, 1) == 1 && first == sig) {
	return 1;
    }

    if (!StringIsBytes((const unsigned char *) text, length)) {
	s->length = 0;
	return 0;
    }
    s->data = Tcl_GetByteArrayFromObj(data, &length);
    s->length = length;
    s->state = ORV_STREAM_STRING;
    return length > 0 && s->data[0] == sig;
}

void
InitWriter(Tcl_DString *buffer, OrvBase_Stream *s)
{
    Tcl_DStringSetLength(buffer, buffer->spaceAvl - 1);
    s->buffer = buffer;
    s->data = (unsigned char *) Tcl_DStringValue(buffer);
    s->c = 0;
    s->state = 0;
    s->length = 0;
}

int
WriteBytes(OrvBase_Stream *s, const char *src, int count)
{
    if (count <= 0) {
	return 0;
    }
    if (s->state == ORV_STREAM_CHANNEL) {
	int n = Tcl_Write((Tcl_Channel) s->data, src, count);
	return n < 0 ? 0 : n;
    }
    if (IsStringWriter(s)) {
	return WriteBase64(s, (const unsigned char *) src, count);
    }
    return 0;
}

int
PutByte(int c, OrvBase_Stream *s)
{
    if (c == ORV_STREAM_DONE) {
	if (IsStringWriter(s)) {
	    FinishBase64(s);
	}
	return 0;
    }
    char byte = (char) c;
    return WriteBytes(s, &byte, 1) == 1 ? (c & 0xFF) : -1;
}

void
ReadBuffering(int onOff)
{
    if (!onOff) {
	ReleaseReadAhead();
    }
    ThreadReadAhead().on = onOff != 0;
}

int
ReadBytes(OrvBase_Stream *s, char *dest, int count)
{
    if (count <= 0) {
	return 0;
    }
    switch (s->state) {
    case ORV_STREAM_CHANNEL:
	return ReadChannel((Tcl_Channel) s->data, dest, count);
    case ORV_STREAM_STRING: {
	int n = s->length < count ? s->length : count;
	if (n <= 0) {
	    return 0;
	}
	memcpy(dest, s->data, (size_t) n);
	s->data += n;
	s->length -= n;
	return n;
    }
    case ORV_STREAM_BASE64:
	return ReadBase64(s, (unsigned char *) dest, count);
    default:
	return 0;
    }
}

int
PutPhotoBlock(Tcl_Interp *interp, Tk_PhotoHandle photo,
	Tk_PhotoImageBlock *block, int x, int y, int width, int height,
	int rule)
{
    return Tk_PhotoPutBlock(interp, photo, block, x, y, width, height, rule);
}

int
ExpandPhoto(Tcl_Interp *interp, Tk_PhotoHandle photo, int width, int height)
{
    return Tk_PhotoExpand(interp, photo, width, height);
}

int
ListElements(Tcl_Interp *interp, Tcl_Obj *obj, int *countPtr,
	Tcl_Obj ***elementsPtr)
{
    if (obj == nullptr) {
	*countPtr = 0;
	*elementsPtr = nullptr;
	return TCL_OK;
    }
    return Tcl_ListObjGetElements(interp, obj, countPtr, elementsPtr);
}

char *
GetString(Tcl_Obj *obj, int *lengthPtr)
{
    return Tcl_GetStringFromObj(obj, lengthPtr);
}

Tcl_WideInt
PixelLimit()
{
    return pixelLimit;
}

int
IsLittleEndian()
{
    const unsigned int one = 1;
    return *(const unsigned char *) &one == 1;
}

const OrvBaseStubs orvBaseStubs = {
    OpenChannel,		/* 0 */
    InitReader,			/* 1 */
    InitWriter,			/* 2 */
    nullptr, nullptr,		/* 3, 4 */
    PutByte,			/* 5 */
    nullptr,			/* 6 */
    ReadBuffering,		/* 7 */
    ReadBytes,			/* 8 */
    WriteBytes,			/* 9 */
    PutPhotoBlock,		/* 10 */
    ExpandPhoto,		/* 11 */
    PixelLimit,			/* 12 */
    {},				/* 13..31 */
    ListElements,		/* 32 */
    GetString,			/* 33 */
    {},				/* 34..49 */
    IsLittleEndian,		/* 50 */
};

static_assert(offsetof(OrvBaseStubs, readBytes) == 8 * sizeof(void *),
	"slot 8");
static_assert(offsetof(OrvBaseStubs, pixelLimit) == 12 * sizeof(void *),
	"slot 12");
static_assert(offsetof(OrvBaseStubs, listElements) == 32 * sizeof(void *),
	"slot 32");
static_assert(offsetof(OrvBaseStubs, isLittleEndian) == 50 * sizeof(void *),
	"slot 50");

/*
 * BaseInit --
 *	The load of the package into an interpreter: binds Tcl and Tk, takes
 *	the limit from the environment at the first load, creates the limit
 *	command (read-only when safe) and provides the package with its
 *	table.  Returns TCL_OK or TCL_ERROR.
 */

int
BaseInit(Tcl_Interp *interp, bool safe)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tk_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (TakeLimitFromEnvironment(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    static int safeMark;	/* Client data of the safe command. */
    Tcl_CreateObjCommand(interp, "orv::base::limit", LimitCmd,
	    safe ? &safeMark : nullptr, nullptr);
    return Tcl_PkgProvideEx(interp, ORV_BASE_PACKAGE, ORV_BASE_VERSION,
	    (void *) &orvBaseStubs) == TCL_OK ? TCL_OK : TCL_ERROR;
}

} // namespace

extern "C" ORV_EXPORT int
Tkorvbase_Init(Tcl_Interp *interp)
{
    return BaseInit(interp, false);
}

extern "C" ORV_EXPORT int
Tkorvbase_SafeInit(Tcl_Interp *interp)
{
    return BaseInit(interp, true);
}
