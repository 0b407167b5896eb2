/*
 * pcxWrite.cpp --
 *
 *	The photo format "pcx", writing side: photos written as true-colour
 *	PCX, run-length coded unless asked otherwise.
 */

#include <stdio.h>
#include <string.h>

#include "pcx.h"

// Checks a photo block and its options, then writes it as a header followed by each row's red,
// green and blue lines, run-length coded or plain. CheckWrite fills ws->opts, which Write and
// Written read, and Write leaves in ws->header what Written reports, so the calls must come in
// that order.
int
PcxTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, WriteState *ws)
{
    if (PcxParseOptions(interp, format, &ws->opts) != TCL_OK) {
	return TCL_ERROR;
    }
    if (block->width < 1 || block->height < 1
	    || block->width > PCX_MAX_WIDTH || block->height > PCX_MAX_HEIGHT) {
	char text[160];
	snprintf(text, sizeof(text), "Can't write an image of %d x %d pixels "
		"as PCX: the width must be 1 to %d, the height 1 to %d",
		block->width, block->height, PCX_MAX_WIDTH, PCX_MAX_HEIGHT);
	return OrvFail(interp, ORV_ERR_TOOBIG, text);
    }
    return TCL_OK;
}

void
PcxTraits::Written(WriteState *ws, const char *fileName)
{
    if (ws->opts.verbose) {
	PcxReportHeader(&ws->header, OrvOutputName(fileName),
		"Saving image:");
    }
}

int
PcxTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	WriteState *ws, Tk_PhotoImageBlock *block)
{
    const PcxOptions *opts = &ws->opts;
    PcxHeader *headerPtr = &ws->header;
    const int width = block->width;
    const int height = block->height;
    PcxHeader h;
    memset(&h, 0, sizeof(h));
    h.manufacturer = PCX_MANUFACTURER;
    h.version = 5;
    h.encoding = opts->compression ? 1 : 0;
    h.bitsPerPixel = 8;
    // The maxima are inclusive: a width of 640 is stored as 639. A width of 0 would wrap to 65535,
    // which the check in CheckWrite rules out.
    h.xMax = (uint16_t) (width - 1);
    h.yMax = (uint16_t) (height - 1);
    h.hDpi = h.vDpi = 300;
    h.planes = 3;
    h.bytesPerLine = (uint16_t) width;
    h.paletteInfo = 1;
    *headerPtr = h;

    // ws->header was copied before this call, so Written reports the fields as set above.
    PcxSwapHeader(&h);
    out->Bytes(&h, PCX_HEADER_SIZE);
    if (out->Failed()) {
	return OrvFail(interp, ORV_ERR_IO, "Can't write PCX header.");
    }

    /* One row as three plane lines, and its coded form. */
    const int rowBytes = 3 * width;
    OrvBuffer row, coded;
    // Coding can double a row, when no byte repeats and each needs a marker: 100 pixels are 300
    // bytes, at most 600 coded.
    if (!row.Allocate((size_t) rowBytes, interp)
	    || (opts->compression
		&& !coded.Allocate(2 * (size_t) rowBytes, interp))) {
	return TCL_ERROR;
    }
    unsigned char *red = row.Get();
    unsigned char *green = red + width;
    unsigned char *blue = green + width;
    // Offset 3, alpha, is not used: transparent pixels are written with their stored colour.
    const int o0 = block->offset[0];
    const int o1 = block->offset[1];
    const int o2 = block->offset[2];
    const int step = block->pixelSize;

    for (int y = 0; y < height; y++) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch;
	for (int j = 0; j < width; j++, p += step) {
	    red[j] = p[o0];
	    green[j] = p[o1];
	    blue[j] = p[o2];
	}
	const unsigned char *bytes = row.Get();
	int n = rowBytes;
	if (opts->compression) {
	    // The three lines are coded as one sequence, so a run may cross from one into the next: 10
	    // pixels of one grey are 30 equal bytes, coded as two.
	    n = PcxEncodeRow(row.Get(), rowBytes, coded.Get());
	    bytes = coded.Get();
	}
	out->Bytes(bytes, (size_t) n);
	if (out->Failed()) {
	    char text[64];
	    snprintf(text, sizeof(text), "Can't write %d bytes to image file.",
		    rowBytes);
	    return OrvFail(interp, ORV_ERR_IO, text);
	}
    }
    return TCL_OK;
}
