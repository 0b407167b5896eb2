/*
 * pngWrite.cpp --
 *
 *	The photo format "png", writing side: photos written as 8-bit PNG
 *	through libpng, Adam7-interlaced unless "-interlace 0" says
 *	otherwise, at the zlib level of "-compression", with text chunks
 *	from the other pairs of the format list.  The image data itself is
 *	made in pngData.cpp.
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
 * The write options: the two words that are not text keys.  They are
 * written in full; every other word is the key of a text chunk.
 */
const OrvOption pngWriteOptions[] = {
    OrvBoolean("-interlace"),
    OrvInteger("-compression", 0, 9),
    {}
};
enum PngWriteOption {
    PNG_WRITE_INTERLACE, PNG_WRITE_COMPRESSION
};

/* The pairs that are not options are the text chunks, which PngPrepare
 * takes from the list. */
int
PngTextPair(void *, Tcl_Interp *, Tcl_Obj *, Tcl_Obj *)
{
    return TCL_OK;
}

/* Whether a key of the format list is one of the option words. */
bool
PngIsWriteOption(Tcl_Obj *word)
{
    const char *s = Tcl_GetString(word);
    for (const OrvOption *o = pngWriteOptions; o->name != nullptr; o++) {
	if (strcmp(s, o->name) == 0) {
	    return true;
	}
    }
    return false;
}

/*
 * PngPrepare --
 *	Gives the write structures the header and the text chunks of the
 *	pairs that are not options, after setting the recovery point.
 *	Returns TCL_OK or TCL_ERROR with the message.  Holds nothing that
 *	needs releasing.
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
	    (png_uint_32) block->height, 8, colorType,
	    wr->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
	    PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    for (int i = 0; i < pairs; i++) {
	if (PngIsWriteOption(objv[1 + 2 * i])) {
	    continue;
	}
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
    OrvOptionValue v[2];
    const OrvOptionRest texts = {PngTextPair, nullptr};
    if (OrvParseOptions(interp, format, pngWriteOptions, v, &texts)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (v[PNG_WRITE_INTERLACE].given) {
	wr->interlace = v[PNG_WRITE_INTERLACE].integer != 0;
    }
    if (v[PNG_WRITE_COMPRESSION].given) {
	wr->level = v[PNG_WRITE_COMPRESSION].integer;
    }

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
    return PngEncodeImage(interp, wr, block);
}
