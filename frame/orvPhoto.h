/*
 * orvPhoto.h --
 *
 *	The skeleton that the six procedures of every photo format follow,
 *	written once: the reader laid over the channel or data that Tk hands
 *	in, region clipping and the hand-over of pixels, and the writers'
 *	path to a file or a string.  A format describes itself in a traits
 *	struct; the skeleton makes its Tk_PhotoImageFormat record from it.
 *
 *	A new format "fmt" (traits FmtTraits) is its directory and one line
 *	in CMake:
 *
 *	  fmt/fmt.h	    the read and write states and the traits struct
 *			    (below); the PNG plug-in's is pngPlugin.h, since
 *			    png.h is libpng's
 *	  fmt/fmtRead.cpp   FmtTraits::Header and FmtTraits::Read
 *	  fmt/fmtWrite.cpp  FmtTraits::CheckWrite and FmtTraits::Write
 *	  fmt/fmtInfo.cpp   FmtTraits::Info, the header facts
 *	  fmt/fmtEntry.cpp  the registration (orvFrame.h), one line:
 *			      ORV_PLUGIN(fmt, nullptr, nullptr,
 *				      ORV_FORMAT(FmtTraits))
 *			    for the package orv::fmt, its entry points and
 *			    the command orv::fmt::info
 *	  fmt/CMakeLists.txt  orv_add_plugin(NAME fmt SOURCES ...)
 *	  CMakeLists.txt    the directory's name in the list of plug-ins
 *
 *	Format options are read with the one parser of orvOption.h from a
 *	static table of the format's options.
 *
 *	The frame's headers: orvFrame.h (entry sequence, registration),
 *	orvPhoto.h (this: the traits and the skeleton), orvRegion.h (the
 *	region and its cut, photo blocks), orvHandOver.h (rows to the
 *	photo), orvRead.h (the reader), orvWhole.h (the whole data in
 *	memory, for libraries that want it so), orvOrient.h (turned
 *	images), orvWrite.h (the writer, the file target), orvOption.h
 *	(options), orvInfo.h (info commands),
 *	orvNames.h (output names), orvLimit.h (pixel limit, strict reads),
 *	orvError.h (messages and error codes), orvUtil.h and orvDString.h
 *	(owners), orvBase.h (the base package's table).
 *
 *	The traits, a struct derived from OrvPhotoTraits:
 *
 *	  struct FmtTraits : OrvPhotoTraits {
 *	      static constexpr const char *formatName = "fmt";
 *	      static constexpr const char *errorName = "FMT";
 *	      static const int encoding = ORV_DATA_BYTES;
 *	      static const int signature = 0x42;
 *	      typedef FmtReadState State;
 *	      typedef FmtWriteState WriteState;
 *	      ORV_PHOTO_READER;		  Header and Read
 *	      ORV_PHOTO_INFO;		  Info (and orv::fmt::info)
 *	      ORV_PHOTO_CHECK_WRITE;	  CheckWrite
 *	      ORV_PHOTO_WRITER;		  Write
 *	  };
 *
 *	The skeleton uses every member unconditionally: what OrvPhotoTraits
 *	does not supply must be there, and the macros declare the procedures
 *	with the signatures the skeleton calls, so a member left out or
 *	misspelt, or a definition under another signature, fails to compile.
 *
 *	What a format must supply:
 *
 *	  formatName	    the name registered with Tk (and of its info
 *			    command)
 *	  errorName	    the format word of error codes (orvError.h)
 *	  encoding	    how string data is encoded: ORV_DATA_BYTES (bytes
 *			    or base64 starting with signature, the first
 *			    byte of the data) or ORV_DATA_TEXT (taken as it
 *			    stands; signature unused).  A format whose data
 *			    starts with no fixed byte has ORV_DATA_BYTES and
 *			    the signature ORV_NO_SIGNATURE: its string data
 *			    is taken as raw bytes when the header reads from
 *			    them, else as base64 text
 *	  State		    the state of one match or read call, zeroed when
 *			    the call starts, with the reader as its member
 *			    "in" (OrvPlainState when nothing else is needed)
 *	  Header(State *, Tcl_Obj *format, int *w, int *h, Tcl_Interp *)
 *			    reads the header from st->in: 1 with the image's
 *			    declared size, or 0 (never a message)
 *	  Read(Tcl_Interp *, State *, const char *name, Tcl_Obj *format,
 *		  Tk_PhotoHandle, OrvRegion *)
 *			    reads the image from st->in (from its start: the
 *			    header again) into the region, cutting it with
 *			    OrvCutRegionAndGrow or OrvCutRegion against the
 *			    declared size (which applies the pixel limit);
 *			    TCL_OK, or TCL_ERROR with a message and error
 *			    code (OrvFail)
 *	  Write(Tcl_Interp *, OrvWriter *out, const char *fileName,
 *		  WriteState *, Tk_PhotoImageBlock *)
 *			    writes the image to out; fileName is null for a
 *			    string (OrvOutputName gives the name to use in
 *			    the text or messages then)
 *
 *	What OrvPhotoTraits supplies and a format may restate:
 *
 *	  inlineName	    the source name of string reads ("InlineData")
 *	  signature2	    another first byte that bytes may start with (-1:
 *			    none; TIFF's "II" and "MM")
 *	  WriteState	    what the check hands to the writer (options, a
 *			    colour table, library objects), living for the
 *			    whole write; OrvNoWriteState
 *	  CheckWrite(Tcl_Interp *, const char *fileName, Tcl_Obj *format,
 *		  Tk_PhotoImageBlock *, WriteState *)
 *			    parses the options and checks the size, colour
 *			    count and whatever else can fail before any
 *			    output exists; it runs before a file is opened,
 *			    so a refused write never touches the target.  The
 *			    default accepts everything; it takes the default
 *			    WriteState only, so a format with a state of its
 *			    own must have its own check.
 *	  Written(WriteState *, const char *fileName)
 *			    runs once the output is complete (a file closed
 *			    and in place); nothing by default
 *	  writeBufferSize   channel buffer size of file writes (text), or
 *			    null for Tcl's
 *	  Info(Tcl_Interp *, State *, const char *name, Tcl_Obj *dict)
 *			    (with ORV_PHOTO_INFO, which sets hasInfo) reads
 *			    what the header says from st->in (from its
 *			    start) into the dictionary (width, height and
 *			    the format's own keys; "format" is already
 *			    there), decoding no pixels; TCL_OK, or TCL_ERROR
 *			    with a message and error code, the kind
 *			    UNRECOGNIZED when the data is not in the format
 *	  matchEncoding	    the encoding of string data for the match and
 *			    the info command when it differs from that of
 *			    reads (ORV_DATA_SAME: it does not)
 *
 *	Two records of one plug-in may read alike: ORV_FORMAT(Traits,
 *	ReadTraits) takes the read procedures from ReadTraits (which needs
 *	errorName, encoding, signature, State and Read).
 *
 *	The reader (orvRead.h): the skeleton lays st->in over Tk's channel or
 *	over the data object, and the format reads with GetByte, GetBytes,
 *	Skip, or in its own loops on Data(), Available(), Consume() and
 *	Fill().  Libraries read through it too (the PNG read callback, the
 *	JPEG source manager).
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
 *	OrvCutRegion (which OrvCutRegionAndGrow calls) in every reader, and
 *	there the pixel limit is applied (orvLimit.h): the match reports an image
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
#include "orvInfo.h"
#include "orvLimit.h"
#include "orvNames.h"
#include "orvOption.h"
#include "orvRead.h"
#include "orvRegion.h"
#include "orvUtil.h"
#include "orvWrite.h"

/* How a format's string data (the photo's -data) is encoded. */
enum OrvDataEncoding {
    ORV_DATA_BYTES = 1,		/* Bytes or base64 starting with the
				 * format's signature (OrvBase_InitReader);
				 * string output is base64. */
    ORV_DATA_TEXT = 2		/* Text, taken as it stands; output is
				 * text to a file and to a string alike. */
};

/* The signature of formats whose data has no fixed first byte. */
#define ORV_NO_SIGNATURE (-1)

/* Bytes of the channel buffer of file reads. */
#define ORV_CHANNEL_BUFFER_SIZE 65536

/* Read state of formats that need nothing besides the reader. */
typedef struct OrvPlainState {
    OrvReader in;		/* The data. */
} OrvPlainState;

/*
 * OrvLayUnsigned --
 *	Lays a stream over the string data of a format without a signature:
 *	as base64 text when asBase64, else as raw bytes (a byte array's, or
 *	those of text whose every character is at most U+00FF).  Returns
 *	false for text that holds a larger character, taken as raw bytes.
 */

inline bool
OrvLayUnsigned(Tcl_Obj *data, bool asBase64, OrvBase_Stream *s)
{
    static const Tcl_ObjType *byteArrayType = Tcl_GetObjType("bytearray");
    int length = 0;
    if (data->typePtr == byteArrayType) {
	s->data = Tcl_GetByteArrayFromObj(data, &length);
    } else {
	const char *text = Tcl_GetStringFromObj(data, &length);
	if (!asBase64) {
	    /* U+0100 and above begin with a byte of 0xC4 or more in
	     * Tcl's UTF-8. */
	    for (int i = 0; i < length; i++) {
		if ((unsigned char) text[i] >= 0xC4) {
		    return false;
		}
	    }
	    s->data = Tcl_GetByteArrayFromObj(data, &length);
	} else {
	    s->data = (unsigned char *) text;
	}
    }
    s->length = length;
    s->state = asBase64 ? ORV_STREAM_BASE64 : ORV_STREAM_STRING;
    return true;
}

/* --- The skeleton of the six procedures ------------------------------ */

/* Write state of formats that need none. */
struct OrvNoWriteState {
    int unused;			/* (A struct needs a member.) */
};

/* matchEncoding of formats whose string data is the same for matching
 * and reading. */
#define ORV_DATA_SAME 0

/*
 * The defaults that a format's traits inherit (see the top of this
 * file).  The skeleton uses every member unconditionally.
 */
struct OrvPhotoTraits {
    static constexpr const char *inlineName = ORV_INLINE_NAME;
    static const int signature2 = -1;
    static constexpr const char *writeBufferSize = nullptr;
    static const int matchEncoding = ORV_DATA_SAME;
    static const bool hasInfo = false;

    typedef OrvNoWriteState WriteState;
    static int CheckWrite(Tcl_Interp *, const char *, Tcl_Obj *,
	    Tk_PhotoImageBlock *, OrvNoWriteState *) {
	return TCL_OK;
    }
    template <typename WS>
    static void Written(WS *, const char *) {}
};

/*
 * The declarations, inside a format's traits, of the procedures that it
 * defines in its files, with the signatures that the skeleton calls (so
 * that a definition under another name or signature fails to compile).
 * ORV_PHOTO_INFO also gives the plug-in orv::<format>::info; a format
 * without ORV_PHOTO_CHECK_WRITE has the default check.
 */
#define ORV_PHOTO_READER						\
    static int Header(State *st, Tcl_Obj *format, int *widthPtr,	\
	    int *heightPtr, Tcl_Interp *interp);			\
    static int Read(Tcl_Interp *interp, State *st, const char *name,	\
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
#define ORV_PHOTO_INFO							\
    static const bool hasInfo = true;					\
    static int Info(Tcl_Interp *interp, State *st, const char *name,	\
	    Tcl_Obj *dict)
#define ORV_PHOTO_CHECK_WRITE						\
    static int CheckWrite(Tcl_Interp *interp, const char *fileName,	\
	    Tcl_Obj *format, Tk_PhotoImageBlock *block, WriteState *ws)
#define ORV_PHOTO_WRITER						\
    static int Write(Tcl_Interp *interp, OrvWriter *out,		\
	    const char *fileName, WriteState *ws, Tk_PhotoImageBlock *block)

/* The match and read procedures of one record: matching (and the info
 * command) as F says, reading as R says. */
template <typename F, typename R = F>
struct OrvPhotoProcs {
    typedef typename F::State State;
    typedef typename R::State ReadState;
    static const int matchEncoding = F::matchEncoding != ORV_DATA_SAME
	    ? F::matchEncoding : F::encoding;
    static_assert(F::encoding == ORV_DATA_BYTES
	    || F::encoding == ORV_DATA_TEXT, "encoding BYTES or TEXT");

    /* Lays a reader over a channel. */
    static void SetChannel(OrvReader *in, Tcl_Channel chan) {
	in->stream = OrvBase_Stream();
	in->stream.data = (unsigned char *) chan;
	in->stream.state = ORV_STREAM_CHANNEL;
	in->Start();
    }

    /* Lays a reader over string data of the encoding; false when the
     * data does not start with the signature (or signature2, when it is
     * not -1).  Data without a signature is read as base64 text when
     * asked, else as raw bytes (false for text that holds a character
     * above U+00FF). */
    static bool SetString(OrvReader *in, Tcl_Obj *data, int encoding,
	    int signature, bool asBase64 = false, int signature2 = -1) {
	OrvBase_Stream *s = &in->stream;
	*s = OrvBase_Stream();
	bool ok = true;
	if (encoding == ORV_DATA_BYTES && signature == ORV_NO_SIGNATURE) {
	    ok = OrvLayUnsigned(data, asBase64, s);
	} else if (encoding == ORV_DATA_BYTES) {
	    ok = OrvBase_InitReader(data, (signed char) signature, s) != 0;
	    if (!ok && signature2 >= 0) {
		*s = OrvBase_Stream();
		ok = OrvBase_InitReader(data, (signed char) signature2, s)
			!= 0;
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
	in->Start();
	return ok;
    }

    /* Lays a match state's reader over string data. */
    static bool SetMatchString(State *st, Tcl_Obj *data,
	    bool asBase64 = false) {
	return SetString(&st->in, data, matchEncoding, F::signature,
		asBase64, F::signature2);
    }

    /* The match of data without a signature taken one way: as raw bytes
     * or as base64. */
    static int MatchAs(Tcl_Obj *data, bool asBase64, Tcl_Obj *format,
	    int *widthPtr, int *heightPtr, Tcl_Interp *interp) {
	State st{};
	return SetMatchString(&st, data, asBase64)
		&& Match(&st, format, widthPtr, heightPtr, interp);
    }

    /* Whether string data is taken as base64 although its signature does
     * not say so: data without one whose header does not read from its
     * raw bytes. */
    static bool AsBase64(Tcl_Obj *data, Tcl_Obj *format, Tcl_Interp *interp) {
	if constexpr (F::signature == ORV_NO_SIGNATURE) {
	    int w, h;
	    return !MatchAs(data, false, format, &w, &h, interp);
	} else {
	    (void) data, (void) format, (void) interp;
	    return false;
	}
    }

    /* Runs the header parser; an image above the pixel limit, or one
     * with a side of 0 (whatever its other side), is reported as 0 x 0,
     * so that Tk takes no memory for it (the read then fails with the
     * limit's message or the format's). */
    static int Match(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp) {
	int matched = F::Header(st, format, widthPtr, heightPtr, interp);
	if (matched && (*widthPtr <= 0 || *heightPtr <= 0
		|| OrvAbovePixelLimit(*widthPtr, *heightPtr))) {
	    *widthPtr = *heightPtr = 0;
	}
	return matched;
    }

    static int FileMatch(Tcl_Channel chan, const char *, Tcl_Obj *format,
	    int *widthPtr, int *heightPtr, Tcl_Interp *interp) {
	State st{};
	SetChannel(&st.in, chan);
	return Match(&st, format, widthPtr, heightPtr, interp);
    }

    static int StringMatch(Tcl_Obj *data, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp) {
	if constexpr (F::signature == ORV_NO_SIGNATURE) {
	    return MatchAs(data, false, format, widthPtr, heightPtr, interp)
		    || MatchAs(data, true, format, widthPtr, heightPtr,
			interp);
	}
	State st{};
	if (!SetMatchString(&st, data)) {
	    return 0;
	}
	return Match(&st, format, widthPtr, heightPtr, interp);
    }

    /* Runs the reader and completes the message of a failure. */
    static int Read(Tcl_Interp *interp, ReadState *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	int result = R::Read(interp, st, name, format, photo, r);
	if (result != TCL_OK) {
	    OrvCompleteError(interp, "read", name);
	}
	return result;
    }

    static int FileRead(Tcl_Interp *interp, Tcl_Channel chan,
	    const char *fileName, Tcl_Obj *format, Tk_PhotoHandle photo,
	    int destX, int destY, int width, int height, int srcX, int srcY) {
	OrvErrorScope scope(R::errorName, fileName);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	ReadState st{};
	OrvRegion r = {destX, destY, width, height, srcX, srcY};
	/* Tk's channel reads the file a few pages at a time; a read takes
	 * it in larger pieces (the channel is Tk's, closed after the
	 * read). */
	Tcl_SetChannelBufferSize(chan, ORV_CHANNEL_BUFFER_SIZE);
	SetChannel(&st.in, chan);
	return Read(interp, &st, fileName, format, photo, &r);
    }

    static int StringRead(Tcl_Interp *interp, Tcl_Obj *data,
	    Tcl_Obj *format, Tk_PhotoHandle photo, int destX, int destY,
	    int width, int height, int srcX, int srcY) {
	const char *name = R::inlineName;
	OrvErrorScope scope(R::errorName, name);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	ReadState st{};
	OrvRegion r = {destX, destY, width, height, srcX, srcY};
	if (!SetString(&st.in, data, R::encoding, R::signature,
		AsBase64(data, format, interp), R::signature2)) {
	    /* Tk asks only after the match accepted the data: it changed. */
	    return OrvFail(interp, ORV_ERR_HEADER, "couldn't read \"", name,
		    "\": the data is not ", R::errorName, " data");
	}
	return Read(interp, &st, name, format, photo, &r);
    }
};

/*
 * The command orv::<format>::info of a format whose traits have Info;
 * its client data is the format's record (for the name).
 */
template <typename F>
struct OrvPhotoInfo {
    typedef typename F::State State;

    static int Command(ClientData clientData, Tcl_Interp *interp, int objc,
	    Tcl_Obj *const objv[]) {
	return OrvInfoCommand(interp, objc, objv,
		(const Tk_PhotoImageFormat *) clientData, F::errorName,
		F::inlineName, FromFile, FromData);
    }

    static int FromFile(Tcl_Interp *interp, Tcl_Channel chan,
	    const char *name, Tcl_Obj *dict) {
	State st{};
	OrvPhotoProcs<F>::SetChannel(&st.in, chan);
	return F::Info(interp, &st, name, dict);
    }

    static int FromData(Tcl_Interp *interp, Tcl_Obj *data, const char *name,
	    Tcl_Obj *dict) {
	State st{};
	if (!OrvPhotoProcs<F>::SetMatchString(&st, data,
		OrvPhotoProcs<F>::AsBase64(data, nullptr, interp))) {
	    return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		    "\" is not ", F::errorName, " data");
	}
	return F::Info(interp, &st, name, dict);
    }
};

/* The write procedures. */
template <typename F>
struct OrvPhotoWriters {
    typedef typename F::WriteState WriteState;
    static const bool binary = F::encoding == ORV_DATA_BYTES;

    static int FileWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block) {
	OrvErrorScope scope(F::errorName);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	WriteState ws{};
	int result = F::CheckWrite(interp, fileName, format, block, &ws);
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
	if (target.Open(interp, fileName, binary, F::writeBufferSize)
		!= TCL_OK) {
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
	    F::Written(ws, fileName);
	}
	return result;
    }

    static int StringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block) {
	OrvErrorScope scope(F::errorName);
	Tcl_SetErrorCode(interp, "NONE", (char *) nullptr);
	WriteState ws{};
	int result = F::CheckWrite(interp, nullptr, format, block, &ws);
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
	    F::Written(ws, nullptr);
	    ds.ToResult(interp);
	}
	return result;
    }
};

/* The info command of a record, or null. */
template <typename F, bool = F::hasInfo>
struct OrvInfoProcOf {
    static constexpr Tcl_ObjCmdProc *proc = &OrvPhotoInfo<F>::Command;
};
template <typename F>
struct OrvInfoProcOf<F, false> {
    static constexpr Tcl_ObjCmdProc *proc = nullptr;
};

/*
 * OrvPhotoRecord<F, R> --
 *	The format record of traits F (reading as R says), made once per
 *	process, and its info command.
 */
template <typename F, typename R = F>
struct OrvPhotoRecord {
    static_assert(std::is_base_of<OrvPhotoTraits, F>::value
	    && std::is_base_of<OrvPhotoTraits, R>::value,
	    "a format's traits derive from OrvPhotoTraits");
    typedef OrvPhotoProcs<F, R> Procs;
    static Tk_PhotoImageFormat record;
    static constexpr Tcl_ObjCmdProc *info = OrvInfoProcOf<F>::proc;
};

template <typename F, typename R>
Tk_PhotoImageFormat OrvPhotoRecord<F, R>::record = {
    (char *) F::formatName,
    &Procs::FileMatch, &Procs::StringMatch,
    &Procs::FileRead, &Procs::StringRead,
    &OrvPhotoWriters<F>::FileWrite, &OrvPhotoWriters<F>::StringWrite,
    nullptr
};

#endif /* ORV_PHOTO_H */
