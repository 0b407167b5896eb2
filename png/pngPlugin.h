/*
 * pngPlugin.h --
 *
 *	What the files of the PNG plug-in share: the binding of libpng
 *	through the table of the package orvpng (see orvPng.h), the error
 *	record and callbacks of the library, the write state, and the traits
 *	of the photo format "png".
 *
 *	libpng reports errors through a callback that must not return: ours
 *	appends the message to the interpreter result and jumps back to the
 *	recovery point of the call.  The functions that set the recovery
 *	point hold no object with a destructor; the owners of the library
 *	objects, threads and buffers live in their callers (PngReader,
 *	PngWriteState, the image data's PngEncoder), so every path
 *	releases them.
 */

#ifndef ORV_PNG_PLUGIN_H
#define ORV_PNG_PLUGIN_H

#include <setjmp.h>

#include "orvPhoto.h"
#include "orvPng.h"

/*
 * PngBindLibrary --
 *	Requires the package orvpng and stores its table for every later
 *	libpng call.  Returns TCL_OK, or TCL_ERROR with Tcl's package message
 *	(none when the package hands out no table).
 */
int PngBindLibrary(Tcl_Interp *interp);

/*
 * The error record of one read or write call.  Its address is libpng's
 * error pointer.
 */

struct PngErrorContext {
    Tcl_Interp *interp;		/* Receives the library's messages. */
    jmp_buf jmpbuf;		/* Recovery point of the call, set before
				 * the first library call that can fail. */
    const char *kind;		/* Error kind of the next library error:
				 * set by our own callbacks before they
				 * raise one, else null (LIBPNG). */
};

/*
 * PngErrorProc --
 *	Appends libpng's message to the interpreter result, sets the error
 *	code and jumps back to the call's recovery point.  Never returns.
 */
void PngErrorProc(png_structp png, png_const_charp message);

/* Library warnings are dropped. */
void PngWarningProc(png_structp png, png_const_charp message);

/* State of one match or read call. */
typedef OrvPlainState PngReadState;

/* The zlib level of a write without -compression: libpng's default. */
#define PNG_WRITE_DEFAULT_LEVEL 6

/*
 * Threads that compress the image data of a write, the calling thread
 * included; 0 (the default) means one per processor.  Only the tests set
 * it, to show that the bytes written do not depend on it.
 */
extern int pngWriteThreads;

/*
 * The library objects, layout and buffers of one write, from the check
 * to the end of the write.  The destructor destroys what exists,
 * whichever way the write ended.
 */

struct PngWriteState {
    PngErrorContext ctx;	/* The call's error record. */
    png_structp png = nullptr;	/* Write structure, or null. */
    png_infop info = nullptr;	/* Info structure, or null. */
    int bytes = 0;		/* Bytes per output pixel, 1..4. */
    bool colour = false;	/* Red, green and blue (else grey). */
    bool alpha = false;		/* An alpha channel is written ... */
    int alphaOffset = -1;	/* ... from this byte of a pixel. */
    bool interlace = true;	/* -interlace: Adam7 (else rows in order). */
    int level = PNG_WRITE_DEFAULT_LEVEL; /* -compression: zlib level 0..9. */
    Tcl_Encoding latin1 = nullptr;/* ISO 8859-1, the encoding of PNG text
				 * chunks, once a text is written. */
    OrvDString key, text;	/* The current text chunk's key and text in
				 * that encoding (libpng copies them). */

    PngWriteState() = default;
    PngWriteState(const PngWriteState &) = delete;
    PngWriteState &operator=(const PngWriteState &) = delete;
    ~PngWriteState() {
	if (png != nullptr) {
	    png_destroy_write_struct(&png, &info);
	}
	if (latin1 != nullptr) {
	    Tcl_FreeEncoding(latin1);
	}
    }
};

/*
 * The photo format "png" (orvPhoto.h).  Its procedures (defined in
 * png/):
 *
 * Header --
 *	Reads the signature and the IHDR chunk's start (24 bytes at most).
 *	Returns 0 when the data does not begin with the PNG signature, else
 *	1 with the image size in *widthPtr and *heightPtr: 0 x 0 when the
 *	first chunk is no IHDR or a side lies above 2^31 - 1, so that Tk
 *	takes no memory and the read says what is wrong.
 * Read --
 *	Creates the read structure over the data and reads the image into
 *	the region of the photo.  Returns TCL_OK or TCL_ERROR with the
 *	message in the result.
 * Info --
 *	The header facts of orv::png::info: width, height, depth, color
 *	(gray, rgb, palette, gray-alpha, rgba), interlace (none, adam7),
 *	palette (entries of PLTE, 0 without) and transparency (1 with a
 *	tRNS chunk), from the chunks before the image data.  Returns
 *	TCL_OK, or TCL_ERROR with a message (UNRECOGNIZED for data that is
 *	not PNG).
 * CheckWrite --
 *	Takes the options -interlace and -compression from the format list,
 *	creates the write structures and gives them the header and the
 *	text chunks of the other pairs, which libpng and we check before
 *	any output exists.  Returns TCL_OK, or TCL_ERROR with the message.
 * Write --
 *	Writes the checked image to out: the chunks before the data, the
 *	image data (seven passes of rows when interlaced) and the end.
 *	Returns TCL_OK or TCL_ERROR with the message ("Write Error" when out
 *	fails).
 */
struct PngTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "png";
    static constexpr const char *errorName = "PNG";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = 0x89;
    typedef PngReadState State;
    typedef PngWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

/*
 * PngEncodeImage --
 *	Writes, through the write structure whose output is set, the chunks
 *	before the data, the image data and the end (pngData.cpp): rows
 *	filtered as libpng does and compressed in pieces on every processor
 *	into one zlib stream.  Returns TCL_OK or TCL_ERROR with the message.
 */
int PngEncodeImage(Tcl_Interp *interp, PngWriteState *wr,
	const Tk_PhotoImageBlock *block);

#endif /* ORV_PNG_PLUGIN_H */
