/*
 * pcxHeader.cpp --
 *
 *	What the reading and the writing side of the photo format "pcx"
 *	share: the header's byte order and its check, the options
 *	("-compression", rle or none, the writer's choice, checked but not
 *	used by the reader; "-verbose", a report of the header on standard
 *	output) and the report.
 */

#include <stdio.h>
#include <string.h>

#include "pcx.h"

namespace {

/* The options, in table order; the enum indexes the table. */
const char *const pcxCompressionModes[] = {"none", "rle", nullptr};
const OrvOption pcxOptions[] = {
    OrvEnum("-compression", pcxCompressionModes).Worded(ORV_WORDING_OWN,
	    "Invalid compression mode", ": Must be \"none\" or \"rle\""),
    OrvBoolean("-verbose").Worded(ORV_WORDING_AFTER_TCL,
	    "Invalid verbose mode",
	    ": should be 1 or 0, on or off, true or false"),
    {}
};
enum { PCX_OPT_COMPRESSION, PCX_OPT_VERBOSE, PCX_OPTIONS };

} // namespace

void
PcxSwapHeader(PcxHeader *h)
{
    if (OrvBase_IsLittleEndian()) {
	return;
    }
    uint16_t *const fields[] = {
	&h->xMin, &h->yMin, &h->xMax, &h->yMax, &h->hDpi, &h->vDpi,
	&h->bytesPerLine, &h->paletteInfo
    };
    for (uint16_t *f : fields) {
	*f = (uint16_t) ((*f >> 8) | (*f << 8));
    }
}

int
PcxCheckHeader(OrvReader *in, int *widthPtr, int *heightPtr,
	PcxHeader *headerPtr)
{
    PcxHeader h;
    if (!in->GetBytes(&h, PCX_HEADER_SIZE)) {
	return 0;
    }
    PcxSwapHeader(&h);
    if (h.manufacturer != PCX_MANUFACTURER) {
	return 0;
    }
    bool known;
    if (h.bitsPerPixel == 1 || h.bitsPerPixel == 8) {
	known = h.planes == 1 || h.planes == 3 || h.planes == 4;
    } else {
	/* 4 or 16 colours in one plane. */
	known = (h.bitsPerPixel == 2 || h.bitsPerPixel == 4) && h.planes == 1;
    }
    if (!known) {
	return 0;
    }
    int width = (int) h.xMax - (int) h.xMin + 1;
    int height = (int) h.yMax - (int) h.yMin + 1;
    *widthPtr = width;
    *heightPtr = height;
    if (width <= 0 || height <= 0) {
	return 0;
    }
    if (headerPtr != nullptr) {
	*headerPtr = h;
    }
    return 1;
}

int
PcxParseOptions(Tcl_Interp *interp, Tcl_Obj *format, PcxOptions *opts)
{
    OrvOptionValue v[PCX_OPTIONS];
    if (OrvParseOptions(interp, format, pcxOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    /* Defaults: rle, not verbose. */
    opts->compression = v[PCX_OPT_COMPRESSION].given
	    ? v[PCX_OPT_COMPRESSION].integer : 1;
    opts->verbose = v[PCX_OPT_VERBOSE].given
	    ? v[PCX_OPT_VERBOSE].integer : 0;
    return TCL_OK;
}

void
PcxReportHeader(const PcxHeader *h, const char *name, const char *title)
{
    Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT);
    if (out == nullptr) {
	return;
    }
    OrvDString first;
    Tcl_DStringAppend(first.Get(), title, -1);
    Tcl_DStringAppend(first.Get(), " ", 1);
    Tcl_DStringAppend(first.Get(), name, -1);
    Tcl_DStringAppend(first.Get(), "\n", 1);
    Tcl_WriteChars(out, Tcl_DStringValue(first.Get()), -1);

    char line[80];
    snprintf(line, sizeof(line), "\tSize in pixel   : %d x %d\n",
	    (int) h->xMax - (int) h->xMin + 1,
	    (int) h->yMax - (int) h->yMin + 1);
    Tcl_WriteChars(out, line, -1);
    snprintf(line, sizeof(line), "\tNo. of channels : %d\n", h->planes);
    Tcl_WriteChars(out, line, -1);
    snprintf(line, sizeof(line), "\tBits per pixel  : %d\n", h->bitsPerPixel);
    Tcl_WriteChars(out, line, -1);
    snprintf(line, sizeof(line), "\tBytes per line  : %d\n",
	    (int) h->bytesPerLine);
    Tcl_WriteChars(out, line, -1);
    snprintf(line, sizeof(line), "\tRLE compression : %s\n",
	    h->encoding ? "yes" : "no");
    Tcl_WriteChars(out, line, -1);
    Tcl_Flush(out);
}

int
PcxTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    return PcxCheckHeader(&st->in, widthPtr, heightPtr, nullptr);
}
