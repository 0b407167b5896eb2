/*
 * orvPhoto.h --
 *
 *	The skeleton that the six procedures of every photo format follow,
 *	written once: stream set-up for file and string match and read, the
 *	binary writers over a file channel or a base64 dynamic string, the
 *	text writers over a file or a dynamic string, region clipping and the
 *	hand-over of pixels to the photo.
 *
 *	A format describes itself in a traits struct F:
 *
 *	  typedef ... State;	  read state with an OrvBase_Stream "stream"
 *				  member (OrvPlainState when nothing else)
 *	  static const int family = ORV_FAMILY_BINARY or ORV_FAMILY_TEXT;
 *	  static const int signature;	      first byte (binary family)
 *	  static const bool readAhead;	      read-ahead on while reading
 *	  static const char *const inlineName;  optional: source name of
 *				  string reads (default "InlineData")
 *	  static int Header(State *, Tcl_Obj *format, int *w, int *h,
 *		  Tcl_Interp *);	      1 and the size, or 0
 *	  static int Read(Tcl_Interp *, State *, const char *name,
 *		  Tcl_Obj *format, Tk_PhotoHandle, OrvRegion *);
 *	binary family:
 *	  static const bool closeFails;	      failing close is an error
 *	  static int Write(Tcl_Interp *, OrvBase_Stream *, Tcl_Obj *format,
 *		  Tk_PhotoImageBlock *);
 *	  static int CheckWrite(Tcl_Interp *, Tcl_Obj *format,
 *		  Tk_PhotoImageBlock *);	      optional: TCL_OK, or
 *				  TCL_ERROR before the file is opened
 *	text family:
 *	  static int WriteText(Tcl_Interp *, const char *name,
 *		  Tcl_DString *dsOrNull, Tcl_Obj *format,
 *		  Tk_PhotoImageBlock *);
 *
 *	ORV_PHOTO_PROCS(Prefix, F) then defines PrefixFileMatch,
 *	PrefixStringMatch, PrefixFileRead, PrefixStringRead, PrefixFileWrite
 *	and PrefixStringWrite, and ORV_PHOTO_FORMAT(var, "name", Prefix) a
 *	Tk_PhotoImageFormat record naming them.
 */

#ifndef ORV_PHOTO_H
#define ORV_PHOTO_H

#include <type_traits>

#include "orvUtil.h"

enum {
    ORV_FAMILY_BINARY = 1,	/* String data through OrvBase_InitReader,
				 * writers through OrvBase streams. */
    ORV_FAMILY_TEXT = 2		/* String data taken as it is, writers
				 * write text with Tcl directly. */
};

/* The name that string readers and writers use for their source. */
#define ORV_INLINE_NAME "InlineData"

/* Read state of formats that need nothing besides the stream. */
typedef struct OrvPlainState {
    OrvBase_Stream stream;	/* The byte source. */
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
 *	Cuts the region to an image of the given size, without touching the
 *	photo (for readers that must check more before the photo grows).
 *	Returns false when nothing of the region lies in the image.  Cutting
 *	a region twice changes nothing more.
 */

inline bool
OrvCutRegion(int imageWidth, int imageHeight, OrvRegion *r)
{
    if ((long long) r->srcX + r->width > imageWidth) {
	r->width = imageWidth - r->srcX;
    }
    if ((long long) r->srcY + r->height > imageHeight) {
	r->height = imageHeight - r->srcY;
    }
    return r->srcX < imageWidth && r->srcY < imageHeight
	    && r->width > 0 && r->height > 0;
}

/*
 * OrvClipRegion --
 *	Cuts the region to an image of the given size and grows the photo to
 *	hold it.  Returns ORV_REGION_EMPTY (the caller returns TCL_OK with
 *	the photo untouched) when the region lies outside the image,
 *	TCL_ERROR when the photo cannot grow (or the region's end does not
 *	fit in an int), else TCL_OK with region cut.
 */

inline int
OrvClipRegion(Tcl_Interp *interp, Tk_PhotoHandle photo, int imageWidth,
	int imageHeight, OrvRegion *r)
{
    if (!OrvCutRegion(imageWidth, imageHeight, r)) {
	return ORV_REGION_EMPTY;
    }
    if ((long long) r->destX + r->width > INT_MAX
	    || (long long) r->destY + r->height > INT_MAX) {
	Tcl_AppendResult(interp, "image region too large", (char *) nullptr);
	return TCL_ERROR;
    }
    return OrvBase_ExpandPhoto(interp, photo, r->destX + r->width,
	    r->destY + r->height);
}

/*
 * OrvOptionWord --
 *	Looks an option word up in a null-terminated table of option names
 *	under the name "format option", so that unique abbreviations are
 *	accepted.  Returns TCL_OK with *indexPtr, or TCL_ERROR with Tcl's
 *	message for an unknown word.
 */

inline int
OrvOptionWord(Tcl_Interp *interp, Tcl_Obj *word, const char *const *names,
	int *indexPtr)
{
    return Tcl_GetIndexFromObjStruct(interp, word, names, sizeof(char *),
	    "format option", 0, indexPtr);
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
	Tcl_AppendResult(interp, "No value for option \"",
		Tcl_GetString(objv[i]), "\"", (char *) nullptr);
	return nullptr;
    }
    return objv[i + 1];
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
 * A sink for text writers: a file channel opened with Tcl's defaults for
 * text files, or a dynamic string.  Closes the channel when it ends.
 */

class OrvTextSink {
public:
    OrvTextSink() = default;
    OrvTextSink(const OrvTextSink &) = delete;
    OrvTextSink &operator=(const OrvTextSink &) = delete;

    /* Opens the file name when ds is null, with the channel's buffer size
     * set to bufferSize (a decimal text) unless that is null; returns
     * TCL_ERROR with Tcl's message when it cannot be opened or the size
     * cannot be set (the file is then closed again). */
    int Open(Tcl_Interp *interp, const char *name, Tcl_DString *ds,
	    const char *bufferSize = nullptr) {
	dstring = ds;
	if (ds == nullptr) {
	    Tcl_Channel c = Tcl_OpenFileChannel(interp, name, "w", 0644);
	    if (c == nullptr) {
		return TCL_ERROR;
	    }
	    chan.Reset(c);
	    if (bufferSize != nullptr && Tcl_SetChannelOption(interp, c,
		    "-buffersize", bufferSize) != TCL_OK) {
		chan.Close(nullptr);
		return TCL_ERROR;
	    }
	}
	return TCL_OK;
    }
    /* Writes length bytes of text (-1: up to its NUL). */
    void Write(const char *text, int length = -1) {
	if (dstring != nullptr) {
	    Tcl_DStringAppend(dstring, text, length);
	} else if (!failed && Tcl_Write(chan.Get(), text, length) < 0) {
	    failed = true;
	    errorCode = Tcl_GetErrno();
	}
    }
    /* Closes the file (if any).  Returns TCL_OK, or TCL_ERROR with
     * "error writing" and the system's message when a write or the
     * final flush failed. */
    int Close(Tcl_Interp *interp, const char *name) {
	if (chan.Get() == nullptr) {
	    return TCL_OK;
	}
	if (chan.Close(nullptr) != TCL_OK && !failed) {
	    failed = true;
	    errorCode = Tcl_GetErrno();
	}
	if (failed) {
	    Tcl_SetErrno(errorCode);
	    Tcl_AppendResult(interp, "error writing \"", name, "\": ",
		    Tcl_PosixError(interp), (char *) nullptr);
	    return TCL_ERROR;
	}
	return TCL_OK;
    }

private:
    Tcl_DString *dstring = nullptr;	/* String written to, or null. */
    OrvChannel chan;			/* File written to, or none. */
    bool failed = false;		/* A write to the file failed. */
    int errorCode = 0;			/* errno of the first failure. */
};

/* --- The skeleton of the six procedures ------------------------------ */

/* The source name of string reads: F::inlineName, or "InlineData". */
template <typename F, typename = void>
struct OrvInlineNameOf {
    static const char *Get() { return ORV_INLINE_NAME; }
};
template <typename F>
struct OrvInlineNameOf<F, std::void_t<decltype(F::inlineName)>> {
    static const char *Get() { return F::inlineName; }
};

template <typename F>
struct OrvPhotoProcs {
    /* Lays the read state's stream over a channel. */
    static void SetChannel(typename F::State *st, Tcl_Channel chan) {
	st->stream.buffer = nullptr;
	st->stream.data = (unsigned char *) chan;
	st->stream.c = 0;
	st->stream.length = 0;
	st->stream.state = ORV_STREAM_CHANNEL;
    }

    /* Lays the read state's stream over string data; false when the data
     * does not start with the format's signature. */
    static bool SetString(typename F::State *st, Tcl_Obj *data) {
	if (F::family == ORV_FAMILY_BINARY) {
	    return OrvBase_InitReader(data, (signed char) F::signature,
		    &st->stream) != 0;
	}
	/* Text is taken as it stands; text handed in as a byte array is
	 * taken as those bytes, as a file's would be. */
	static const Tcl_ObjType *byteArrayType = Tcl_GetObjType("bytearray");
	int length = 0;
	st->stream.buffer = nullptr;
	if (data->typePtr == byteArrayType) {
	    st->stream.data = Tcl_GetByteArrayFromObj(data, &length);
	} else {
	    st->stream.data = (unsigned char *) OrvBase_GetString(data,
		    &length);
	}
	st->stream.length = length;
	st->stream.c = 0;
	st->stream.state = ORV_STREAM_STRING;
	return true;
    }

    static int FileMatch(Tcl_Channel chan, const char *, Tcl_Obj *format,
	    int *widthPtr, int *heightPtr, Tcl_Interp *interp) {
	typename F::State st{};
	SetChannel(&st, chan);
	if (F::readAhead) {
	    OrvReadAhead ra;
	    return F::Header(&st, format, widthPtr, heightPtr, interp);
	}
	return F::Header(&st, format, widthPtr, heightPtr, interp);
    }

    static int StringMatch(Tcl_Obj *data, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp) {
	typename F::State st{};
	if (!SetString(&st, data)) {
	    return 0;
	}
	return F::Header(&st, format, widthPtr, heightPtr, interp);
    }

    static int FileRead(Tcl_Interp *interp, Tcl_Channel chan,
	    const char *fileName, Tcl_Obj *format, Tk_PhotoHandle photo,
	    int destX, int destY, int width, int height, int srcX, int srcY) {
	typename F::State st{};
	OrvRegion r = {destX, destY, width, height, srcX, srcY};
	SetChannel(&st, chan);
	if (F::readAhead) {
	    OrvReadAhead ra;
	    return F::Read(interp, &st, fileName, format, photo, &r);
	}
	return F::Read(interp, &st, fileName, format, photo, &r);
    }

    static int StringRead(Tcl_Interp *interp, Tcl_Obj *data,
	    Tcl_Obj *format, Tk_PhotoHandle photo, int destX, int destY,
	    int width, int height, int srcX, int srcY) {
	typename F::State st{};
	OrvRegion r = {destX, destY, width, height, srcX, srcY};
	SetString(&st, data);
	return F::Read(interp, &st, OrvInlineNameOf<F>::Get(), format, photo,
		&r);
    }
};

/*
 * OrvOpenWriteStream --
 *	Opens a file for a binary writer (0644, bytes unchanged), hands the
 *	channel to chan and lays a channel stream over it.  Returns TCL_OK,
 *	or TCL_ERROR with Tcl's message.
 */

inline int
OrvOpenWriteStream(Tcl_Interp *interp, const char *fileName,
	OrvChannel *chan, OrvBase_Stream *stream)
{
    chan->Reset(OrvBase_OpenChannel(interp, fileName, 0644));
    if (chan->Get() == nullptr) {
	return TCL_ERROR;
    }
    *stream = OrvBase_Stream();
    stream->data = (unsigned char *) chan->Get();
    stream->state = ORV_STREAM_CHANNEL;
    return TCL_OK;
}

/* F::CheckWrite, or TCL_OK for formats without one. */
template <typename F, typename = void>
struct OrvCheckWriteOf {
    static int Run(Tcl_Interp *, Tcl_Obj *, Tk_PhotoImageBlock *) {
	return TCL_OK;
    }
};
template <typename F>
struct OrvCheckWriteOf<F, std::void_t<decltype(&F::CheckWrite)>> {
    static int Run(Tcl_Interp *interp, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block) {
	return F::CheckWrite(interp, format, block);
    }
};

/* The writers of binary formats: base64 into a string, bytes to a file.
 * What the format's check refuses never opens (or empties) the file. */
template <typename F>
struct OrvBinaryWriters {
    static int FileWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block) {
	OrvChannel chan;
	OrvBase_Stream stream;
	if (OrvCheckWriteOf<F>::Run(interp, format, block) != TCL_OK
		|| OrvOpenWriteStream(interp, fileName, &chan, &stream)
		    != TCL_OK) {
	    return TCL_ERROR;
	}
	int result = F::Write(interp, &stream, format, block);
	/* A failing close leaves its message only where it fails the
	 * write. */
	Tcl_Interp *closeInterp =
		(result == TCL_OK && F::closeFails) ? interp : nullptr;
	if (chan.Close(closeInterp) != TCL_OK && F::closeFails) {
	    result = TCL_ERROR;
	}
	return result;
    }

    static int StringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block) {
	OrvDString ds;
	OrvBase_Stream stream{};
	OrvBase_InitWriter(ds.Get(), &stream);
	int result = F::Write(interp, &stream, format, block);
	OrvBase_PutByte(ORV_STREAM_DONE, &stream);
	if (result == TCL_OK) {
	    ds.ToResult(interp);
	}
	return result;
    }
};

/* The writers of text formats: one worker for both. */
template <typename F>
struct OrvTextWriters {
    static int FileWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block) {
	return F::WriteText(interp, fileName, nullptr, format, block);
    }

    static int StringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	    Tk_PhotoImageBlock *block) {
	OrvDString ds;
	int result = F::WriteText(interp, ORV_INLINE_NAME, ds.Get(), format,
		block);
	if (result == TCL_OK) {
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

#define ORV_PHOTO_WRITE_PROCS(Prefix, Writers)				\
    static int Prefix##FileWrite(Tcl_Interp *interp,			\
	    const char *fileName, Tcl_Obj *format,			\
	    Tk_PhotoImageBlock *block) {				\
	return Writers::FileWrite(interp, fileName, format, block);	\
    }									\
    static int Prefix##StringWrite(Tcl_Interp *interp, Tcl_Obj *format, \
	    Tk_PhotoImageBlock *block) {				\
	return Writers::StringWrite(interp, format, block);		\
    }

/* All six procedures of a format following the skeleton. */
#define ORV_PHOTO_PROCS(Prefix, F)					\
    ORV_PHOTO_READ_PROCS(Prefix, F)					\
    typedef OrvWritersOf<F>::Type Prefix##Writers;			\
    ORV_PHOTO_WRITE_PROCS(Prefix, Prefix##Writers)

template <typename F, int family = F::family>
struct OrvWritersOf {
    typedef OrvBinaryWriters<F> Type;
};
template <typename F>
struct OrvWritersOf<F, ORV_FAMILY_TEXT> {
    typedef OrvTextWriters<F> Type;
};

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
