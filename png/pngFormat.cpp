/*
 * pngFormat.cpp --
 *
 *	The photo format "png": PNG data of every colour type and bit depth,
 *	plain or Adam7-interlaced, decoded by libpng with the options
 *	"-matte", "-alpha", "-gamma" and "-verbose"; photos written as 8-bit
 *	interlaced PNG, with text chunks from the further pairs of the format
 *	list.
 *
 *	libpng reports errors through a callback that must not return: ours
 *	appends the message to the interpreter result and jumps back to the
 *	recovery point of the call.  The functions that set the recovery
 *	point (PngReadImage, PngWriteImage) hold no object with a destructor;
 *	the owners of the library objects and buffers live in their callers
 *	(PngReader, PngWriter), so every path releases them.
 */

#include <float.h>
#include <math.h>
#include <setjmp.h>
#include <string.h>

#include "orvFrame.h"
#include "orvPhoto.h"
#include "orvPng.h"
#include "pngFormat.h"

const OrvPngStubs *orvPngStubsPtr = nullptr;

int
PngBindLibrary(Tcl_Interp *interp)
{
    const void *table = nullptr;
    if (OrvFrame_RequireTable(interp, ORV_PNG_PACKAGE, ORV_PNG_VERSION, 0,
	    &table) == nullptr) {
	return TCL_ERROR;
    }
    const OrvPngStubs *stubs = (const OrvPngStubs *) table;
    if (stubs->size != sizeof(OrvPngStubs)) {
	Tcl_AppendResult(interp, "package " ORV_PNG_PACKAGE " hands out a "
		"table of another layout", (char *) nullptr);
	return TCL_ERROR;
    }
    orvPngStubsPtr = stubs;
    return TCL_OK;
}

namespace {

/*
 * The error record of one read or write call.  Its address is libpng's
 * error pointer.
 */

struct PngErrorContext {
    Tcl_Interp *interp;		/* Receives the library's messages. */
    jmp_buf jmpbuf;		/* Recovery point of the call, set before
				 * the first library call that can fail. */
};

/*
 * Ancillary chunks that the reader has no use for and that libpng would
 * otherwise buffer whole, at whatever size their header claims (8 chunk
 * names of 5 bytes each, NUL-terminated).
 */
const png_byte pngIgnoredChunks[] =
	"tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0sCAL\0pCAL\0eXIf";
const int PNG_IGNORED_CHUNKS = 8;

/* The options of one read. */
struct PngReadOptions {
    int matte;			/* 0: strip the image's alpha; default 1. */
    float alpha;		/* 0.0 .. 1.0: alpha scale (or, for images
				 * without alpha, the alpha added); -1.0
				 * when not given. */
    float gamma;		/* File gamma handed to libpng, >= 0;
				 * default 1.0, which changes no sample. */
    int verbose;		/* 1: print a report on stdout. */
};

/* The read options, in table order; the enum indexes the table. */
const char *const pngReadOptionNames[] = {
    "-matte", "-alpha", "-gamma", "-verbose", nullptr
};
enum PngReadOption {
    PNG_OPT_MATTE, PNG_OPT_ALPHA, PNG_OPT_GAMMA, PNG_OPT_VERBOSE
};

/* The file gamma shown as "None" in the report: none in the file. */
const double PNG_GAMMA_UNKNOWN = -1.0;

/* Text longer than this many bytes is stored compressed (zTXt). */
const size_t PNG_TEXT_PLAIN_MAX = 1024;

/*
 * The library objects and the image buffer of one read.  The destructor
 * destroys what exists, whichever way the read ended.
 */

struct PngReader {
    png_structp png = nullptr;	/* Read structure, or null. */
    png_infop info = nullptr;	/* Info structure, or null. */
    png_infop endInfo = nullptr;/* End-info structure (never filled). */
    OrvBuffer image;		/* Row pointers followed by the rows. */

    PngReader() = default;
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
    ~PngReader() {
	if (png != nullptr) {
	    png_destroy_read_struct(&png, &info, &endInfo);
	}
    }
};

/* The library objects and the row buffer of one write. */
struct PngWriter {
    png_structp png = nullptr;	/* Write structure, or null. */
    png_infop info = nullptr;	/* Info structure, or null. */
    OrvBuffer row;		/* One output row, when the block's pixels
				 * must be rearranged. */
    Tcl_Encoding latin1 = nullptr;/* ISO 8859-1, the encoding of PNG text
				 * chunks, once a text is written. */
    OrvDString key, text;	/* The current text chunk's key and text in
				 * that encoding (libpng copies them). */

    PngWriter() = default;
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;
    ~PngWriter() {
	if (png != nullptr) {
	    png_destroy_write_struct(&png, &info);
	}
	if (latin1 != nullptr) {
	    Tcl_FreeEncoding(latin1);
	}
    }
};

/*
 * PngLatin1 --
 *	Converts a Tcl string into ds in ISO 8859-1 (characters outside it
 *	become "?").  Returns the converted text, its length in *lengthPtr.
 */

char *
PngLatin1(Tcl_Encoding latin1, Tcl_Obj *obj, Tcl_DString *ds, int *lengthPtr)
{
    int length;
    const char *utf = Tcl_GetStringFromObj(obj, &length);
    Tcl_DStringFree(ds);
    Tcl_UtfToExternalDString(latin1, utf, length, ds);
    *lengthPtr = Tcl_DStringLength(ds);
    return Tcl_DStringValue(ds);
}

/* --- Callbacks handed to libpng -------------------------------------- */

/*
 * PngErrorProc --
 *	Appends libpng's message to the interpreter result and jumps back to
 *	the call's recovery point.  Never returns.
 */

void
PngErrorProc(png_structp png, png_const_charp message)
{
    PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(png);
    Tcl_AppendResult(ctx->interp, message, (char *) nullptr);
    longjmp(ctx->jmpbuf, 1);
}

/* Library warnings are dropped. */
void
PngWarningProc(png_structp, png_const_charp)
{
}

/* Reads length bytes from the call's stream; "Read Error" when short. */
void
PngReadData(png_structp png, png_bytep data, png_size_t length)
{
    OrvBase_Stream *stream = (OrvBase_Stream *) png_get_io_ptr(png);
    if (length > (png_size_t) INT_MAX || OrvBase_ReadBytes(stream,
	    (char *) data, (int) length) != (int) length) {
	png_error(png, "Read Error");
    }
}

/* Writes length bytes to the call's stream; "Write Error" when short. */
void
PngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    OrvBase_Stream *stream = (OrvBase_Stream *) png_get_io_ptr(png);
    if (length > (png_size_t) INT_MAX || OrvBase_WriteBytes(stream,
	    (const char *) data, (int) length) != (int) length) {
	png_error(png, "Write Error");
    }
}

/* The stream needs no flushing. */
void
PngFlushData(png_structp)
{
}

/* --- Reading --------------------------------------------------------- */

/*
 * PngCheckHeader --
 *	Reads the signature and the IHDR chunk's start (24 bytes at most).
 *	Returns 1 with the image size in *widthPtr and *heightPtr when the
 *	data is PNG with IHDR first, else 0.  A width or height above
 *	INT_MAX (which libpng refuses) is given to Tk as a size of 0 x 0, so
 *	that the read reports libpng's message.
 */

int
PngCheckHeader(OrvBase_Stream *stream, int *widthPtr, int *heightPtr)
{
    static const unsigned char signature[8] = {
	0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A
    };
    unsigned char buf[8];

    if (OrvBase_ReadBytes(stream, (char *) buf, 8) != 8
	    || memcmp(buf, signature, 8) != 0) {
	return 0;
    }
    if (OrvBase_ReadBytes(stream, (char *) buf, 8) != 8
	    || memcmp(buf + 4, "IHDR", 4) != 0) {
	return 0;
    }
    if (OrvBase_ReadBytes(stream, (char *) buf, 8) != 8) {
	return 0;
    }
    png_uint_32 width = ((png_uint_32) buf[0] << 24)
	    | ((png_uint_32) buf[1] << 16) | ((png_uint_32) buf[2] << 8)
	    | buf[3];
    png_uint_32 height = ((png_uint_32) buf[4] << 24)
	    | ((png_uint_32) buf[5] << 16) | ((png_uint_32) buf[6] << 8)
	    | buf[7];
    if (width > (png_uint_32) INT_MAX || height > (png_uint_32) INT_MAX) {
	/* Not a size Tk can take; the read leaves libpng's message. */
	width = height = 0;
    }
    *widthPtr = (int) width;
    *heightPtr = (int) height;
    return 1;
}

/*
 * PngBooleanValue, PngNumberValue --
 *	Convert an option value.  Return TCL_OK with the value stored, or
 *	TCL_ERROR with the conversion's own complaint followed by ours
 *	(what, the value and what it should be).
 */

int
PngBooleanValue(Tcl_Interp *interp, const char *value, const char *what,
	int *flagPtr)
{
    if (Tcl_GetBoolean(interp, value, flagPtr) != TCL_OK) {
	Tcl_AppendResult(interp, what, " \"", value, "\": should be 1 or 0, "
		"on or off, true or false", (char *) nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

int
PngNumberValue(Tcl_Interp *interp, const char *value, const char *what,
	double *numberPtr)
{
    if (Tcl_GetDouble(interp, value, numberPtr) != TCL_OK) {
	Tcl_AppendResult(interp, what, " \"", value, "\": Must be greater "
		"than or equal to zero.", (char *) nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * PngParseReadOptions --
 *	Parses the option/value pairs after the format name into *opt (which
 *	holds the defaults).  Returns TCL_OK, or TCL_ERROR with a message.
 */

int
PngParseReadOptions(Tcl_Interp *interp, Tcl_Obj *format,
	PngReadOptions *opt)
{
    int objc;
    Tcl_Obj **objv;

    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 1; i < objc; i += 2) {
	int index;
	double number;
	if (OrvOptionWord(interp, objv[i], pngReadOptionNames, &index) != TCL_OK
		|| OrvOptionValue(interp, objc, objv, i) == nullptr) {
	    return TCL_ERROR;
	}
	const char *value = Tcl_GetStringFromObj(objv[i + 1], nullptr);
	switch ((PngReadOption) index) {
	case PNG_OPT_MATTE:
	    if (PngBooleanValue(interp, value, "Invalid matte mode",
		    &opt->matte) != TCL_OK) {
		return TCL_ERROR;
	    }
	    break;
	case PNG_OPT_ALPHA:
	    if (PngNumberValue(interp, value, "Invalid alpha value", &number)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    /* Clamped before narrowing (Tcl refuses NaN). */
	    if (number < 0.0) {
		number = 0.0;
	    } else if (number > 1.0) {
		number = 1.0;
	    }
	    opt->alpha = (float) number;
	    break;
	case PNG_OPT_GAMMA:
	    if (PngNumberValue(interp, value, "Invalid gamma value", &number)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (number >= 0.0) {
		opt->gamma = number > FLT_MAX ? HUGE_VALF : (float) number;
	    }
	    break;
	case PNG_OPT_VERBOSE:
	    if (PngBooleanValue(interp, value, "Invalid verbose mode",
		    &opt->verbose) != TCL_OK) {
		return TCL_ERROR;
	    }
	    break;
	}
    }
    return TCL_OK;
}

/* Writes one formatted report line (a fresh object) and frees it. */
void
PngReportLine(Tcl_Channel chan, Tcl_Obj *line)
{
    Tcl_IncrRefCount(line);
    Tcl_WriteChars(chan, Tcl_GetString(line), -1);
    Tcl_DecrRefCount(line);
}

/*
 * PngReport --
 *	Prints the verbose report on the interpreter's standard output, when
 *	there is one: the source name, the image size, the channels and bit
 *	depth as stored, and the file gamma (or "None").
 */

void
PngReport(const char *name, png_uint_32 width, png_uint_32 height,
	int channels, int bitDepth, double fileGamma)
{
    Tcl_Channel chan = Tcl_GetStdChannel(TCL_STDOUT);
    if (chan == nullptr) {
	return;
    }
    PngReportLine(chan, Tcl_ObjPrintf("%s %s\n", "Reading image:", name));
    PngReportLine(chan, Tcl_ObjPrintf("\tSize in pixel   : %d x %d\n",
	    (int) width, (int) height));
    PngReportLine(chan, Tcl_ObjPrintf("\tNum channels    : %d\n",
	    channels));
    PngReportLine(chan, Tcl_ObjPrintf("\tBits per channel: %d\n",
	    bitDepth));
    if (fileGamma >= 0.0) {
	PngReportLine(chan, Tcl_ObjPrintf("\tFile gamma      : %f\n",
		fileGamma));
    } else {
	PngReportLine(chan, Tcl_ObjPrintf("\tFile gamma      : %s\n",
		"None"));
    }
    Tcl_Flush(chan);
}

/*
 * PngDecode --
 *	Runs the read after the recovery point is set: header, region,
 *	transformations, the whole image into rd->image, and the hand-over of
 *	the region to the photo.  Returns TCL_OK or TCL_ERROR; a library
 *	error does not return here but to the recovery point.  Changes the
 *	photo and rd->image; r is cut to the image.
 */

int
PngDecode(PngReader *rd, Tcl_Interp *interp, const char *name,
	const PngReadOptions *opt, Tk_PhotoHandle photo, OrvRegion *r)
{
    png_structp png = rd->png;
    png_infop info = rd->info;
    png_uint_32 imageWidth, imageHeight;
    int bitDepth, colorType, interlace;

    png_read_info(png, info);
    png_get_IHDR(png, info, &imageWidth, &imageHeight, &bitDepth,
	    &colorType, &interlace, nullptr, nullptr);

    /* libpng keeps both sizes within 1..2^31-1. */
    int status = OrvClipRegion(interp, photo, (int) imageWidth,
	    (int) imageHeight, r);
    if (status == ORV_REGION_EMPTY) {
	return TCL_OK;
    }
    if (status != TCL_OK) {
	return TCL_ERROR;
    }

    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);

    /* The file's gamma, for the report only. */
    double fileGamma = PNG_GAMMA_UNKNOWN;
    if (!png_get_gAMA(png, info, &fileGamma)) {
	fileGamma = PNG_GAMMA_UNKNOWN;
    }
    int storedChannels = png_get_channels(png, info);

    png_set_scale_16(png);
    png_set_expand(png);
    int intent;
    if (png_get_sRGB(png, info, &intent)) {
	png_set_sRGB(png, info, intent);
    } else {
	png_set_gamma(png, 1.0, opt->gamma);
    }
    bool fileAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0
	    || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (fileAlpha) {
	if (!opt->matte) {
	    png_set_strip_alpha(png);
	}
    } else if (opt->alpha >= 0.0f) {
	png_set_add_alpha(png, (png_uint_32) (opt->alpha * 255.0f),
		PNG_FILLER_AFTER);
    }

    if (opt->verbose) {
	PngReport(name, imageWidth, imageHeight, storedChannels, bitDepth,
		fileGamma);
    }

    png_read_update_info(png, info);
    int pixelSize = png_get_channels(png, info);
    png_size_t rowBytes = png_get_rowbytes(png, info);

    block.width = r->width;
    block.height = r->height;
    block.pixelSize = pixelSize;
    if (!(colorType & PNG_COLOR_MASK_COLOR)) {
	block.offset[1] = block.offset[2] = block.offset[0];
    }
    bool scaleAlpha = false;
    if (fileAlpha) {
	block.offset[3] = opt->matte ? pixelSize - 1 : 0;
	scaleAlpha = opt->matte && opt->alpha >= 0.0f;
    } else {
	block.offset[3] = opt->alpha >= 0.0f ? pixelSize - 1 : 0;
    }

    /* Row pointers and rows in one buffer, its size checked. */
    size_t rowSpace = rowBytes + sizeof(png_bytep);
    if (rowBytes > (png_size_t) INT_MAX
	    || rowSpace > (size_t) -1 / imageHeight) {
	Tcl_AppendResult(interp, "not enough free memory for image buffer",
		(char *) nullptr);
	return TCL_ERROR;
    }
    if (!rd->image.Allocate(rowSpace * imageHeight, interp)) {
	return TCL_ERROR;
    }
    png_bytep *rows = (png_bytep *) rd->image.Get();
    png_bytep pixels = rd->image.Get() + sizeof(png_bytep) * imageHeight;
    for (png_uint_32 y = 0; y < imageHeight; y++) {
	rows[y] = pixels + (size_t) y * rowBytes;
    }
    png_read_image(png, rows);

    block.pitch = (int) rowBytes;
    block.pixelPtr = rows[r->srcY] + (size_t) r->srcX * pixelSize;

    if (scaleAlpha) {
	unsigned char scaled[256];	/* Alpha byte -> byte * alpha. */
	for (int a = 0; a < 256; a++) {
	    scaled[a] = (unsigned char) ((float) a * opt->alpha);
	}
	for (int y = 0; y < block.height; y++) {
	    unsigned char *p = block.pixelPtr + (size_t) y * block.pitch
		    + block.offset[3];
	    for (int x = 0; x < block.width; x++, p += pixelSize) {
		*p = scaled[*p];
	    }
	}
    }

    return OrvBase_PutPhotoBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, r->height, block.offset[3] == 0
	    ? TK_PHOTO_COMPOSITE_SET : TK_PHOTO_COMPOSITE_OVERLAY);
}

/*
 * PngReadImage --
 *	The reader core: parses the options, creates the info structures,
 *	sets the recovery point and decodes.  Returns TCL_OK or TCL_ERROR
 *	with the message in the result.  Holds nothing that needs releasing:
 *	rd owns the library objects and the image buffer.
 */

int
PngReadImage(PngReader *rd, Tcl_Interp *interp, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    PngReadOptions opt = {1, -1.0f, 1.0f, 0};

    if (PngParseReadOptions(interp, format, &opt) != TCL_OK) {
	return TCL_ERROR;
    }
    rd->info = png_create_info_struct(rd->png);
    if (rd->info == nullptr) {
	return TCL_ERROR;
    }
    rd->endInfo = png_create_info_struct(rd->png);
    if (rd->endInfo == nullptr) {
	return TCL_ERROR;
    }
    PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(rd->png);
    if (setjmp(ctx->jmpbuf)) {
	return TCL_ERROR;
    }
    return PngDecode(rd, interp, name, &opt, photo, r);
}

/* --- Writing --------------------------------------------------------- */

/*
 * PngCopyRow --
 *	Gathers one output row of `bytes` bytes per pixel from a block row:
 *	red (or grey), green, blue from their offsets, alpha from alphaOffset.
 */

void
PngCopyRow(unsigned char *out, const unsigned char *src,
	const Tk_PhotoImageBlock *block, int bytes, int alphaOffset)
{
    const int size = block->pixelSize;
    const int r = block->offset[0], g = block->offset[1];
    const int b = block->offset[2];
    int x, n = block->width;

    switch (bytes) {
    case 1:
	for (x = 0; x < n; x++, src += size) {
	    *out++ = src[r];
	}
	break;
    case 2:
	for (x = 0; x < n; x++, src += size) {
	    *out++ = src[r];
	    *out++ = src[alphaOffset];
	}
	break;
    case 3:
	for (x = 0; x < n; x++, src += size) {
	    *out++ = src[r];
	    *out++ = src[g];
	    *out++ = src[b];
	}
	break;
    default:
	for (x = 0; x < n; x++, src += size) {
	    *out++ = src[r];
	    *out++ = src[g];
	    *out++ = src[b];
	    *out++ = src[alphaOffset];
	}
	break;
    }
}

/*
 * PngEncode --
 *	Runs the write after the recovery point is set: header, text chunks,
 *	the seven passes of rows and the end.  Returns TCL_OK or TCL_ERROR;
 *	a library error does not return here but to the recovery point.
 *	Uses wr->row when the block's pixels must be rearranged.
 */

int
PngEncode(PngWriter *wr, Tcl_Interp *interp, Tcl_Obj *const *objv,
	int pairs, Tk_PhotoImageBlock *block)
{
    png_structp png = wr->png;
    png_infop info = wr->info;
    const int *off = block->offset;

    /*
     * Layout from the block: coloured when green or blue lie elsewhere
     * than red; alpha when the pixel goes on past red and blue.  The alpha
     * byte is the one after the last colour byte (for Tk's blocks that is
     * also the byte after red and blue).
     */
    bool colour = off[1] != off[0] || off[2] != off[0];
    int alphaOffset = OrvFindAlpha(block);
    bool alpha = block->pixelSize > (off[0] > off[2] ? off[0] : off[2]) + 1
	    && alphaOffset >= 0;
    int colorType, bytes;
    if (colour) {
	colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
	bytes = alpha ? 4 : 3;
    } else {
	colorType = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
	bytes = alpha ? 2 : 1;
    }

    png_set_IHDR(png, info, (png_uint_32) block->width,
	    (png_uint_32) block->height, 8, colorType, PNG_INTERLACE_ADAM7,
	    PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    for (int i = 0; i < pairs; i++) {
	png_text text;
	int length;
	if (wr->latin1 == nullptr) {
	    wr->latin1 = Tcl_GetEncoding(nullptr, "iso8859-1");
	}
	memset(&text, 0, sizeof(text));
	text.key = PngLatin1(wr->latin1, objv[1 + 2 * i], wr->key.Get(),
		&length);
	text.text = PngLatin1(wr->latin1, objv[2 + 2 * i], wr->text.Get(),
		&length);
	text.text_length = (size_t) length;
	text.compression = text.text_length > PNG_TEXT_PLAIN_MAX
		? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
	png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);

    /*
     * Rows go straight from the block when its pixels already are the
     * output pixels; otherwise through one row buffer, filled only for
     * the rows that the pass takes (libpng skips the others unread).
     */
    const unsigned char *first = block->pixelPtr;
    bool direct = block->pixelSize == bytes && off[0] == 0
	    && (!colour || (off[1] == 1 && off[2] == 2))
	    && (!alpha || alphaOffset == bytes - 1);
    if (direct) {
	for (int pass = 0; pass < passes; pass++) {
	    for (int y = 0; y < block->height; y++) {
		png_write_row(png, first + (size_t) y * block->pitch);
	    }
	}
    } else {
	if (!wr->row.Allocate((size_t) block->width * bytes, interp)) {
	    return TCL_ERROR;
	}
	unsigned char *row = wr->row.Get();
	for (int pass = 0; pass < passes; pass++) {
	    for (int y = 0; y < block->height; y++) {
		if (passes == 1 || PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
		    PngCopyRow(row, first + (size_t) y * block->pitch, block,
			    bytes, alphaOffset);
		}
		png_write_row(png, row);
	    }
	}
    }
    png_write_end(png, nullptr);
    return TCL_OK;
}

/*
 * PngWriteImage --
 *	The writer core: splits the format list, sets the recovery point and
 *	encodes.  Returns TCL_OK or TCL_ERROR with the message in the result.
 *	Holds nothing that needs releasing: wr owns it all.
 */

int
PngWriteImage(PngWriter *wr, Tcl_Interp *interp, Tcl_Obj *format,
	Tk_PhotoImageBlock *block)
{
    int objc;
    Tcl_Obj **objv;

    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    int pairs = objc < 2 ? 0 : (objc - 1) / 2;
    PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(wr->png);
    if (setjmp(ctx->jmpbuf)) {
	return TCL_ERROR;
    }
    return PngEncode(wr, interp, objv, pairs, block);
}

/* --- The format's traits for the shared skeleton --------------------- */

struct PngTraits {
    typedef OrvPlainState State;
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 0x89;
    static const bool readAhead = false;
    /* A file whose last bytes cannot be flushed is not written. */
    static const bool closeFails = true;

    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return PngCheckHeader(&st->stream, widthPtr, heightPtr);
    }

    /* Creates the read structure over the stream and runs the core. */
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	PngErrorContext ctx;
	PngReader rd;
	ctx.interp = interp;
	rd.png = png_create_read_struct(ORV_PNG_VERSION, &ctx, PngErrorProc,
		PngWarningProc);
	if (rd.png == nullptr) {
	    return TCL_ERROR;
	}
	png_set_read_fn(rd.png, &st->stream, PngReadData);
	/* Skipped unread: a header claiming 2 GB makes libpng take no such
	 * memory. */
	png_set_keep_unknown_chunks(rd.png, PNG_HANDLE_CHUNK_NEVER,
		pngIgnoredChunks, PNG_IGNORED_CHUNKS);
	return PngReadImage(&rd, interp, name, format, photo, r);
    }

    /* Creates the write structures over the stream and runs the core. */
    static int Write(Tcl_Interp *interp, OrvBase_Stream *stream,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block) {
	PngErrorContext ctx;
	PngWriter wr;
	ctx.interp = interp;
	wr.png = png_create_write_struct(ORV_PNG_VERSION, &ctx, PngErrorProc,
		PngWarningProc);
	if (wr.png == nullptr) {
	    return TCL_ERROR;
	}
	wr.info = png_create_info_struct(wr.png);
	if (wr.info == nullptr) {
	    return TCL_ERROR;
	}
	png_set_write_fn(wr.png, stream, PngWriteData, PngFlushData);
	return PngWriteImage(&wr, interp, format, block);
    }
};

ORV_PHOTO_PROCS(Png, PngTraits)

} // namespace

ORV_PHOTO_FORMAT(pngFormat, "png", Png);
