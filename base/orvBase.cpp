/*
 * orvBase.cpp --
 *
 *	The base package "orv::base": byte streams over channels, raw bytes
 *	and base64 text (base64 itself in orvBase64.cpp, the read-ahead in
 *	orvReadAhead.cpp), the photo helpers, a few small utilities, and the
 *	table of the operations, which the package hands to the plug-ins as
 *	the client data of its announcement; the pixel limit, the strict
 *	setting and their commands "orv::base::limit" and "orv::base::strict"
 *	are in orvLimitCmd.cpp.
 */

#include "orvBaseInt.h"

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "orvDString.h"
#include "orvExport.h"

namespace {

using namespace orvbase;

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
 *	byte array that "binary encode base64" makes).  Other text is read
 *	as base64 when its first decoded byte is the signature, else as raw
 *	bytes when every character is at most U+00FF.  Returns nonzero when
 *	the data starts with the signature byte; reading then starts at that
 *	byte.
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
    Strict,			/* 13 */
    {},				/* 14..31 */
    ListElements,		/* 32 */
    GetString,			/* 33 */
    {},				/* 34..49 */
    IsLittleEndian,		/* 50 */
};

static_assert(offsetof(OrvBaseStubs, readBytes) == 8 * sizeof(void *),
	"slot 8");
static_assert(offsetof(OrvBaseStubs, pixelLimit) == 12 * sizeof(void *),
	"slot 12");
static_assert(offsetof(OrvBaseStubs, strict) == 13 * sizeof(void *),
	"slot 13");
static_assert(offsetof(OrvBaseStubs, listElements) == 32 * sizeof(void *),
	"slot 32");
static_assert(offsetof(OrvBaseStubs, isLittleEndian) == 50 * sizeof(void *),
	"slot 50");

/*
 * BaseInit --
 *	The load of the package into an interpreter: binds Tcl and Tk, takes
 *	the limit from the environment at the first load, creates the limit
 *	and strict commands (read-only when safe) and provides the package
 *	with its table.  Returns TCL_OK or TCL_ERROR.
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
    Tcl_CreateObjCommand(interp, "orv::base::strict", StrictCmd,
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
