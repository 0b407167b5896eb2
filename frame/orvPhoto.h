/*
 * orvPhoto.h --
 *
 *	The skeleton that the six procedures of every photo format follow,
 *	written once: the reader laid over the channel or data that Tk hands
 *	in, region clipping and the hand-over of pixels, option lookup, and
 *	the writers' path to a file or a string.  A format supplies a traits
 *	struct and its workers; ORV_PHOTO_PROCS(Prefix, Traits) then defines
 *	PrefixFileMatch, PrefixStringMatch, PrefixFileRead, PrefixStringRead,
 *	PrefixFileWrite and PrefixStringWrite, and ORV_PHOTO_FORMAT(var,
 *	"name", Prefix) the Tk_PhotoImageFormat record naming them.  (A
 *	format without writers uses ORV_PHOTO_READ_PROCS and supplies its
 *	own two write procedures.)
 *
 *	Every format directory has the same shape: <fmt>.h (the read and
 *	write states and the workers), <fmt>Read.cpp, <fmt>Write.cpp, and
 *	<fmt>Entry.cpp, which holds the traits, the procedures, the format
 *	record and the plug-in's entry points.
 *
 *	The traits struct (named <Fmt>Traits):
 *
 *	  static constexpr const char *errorName = "GIF";
 *		the format word of error codes (orvError.h)
 *	  static const int family = ORV_FAMILY_BINARY or ORV_FAMILY_TEXT;
 *		binary: string data through OrvBase_InitReader, output as
 *		bytes to a file and as base64 into a string; text: string
 *		data taken as it is, output as text to both
 *	  static const int signature;	first byte of the data (binary)
 *	  static const int signature2;	optional: another first byte that
 *		the data may start with (binary)
 *	  static constexpr const char *inlineName = "...";
 *		optional: the source name of string reads ("InlineData"
 *		when absent)
 *
 *	  Reading:
 *	  typedef <Fmt>ReadState State;
 *		the state of one match or read call, zeroed when the call
 *		starts, with the reader as its member "in" (OrvPlainState
 *		when nothing else is needed)
 *	  static int Header(State *, Tcl_Obj *format, int *w, int *h,
 *		  Tcl_Interp *);
 *		reads the header from st->in: 1 with the image's declared
 *		size, or 0 (never a message)
 *	  static int Read(Tcl_Interp *, State *, const char *name,
 *		  Tcl_Obj *format, Tk_PhotoHandle, OrvRegion *);
 *		reads the image from st->in (from its start: the header
 *		again) into the region, cutting it with OrvClipRegion or
 *		OrvCutRegion against the declared size (which applies the
 *		pixel limit); TCL_OK, or TCL_ERROR with a message and error
 *		code (OrvFail)
 *
 *	  Writing:
 *	  typedef <Fmt>WriteState WriteState;
 *		optional: what the check hands to the writer (options, a
 *		colour table, library objects); lives for the whole write
 *	  static int CheckWrite(Tcl_Interp *, const char *fileName,
 *		  Tcl_Obj *format, Tk_PhotoImageBlock *, WriteState *);
 *		optional: parses the options and checks the size, colour
 *		count and whatever else can fail before any output exists;
 *		it runs before a file is opened, so a refused write never
 *		touches the target
 *	  static int Write(Tcl_Interp *, OrvWriter *out,
 *		  const char *fileName, WriteState *, Tk_PhotoImageBlock *);
 *		writes the image to out; fileName is null for a string
 *		(OrvOutputName gives the name to use in the text or
 *		messages then)
 *	  static void Written(WriteState *, const char *fileName);
 *		optional: runs once the output is complete (a file closed
 *		and in place)
 *	  static constexpr const char *writeBufferSize = "131072";
 *		optional: channel buffer size of file writes
 *
 *	  Header facts:
 *	  static int Info(Tcl_Interp *, State *, const char *name,
 *		  Tcl_Obj *dict);
 *		optional: reads what the header says from st->in (from its
 *		start) into the dictionary (width, height and the format's
 *		own keys; "format" is already there), decoding no pixels;
 *		TCL_OK, or TCL_ERROR with a message and error code, the
 *		kind UNRECOGNIZED when the data is not in the format at all.
 *		With it the plug-in gets the command orv::<format>::info
 *		(OrvPhotoInfo below).
 *
 *	The reader (orvRead.h): the skeleton lays st->in over Tk's channel
 *	(with the base library's read-ahead switched on beneath it) or over
 *	the data object, and the format reads with GetByte, GetBytes, Skip,
 *	or in its own loops on Data(), Available(), Consume() and Fill().
 *	Libraries read through it too (the PNG read callback, the JPEG
 *	source manager).
 *
 *	The writer path (orvWrite.h): after CheckWrite, a file write opens
 *	an OrvFileTarget (a temporary file beside the target, renamed over
 *	it only when everything was written and the file closed without
 *	error), and a string write a dynamic string; the worker writes to
 *	the OrvWriter over it without checking each write, and the skeleton
 *	checks the writer's sticky failure flag once.
 *
 *	Declared sizes: every image size that a header declares passes
 *	through the match procedures here (after Header) and through
 *	OrvCutRegion (which OrvClipRegion calls) in every reader, and there
 *	the pixel limit is applied (orvLimit.h): the match reports an image
 *	above it as 0 x 0, and the cut fails with the limit's message
 *	whatever region is asked.  A reader therefore cuts its region before
 *	it takes memory or time in proportion to the declared size, even
 *	when it could tell from the region alone that nothing is to be read.
 *
 *	Errors: each read and write procedure runs inside an OrvErrorScope
 *	of errorName, and on failure the skeleton completes the message and
 *	error code (OrvCompleteError).  Match procedures never leave either.
 */

#ifndef ORV_PHOTO_H
#define ORV_PHOTO_H

#include <type_traits>

#include "orvError.h"
#include "orvLimit.h"
#include "orvRead.h"
#include "orvUtil.h"
#include "orvWrite.h"

enum {
    ORV_FAMILY_BINARY = 1,	/* String data through OrvBase_InitReader,
				 * writers through OrvBase streams. */
    ORV_FAMILY_TEXT = 2		/* String data taken as it is, writers
				 * write text with Tcl directly. */
};

/* Bytes of the channel buffer of file reads. */
#define ORV_CHANNEL_BUFFER_SIZE 65536

/* Read state of formats that need nothing besides the reader. */
typedef struct OrvPlainState {
    OrvReader in;		/* The data. */
} OrvPlainState;

/* The region that Tk asks a reader to fill. */
typedef struct OrvRegion {
    int destX, destY;		/* Where the region goes in the photo. */
    int width, height;		/* Size of the region. */
    int srcX, srcY;		/* Where the region starts in the image. */
} OrvRegion;

/* Returned by OrvClipRegion when nothing of the region lies in the image. */
#define ORV_REGION_EMPTY (-1)

/*
 * OrvCutRegion --
 *	Applies the pixel limit to an image of the given (declared) size and
 *	cuts the region to it, without touching the photo (for readers that
 *	must check more before the photo grows).  Returns TCL_ERROR with the
 *	limit's message for an image above the limit, whatever the region;
 *	ORV_REGION_EMPTY when nothing of the region lies in the image; else
 *	TCL_OK with the region cut.  Cutting a region twice changes nothing
 *	more.
 */

inline int
OrvCutRegion(Tcl_Interp *interp, int imageWidth, int imageHeight,
	OrvRegion *r)
{
    if (OrvCheckLimit(interp, imageWidth, imageHeight) != TCL_OK) {
	return TCL_ERROR;
    }
    if ((long long) r->srcX + r->width > imageWidth) {
	r->width = imageWidth - r->srcX;
    }
    if ((long long) r->srcY + r->height > imageHeight) {
	r->height = imageHeight - r->srcY;
    }
    return r->srcX < imageWidth && r->srcY < imageHeight
	    && r->width > 0 && r->height > 0 ? TCL_OK : ORV_REGION_EMPTY;
}

/*
 * OrvClipRegion --
 *	Cuts the region as OrvCutRegion does and grows the photo to hold it.
 *	Returns ORV_REGION_EMPTY (the caller returns TCL_OK with the photo
 *	untouched) when the region lies outside the image, TCL_ERROR for an
 *	image above the pixel limit or when the photo cannot grow (or the
 *	region's end does not fit in an int), else TCL_OK with region cut.
 */

inline int
OrvClipRegion(Tcl_Interp *interp, Tk_PhotoHandle photo, int imageWidth,
	int imageHeight, OrvRegion *r)
{
    int status = OrvCutRegion(interp, imageWidth, imageHeight, r);
    if (status != TCL_OK) {
	return status;
    }
    if ((long long) r->destX + r->width > INT_MAX
	    || (long long) r->destY + r->height > INT_MAX) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "image region too large");
    }
    if (OrvBase_ExpandPhoto(interp, photo, r->destX + r->width,
	    r->destY + r->height) != TCL_OK) {
	OrvSetErrorKind(interp, ORV_ERR_NOMEM);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * OrvOptionWord --
 *	Looks an option word up in a null-terminated table of option names
 *	under the name "format option", so that unique abbreviations are
 *	accepted.  Returns TCL_OK with *indexPtr, or TCL_ERROR with Tcl's
 *	message for an unknown word (error code OPTION).
 */

inline int
OrvOptionWord(Tcl_Interp *interp, Tcl_Obj *word, const char *const *names,
	int *indexPtr)
{
    if (Tcl_GetIndexFromObjStruct(interp, word, names, sizeof(char *),
	    "format option", 0, indexPtr) != TCL_OK) {
	OrvSetErrorKind(interp, ORV_ERR_OPTION);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * OrvOptionValue --
 *	The value that follows the option word objv[i].  Returns it, or null
 *	with "No value for option" and the word when the list ends first.
 */

inline Tcl_Obj *
OrvOptionValue(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int i)
{
    if (i + 1 >= objc) {
	OrvFail(interp, ORV_ERR_OPTION, "No value for option \"",
		Tcl_GetString(objv[i]), "\"");
	return nullptr;
    }
    return objv[i + 1];
}

/*
 * OrvBooleanOption --
 *	Converts an option's value to a boolean.  Returns TCL_OK with the
 *	flag, or TCL_ERROR with Tcl's complaint followed by what, the value
 *	and "should be 1 or 0, on or off, true or false" (error code
 *	OPTION).
 */

inline int
OrvBooleanOption(Tcl_Interp *interp, const char *value, const char *what,
	int *flagPtr)
{
    if (Tcl_GetBoolean(interp, value, flagPtr) != TCL_OK) {
	return OrvFail(interp, ORV_ERR_OPTION, what, " \"", value,
		"\": should be 1 or 0, on or off, true or false");
    }
    return TCL_OK;
}

/*
 * OrvInitBlock --
 *	Fills a photo block over pixels with components in the order red,
 *	green, blue (and alpha when pixelSize is 4); pitch is
 *	pixelSize * width.
 */

inline void
OrvInitBlock(Tk_PhotoImageBlock *block, unsigned char *pixels, int width,
	int height, int pixelSize)
{
    block->pixelPtr = pixels;
    block->width = width;
    block->height = height;
    block->pitch = pixelSize * width;
    block->pixelSize = pixelSize;
    block->offset[0] = 0;
    block->offset[1] = 1;
    block->offset[2] = 2;
    block->offset[3] = pixelSize == 4 ? 3 : 0;
}

/*
 * OrvFindAlpha --
 *	Finds the alpha component of a block that Tk hands to a writer: the
 *	byte after the largest of the red, green and blue offsets, when that
 *	lies inside the pixel.  Returns its offset, or -1 for no alpha.
 */

inline int
OrvFindAlpha(const Tk_PhotoImageBlock *block)
{
    int a = block->offset[0];
    if (block->offset[1] > a) {
	a = block->offset[1];
    }
    if (block->offset[2] > a) {
	a = block->offset[2];
    }
    a++;
    return a < block->pixelSize ? a : -1;
}

/*
 * OrvBaseName --
 *	The name that text writers derive from a file name for the
 *	identifiers they write: the part after the last slash, backslash and
 *	colon, up to its first full stop.  Returns its start within name and
 *	stores its length (which may be 0).
 */

inline const char *
OrvBaseName(const char *name, int *lengthPtr)
{
    static const char separators[] = {'/', '\\', ':'};
    const char *base = name;
    for (char sep : separators) {
	const char *p = strrchr(base, sep);
	if (p != nullptr) {
	    base = p + 1;
	}
    }
    const char *dot = strchr(base, '.');
    *lengthPtr = dot ? (int) (dot - base) : (int) strlen(base);
    return base;
}


/*
 * OrvOutputName --
 *	The name a writer uses for its output: the file name, or
 *	"InlineData" when writing into a string (fileName null).
 */

inline const char *
OrvOutputName(const char *fileName)
{
    return fileName != nullptr ? fileName : ORV_INLINE_NAME;
}

/* --- The skeleton of the six procedures ------------------------------ */

/* What the traits may leave out: each Of<F> gives the traits' own or the
 * default. */

template <typename F, typename = void>
struct OrvInlineNameOf {
    static const char *Get() { return ORV_INLINE_NAME; }
};
template <typename F>
struct OrvInlineNameOf<F, std::void_t<decltype(F::inlineName)>> {
    static const char *Get() { return F::inlineName; }
};

template <typename F, typename = void>
struct OrvSignature2Of {
    static int Get() { return -1; }
};
template <typename F>
struct OrvSignature2Of<F, std::void_t<decltype(F::signature2)>> {
    static int Get() { return F::signature2; }
};

/* Write state of formats that need none. */
struct OrvNoWriteState {
    int unused;			/* (A struct needs a member.) */
};

template <typename F, typename = void>
struct OrvWriteStateOf {
    typedef OrvNoWriteState Type;
};
template <typename F>
struct OrvWriteStateOf<F, std::void_t<typename F::WriteState>> {
    typedef typename F::WriteState Type;
};

template <typename F, typename WS, typename = void>
struct OrvCheckWriteOf {
    static int Run(Tcl_Interp *, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *, WS *) {
	return TCL_OK;
    }
};
template <typename F, typename WS>
struct OrvCheckWriteOf<F, WS, std::void_t<decltype(&F::CheckWrite)>> {
    static int Run(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block, WS *ws) {
	return F::CheckWrite(interp, fileName, format, block, ws);
    }
};

template <typename F, typename WS, typename = void>
struct OrvWrittenOf {
    static void Run(WS *, const char *) {}
};
template <typename F, typename WS>
struct OrvWrittenOf<F, WS, std::void_t<decltype(&F::Written)>> {
    static void Run(WS *ws, const char *fileName) {
	F::Written(ws, fileName);
    }
};

template <typename F, typename = void>
struct OrvBufferSizeOf {
    static const char *Get() { return nullptr; }
};
template <typename F>
struct OrvBufferSizeOf<F, std::void_t<decltype(F::writeBufferSize)>> {
    static const char *Get() { return F::writeBufferSize; }
};

/* The match and read procedures. */
template <typename F>
struct OrvPhotoProcs {
    typedef typename F::State State;

    /* Lays the read state's reader over a channel. */
    static void SetChannel(State *st, Tcl_Channel chan) {
	st->in.stream = OrvBase_Stream();
	st->in.stream.data = (unsigned char *) chan;
	st->in.stream.state = ORV_STREAM_CHANNEL;
	st->in.Start();
    }

    /* Lays the read state's reader over string data; false when the data
     * does not start with the format's signature. */
    static bool SetString(State *st, Tcl_Obj *data) {
	OrvBase_Stream *s = &st->in.stream;
	*s = OrvBase_Stream();
	bool ok = true;
	if (F::family == ORV_FAMILY_BINARY) {
	    ok = OrvBase_InitReader(data, (signed char) F::signature, s) != 0;
	    if (!ok && OrvSignature2Of<F>::Get() >= 0) {
		*s = OrvBase_Stream();
		ok = OrvBase_InitReader(data,
			(signed char) OrvSignature2Of<F>::Get(), s) != 0;
	    }
	} else {
	    /* Text is taken as it stands; text handed in as a byte array
	     * is taken as those bytes, as a file's would be. */
	    static const Tcl_ObjType *byteArrayType =
		    Tcl_GetObjType("bytearray");
	    int length = 0;
	    if (data->typePtr == byteArrayType) {
		s->data = Tcl_GetByteArrayFromObj(data, &length);
	    } else {
		s->data = (unsigned char *) OrvBase_GetString(data, &length);
	    }
	    s->length = length;
	    s->state = ORV_STREAM_STRING;
	}
	st->in.Start();
	return ok;
    }

    /* Runs the header parser; an image above the pixel limit is
     * reported as 0 x 0, so that Tk takes no memory for it (the read
     * then fails with the limit's message). */
    static int Match(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp) {
	int matched = F::Header(st, format, widthPtr, heightPtr, interp);
	if (matched && OrvOverLimit(*widthPtr, *heightPtr)) {
	    *widthPtr = *heightPtr = 0;
	}
	return matched;
    }

    static int FileMatch(Tcl_Channel chan, const char *, Tcl_Obj *format,
	    int *widthPtr, int *heightPtr, Tcl_Interp *interp) {
	State st{};
	SetChannel(&st, chan);
	OrvReadAhead ra;
	return Match(&st, format, widthPtr, heightPtr, interp);
    }

    static int StringMatch(Tcl_Obj *data, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp) {
	State st{};
	if (!SetString(&st, data)) {
	    return 0;
	}
	return Match(&st, format, widthPtr, heightPtr, interp);
    }

    /* Runs the reader and completes the message of a failure. */
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	int result = F::Read(interp, st, name, format, photo, r);
	if (result != TCL_OK) {
	    OrvCompleteError(interp, "read", name);
	}
	return result;
    }

    static int FileRead(Tcl_Interp *interp, Tcl_Channel chan,
	    const char *fileName, Tcl_Obj *format, Tk_PhotoHandle photo,
	    int destX, int destY, int width, int height, int srcX, int srcY) {
	OrvErrorScope scope(F::errorName, fileName);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	State st{};
	OrvRegion r = {destX, destY, width, height, srcX, srcY};
	/* Tk's channel reads the file a few pages at a time; a read takes
	 * it in larger pieces (the channel is Tk's, closed after the
	 * read). */
	Tcl_SetChannelBufferSize(chan, ORV_CHANNEL_BUFFER_SIZE);
	SetChannel(&st, chan);
	OrvReadAhead ra;
	return Read(interp, &st, fileName, format, photo, &r);
    }

    static int StringRead(Tcl_Interp *interp, Tcl_Obj *data,
	    Tcl_Obj *format, Tk_PhotoHandle photo, int destX, int destY,
	    int width, int height, int srcX, int srcY) {
	const char *name = OrvInlineNameOf<F>::Get();
	OrvErrorScope scope(F::errorName, name);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	State st{};
	OrvRegion r = {destX, destY, width, height, srcX, srcY};
	if (!SetString(&st, data)) {
	    /* Tk asks only after the match accepted the data: it changed. */
	    return OrvFail(interp, ORV_ERR_HEADER, "couldn't read \"", name,
		    "\": the data is not ", F::errorName, " data");
	}
	return Read(interp, &st, name, format, photo, &r);
    }
};

/*
 * OrvInfoInt, OrvInfoText --
 *	Put one header fact into the dictionary of an info command: a
 *	number or a word.
 */

inline void
OrvInfoInt(Tcl_Obj *dict, const char *key, Tcl_WideInt value)
{
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1),
	    Tcl_NewWideIntObj(value));
}

inline void
OrvInfoText(Tcl_Obj *dict, const char *key, const char *value)
{
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1),
	    Tcl_NewStringObj(value, -1));
}

/*
 * OrvOpenForInfo --
 *	Opens a file for an info command: read-only, binary.  Returns the
 *	channel, or null with Tcl's message and a POSIX error code (a
 *	directory fails here with EISDIR rather than at its first read).
 */
Tcl_Channel OrvOpenForInfo(Tcl_Interp *interp, Tcl_Obj *path);

/*
 * The command orv::<format>::info -file NAME | -data DATA of a format
 * whose traits have Info: returns the dictionary of its header facts,
 * read without decoding the pixels.  Its client data is the format's
 * record (for the name).  -file is refused in a safe interpreter, which
 * may not open files; a failure leaves a message and an ORV error code
 * as the readers do.
 */
template <typename F>
struct OrvPhotoInfo {
    typedef typename F::State State;

    static int Command(ClientData clientData, Tcl_Interp *interp, int objc,
	    Tcl_Obj *const objv[]) {
	static const char *const sources[] = {"-data", "-file", nullptr};
	const Tk_PhotoImageFormat *format =
		(const Tk_PhotoImageFormat *) clientData;
	OrvErrorScope scope(F::errorName);
	int which;
	if (objc != 3) {
	    Tcl_WrongNumArgs(interp, 1, objv, "-file name | -data data");
	    OrvSetErrorKind(interp, ORV_ERR_USAGE);
	    return TCL_ERROR;
	}
	if (Tcl_GetIndexFromObj(interp, objv[1], sources, "option", 0,
		&which) != TCL_OK) {
	    OrvSetErrorKind(interp, ORV_ERR_USAGE);
	    return TCL_ERROR;
	}
	Tcl_Obj *dict = Tcl_NewDictObj();
	Tcl_IncrRefCount(dict);
	OrvInfoText(dict, "format", format->name);
	const char *name;
	int result;
	if (which == 1) {
	    name = Tcl_GetString(objv[2]);
	    result = FromFile(interp, objv[2], name, dict);
	} else {
	    name = OrvInlineNameOf<F>::Get();
	    result = FromData(interp, objv[2], name, dict);
	}
	if (result == TCL_OK) {
	    Tcl_SetObjResult(interp, dict);
	} else {
	    OrvCompleteError(interp, "read", name);
	}
	Tcl_DecrRefCount(dict);
	return result;
    }

    static int FromFile(Tcl_Interp *interp, Tcl_Obj *path, const char *name,
	    Tcl_Obj *dict) {
	if (Tcl_IsSafe(interp)) {
	    return OrvFail(interp, ORV_ERR_SAFE, "can't read image file \"",
		    name, "\" in a safe interpreter");
	}
	OrvChannel chan(OrvOpenForInfo(interp, path));
	if (chan.Get() == nullptr) {
	    return TCL_ERROR;
	}
	State st{};
	OrvPhotoProcs<F>::SetChannel(&st, chan.Get());
	OrvReadAhead ra;
	return F::Info(interp, &st, name, dict);
    }

    static int FromData(Tcl_Interp *interp, Tcl_Obj *data, const char *name,
	    Tcl_Obj *dict) {
	State st{};
	if (!OrvPhotoProcs<F>::SetString(&st, data)) {
	    return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		    "\" is not ", F::errorName, " data");
	}
	return F::Info(interp, &st, name, dict);
    }
};

/* The info command of a format, or null when its traits have no Info. */
template <typename F, typename = void>
struct OrvInfoProcOf {
    static constexpr Tcl_ObjCmdProc *proc = nullptr;
};
template <typename F>
struct OrvInfoProcOf<F, std::void_t<decltype(&F::Info)>> {
    static constexpr Tcl_ObjCmdProc *proc = &OrvPhotoInfo<F>::Command;
};

/* The write procedures. */
template <typename F>
struct OrvPhotoWriters {
    typedef typename OrvWriteStateOf<F>::Type WriteState;
    static const bool binary = F::family == ORV_FAMILY_BINARY;

    static int FileWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block) {
	OrvErrorScope scope(F::errorName);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	WriteState ws{};
	int result = OrvCheckWriteOf<F, WriteState>::Run(interp, fileName,
		format, block, &ws);
	if (result == TCL_OK) {
	    result = ToFile(interp, fileName, block, &ws);
	}
	if (result != TCL_OK) {
	    OrvCompleteError(interp, "write", fileName);
	}
	return result;
    }

    /* Writes to a file target, which is replaced only by a complete
     * file. */
    static int ToFile(Tcl_Interp *interp, const char *fileName,
	    Tk_PhotoImageBlock *block, WriteState *ws) {
	OrvFileTarget target;
	if (target.Open(interp, fileName, binary,
		OrvBufferSizeOf<F>::Get()) != TCL_OK) {
	    return TCL_ERROR;
	}
	OrvBase_Stream stream = OrvBase_Stream();
	stream.data = (unsigned char *) target.Channel();
	stream.state = ORV_STREAM_CHANNEL;
	OrvWriter out;
	out.InitStream(&stream);
	int result = F::Write(interp, &out, fileName, ws, block);
	if (result == TCL_OK && out.Failed()) {
	    result = out.Report(interp, fileName);
	}
	if (result == TCL_OK) {
	    result = target.Commit(interp, fileName);
	}
	if (result == TCL_OK) {
	    OrvWrittenOf<F, WriteState>::Run(ws, fileName);
	}
	return result;
    }

    static int StringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block) {
	OrvErrorScope scope(F::errorName);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	WriteState ws{};
	int result = OrvCheckWriteOf<F, WriteState>::Run(interp, nullptr,
		format, block, &ws);
	if (result == TCL_OK) {
	    result = ToString(interp, block, &ws);
	}
	if (result != TCL_OK) {
	    OrvCompleteError(interp, "write", ORV_INLINE_NAME);
	}
	return result;
    }

    /* Writes into a dynamic string that becomes the result. */
    static int ToString(Tcl_Interp *interp, Tk_PhotoImageBlock *block,
	    WriteState *ws) {
	OrvDString ds;
	OrvBase_Stream stream = OrvBase_Stream();
	OrvWriter out;
	if (binary) {
	    OrvBase_InitWriter(ds.Get(), &stream);
	    out.InitStream(&stream);
	} else {
	    out.InitText(ds.Get());
	}
	int result = F::Write(interp, &out, nullptr, ws, block);
	if (binary) {
	    OrvBase_PutByte(ORV_STREAM_DONE, &stream);
	    /* The last, padded group needs room too. */
	    if (result == TCL_OK && !out.Failed()
		    && (size_t) Tcl_DStringLength(ds.Get())
		    != 4 * ((out.Written() + 2) / 3)) {
		return OrvFail(interp, ORV_ERR_NOMEM,
			"not enough free memory for image data");
	    }
	}
	if (result == TCL_OK && out.Failed()) {
	    result = out.Report(interp, ORV_INLINE_NAME);
	}
	if (result == TCL_OK) {
	    OrvWrittenOf<F, WriteState>::Run(ws, nullptr);
	    ds.ToResult(interp);
	}
	return result;
    }
};

#define ORV_PHOTO_READ_PROCS(Prefix, F)					\
    static int Prefix##FileMatch(Tcl_Channel chan, const char *fileName, \
	    Tcl_Obj *format, int *widthPtr, int *heightPtr,		\
	    Tcl_Interp *interp) {					\
	return OrvPhotoProcs<F>::FileMatch(chan, fileName, format,	\
		widthPtr, heightPtr, interp);				\
    }									\
    static int Prefix##StringMatch(Tcl_Obj *data, Tcl_Obj *format,	\
	    int *widthPtr, int *heightPtr, Tcl_Interp *interp) {	\
	return OrvPhotoProcs<F>::StringMatch(data, format, widthPtr,	\
		heightPtr, interp);					\
    }									\
    static int Prefix##FileRead(Tcl_Interp *interp, Tcl_Channel chan,	\
	    const char *fileName, Tcl_Obj *format, Tk_PhotoHandle photo, \
	    int destX, int destY, int width, int height, int srcX,	\
	    int srcY) {							\
	return OrvPhotoProcs<F>::FileRead(interp, chan, fileName, format, \
		photo, destX, destY, width, height, srcX, srcY);	\
    }									\
    static int Prefix##StringRead(Tcl_Interp *interp, Tcl_Obj *data,	\
	    Tcl_Obj *format, Tk_PhotoHandle photo, int destX, int destY, \
	    int width, int height, int srcX, int srcY) {		\
	return OrvPhotoProcs<F>::StringRead(interp, data, format, photo, \
		destX, destY, width, height, srcX, srcY);		\
    }

#define ORV_PHOTO_WRITE_PROCS(Prefix, F)				\
    static int Prefix##FileWrite(Tcl_Interp *interp,			\
	    const char *fileName, Tcl_Obj *format,			\
	    Tk_PhotoImageBlock *block) {				\
	return OrvPhotoWriters<F>::FileWrite(interp, fileName, format,	\
		block);							\
    }									\
    static int Prefix##StringWrite(Tcl_Interp *interp, Tcl_Obj *format, \
	    Tk_PhotoImageBlock *block) {				\
	return OrvPhotoWriters<F>::StringWrite(interp, format, block);	\
    }

/* All six procedures of a format following the skeleton. */
#define ORV_PHOTO_PROCS(Prefix, F)					\
    ORV_PHOTO_READ_PROCS(Prefix, F)					\
    ORV_PHOTO_WRITE_PROCS(Prefix, F)

/* The static registration record naming the six procedures. */
#define ORV_PHOTO_FORMAT(var, name, Prefix)				\
    Tk_PhotoImageFormat var = {					\
	(char *) name,							\
	Prefix##FileMatch, Prefix##StringMatch,				\
	Prefix##FileRead, Prefix##StringRead,				\
	Prefix##FileWrite, Prefix##StringWrite,				\
	nullptr								\
    }

#endif /* ORV_PHOTO_H */
