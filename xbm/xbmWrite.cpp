/*
 * xbmWrite.cpp --
 *
 *	The photo format "xbm", writing side: photos written as X bitmap
 *	text, a bit set for every pixel that is not fully transparent.
 */

#include <stdio.h>

#include "xbm.h"

int
XbmTraits::Write(Tcl_Interp *, OrvWriter *out, const char *fileName,
	WriteState *, Tk_PhotoImageBlock *block)
{
    const char *name = OrvOutputName(fileName);
    const int alpha = OrvFindAlpha(block);

    /* The bitmap's name: the file's base name up to its first ".", made
     * a C identifier. */
    OrvDString ident;
    const char *base = OrvIdentifier(name, ident.Get());
    const int baseLength = Tcl_DStringLength(ident.Get());

    char number[TCL_INTEGER_SPACE + 2];
    out->Text("#define ");
    out->Text(base, (size_t) baseLength);
    snprintf(number, sizeof(number), "_width %d\n", block->width);
    out->Text(number);
    out->Text("#define ");
    out->Text(base, (size_t) baseLength);
    snprintf(number, sizeof(number), "_height %d\n", block->height);
    out->Text(number);
    out->Text("static char ");
    out->Text(base, (size_t) baseLength);
    out->Text("_bits[] = {\n");

    for (int y = 0; y < block->height; y++) {
	const unsigned char *pixel = block->pixelPtr + (size_t) y * block->pitch;
	char separator = ' ';
	char text[8];
	int value = 0, bits = 0;
	for (int x = 0; x < block->width; x++, pixel += block->pixelSize) {
	    if (alpha < 0 || pixel[alpha] != 0) {
		value |= 1 << bits;
	    }
	    if (++bits == 8) {
		snprintf(text, sizeof(text), "%c 0x%02x", separator, value);
		out->Text(text);
		separator = ',';
		value = bits = 0;
	    }
	}
	if (bits > 0) {
	    snprintf(text, sizeof(text), "%c 0x%02x", separator, value);
	    out->Text(text);
	}
	out->Text(y == block->height - 1 ? "};\n" : ",\n");
    }
    return TCL_OK;
}
