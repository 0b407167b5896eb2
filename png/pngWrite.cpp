/*
 * pngWrite.cpp --
 *
 *	The photo format "png", writing side: photos written as 8-bit
 *	interlaced PNG through libpng, with text chunks from the further
 *	pairs of the format list.
 */

#include <string.h>

#include "pngPlugin.h"

namespace {

/* Text longer than this many bytes is stored compressed (zTXt). */
const size_t PNG_TEXT_PLAIN_MAX = 1024;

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

/*
 * PngValidKey --
 *	Whether libpng takes a text chunk key (in ISO 8859-1): it must hold
 *	a printable character other than a blank.
 */

bool
PngValidKey(const char *key, int length)
{
    for (int i = 0; i < length; i++) {
	unsigned char c = (unsigned char) key[i];
	if ((c > 32 && c < 127) || c > 160) {
	    return true;
	}
    }
    return false;
}

/* Writes length bytes to the call's output; "Write Error" when it
 * fails. */
void
PngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    OrvWriter *out = (OrvWriter *) png_get_io_ptr(png);
    out->Bytes(data, length);
    if (out->Failed()) {
	PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(png);
	ctx->kind = ORV_ERR_IO;
	png_error(png, "Write Error");
    }
}

/* The output needs no flushing. */
void
PngFlushData(png_structp)
{
}

/*
 * PngPrepare --
 *	Gives the write structures the header and the text chunks, after
 *	setting the recovery point.  Returns TCL_OK or TCL_ERROR with the
 *	message.  Holds nothing that needs releasing.
 */

int
PngPrepare(PngWriteState *wr, Tcl_Interp *interp, Tcl_Obj *const *objv,
	int pairs, Tk_PhotoImageBlock *block)
{
    png_structp png = wr->png;
    png_infop info = wr->info;
    const int colorType = wr->colour
	    ? (wr->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB)
	    : (wr->alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY);
    if (setjmp(wr->ctx.jmpbuf)) {
	return TCL_ERROR;
    }
    png_set_IHDR(png, info, (png_uint_32) block->width,
	    (png_uint_32) block->height, 8, colorType, PNG_INTERLACE_ADAM7,
	    PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    for (int i = 0; i < pairs; i++) {
	png_text text;
	int keyLength, length;
	if (wr->latin1 == nullptr) {
	    wr->latin1 = Tcl_GetEncoding(nullptr, "iso8859-1");
	}
	memset(&text, 0, sizeof(text));
	text.key = PngLatin1(wr->latin1, objv[1 + 2 * i], wr->key.Get(),
		&keyLength);
	text.text = PngLatin1(wr->latin1, objv[2 + 2 * i], wr->text.Get(),
		&length);
	text.text_length = (size_t) length;
	text.compression = text.text_length > PNG_TEXT_PLAIN_MAX
		? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
	/* libpng would refuse the key only once the header is out. */
	if (!PngValidKey(text.key, keyLength)) {
	    return OrvFail(interp, ORV_ERR_OPTION, text.compression
		    == PNG_TEXT_COMPRESSION_zTXt ? "zTXt" : "tEXt",
		    ": invalid keyword");
	}
	png_set_text(png, info, &text, 1);
    }
    return TCL_OK;
}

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
 *	Runs the write after the recovery point is set: the chunks before
 *	the data, the seven passes of rows and the end.  Returns TCL_OK or
 *	TCL_ERROR; a library error does not return here but to the recovery
 *	point.  Uses wr->row when the block's pixels must be rearranged.
 */

int
PngEncode(PngWriteState *wr, Tcl_Interp *interp, Tk_PhotoImageBlock *block)
{
    png_structp png = wr->png;
    const int *off = block->offset;
    const int bytes = wr->bytes;

    png_write_info(png, wr->info);
    int passes = png_set_interlace_handling(png);

    /*
     * Rows go straight from the block when its pixels already are the
     * output pixels; otherwise through one row buffer, filled only for
     * the rows that the pass takes (libpng skips the others unread).
     */
    const unsigned char *first = block->pixelPtr;
    bool direct = block->pixelSize == bytes && off[0] == 0
	    && (!wr->colour || (off[1] == 1 && off[2] == 2))
	    && (!wr->alpha || wr->alphaOffset == bytes - 1);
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
			    bytes, wr->alphaOffset);
		}
		png_write_row(png, row);
	    }
	}
    }
    png_write_end(png, nullptr);
    return TCL_OK;
}

/* Sets the recovery point and runs PngEncode.  Holds nothing that needs
 * releasing. */
int
PngEncodeCall(PngWriteState *wr, Tcl_Interp *interp, Tk_PhotoImageBlock *block)
{
    if (setjmp(wr->ctx.jmpbuf)) {
	return TCL_ERROR;
    }
    return PngEncode(wr, interp, block);
}

} // namespace

int
PngTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, WriteState *wr)
{
    int objc;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    int pairs = objc < 2 ? 0 : (objc - 1) / 2;

    /*
     * Layout from the block: coloured when green or blue lie elsewhere
     * than red; alpha when the pixel goes on past red and blue.  The alpha
     * byte is the one after the last colour byte (for Tk's blocks that is
     * also the byte after red and blue).
     */
    const int *off = block->offset;
    wr->colour = off[1] != off[0] || off[2] != off[0];
    wr->alphaOffset = OrvFindAlpha(block);
    wr->alpha = block->pixelSize > (off[0] > off[2] ? off[0] : off[2]) + 1
	    && wr->alphaOffset >= 0;
    wr->bytes = (wr->colour ? 3 : 1) + (wr->alpha ? 1 : 0);

    wr->ctx.interp = interp;
    wr->ctx.kind = nullptr;
    wr->png = png_create_write_struct(ORV_PNG_VERSION, &wr->ctx,
	    PngErrorProc, PngWarningProc);
    if (wr->png == nullptr) {
	return OrvNoMemory(interp);
    }
    wr->info = png_create_info_struct(wr->png);
    if (wr->info == nullptr) {
	return OrvNoMemory(interp);
    }
    return PngPrepare(wr, interp, objv, pairs, block);
}

int
PngTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	WriteState *wr, Tk_PhotoImageBlock *block)
{
    png_set_write_fn(wr->png, out, PngWriteData, PngFlushData);
    return PngEncodeCall(wr, interp, block);
}
