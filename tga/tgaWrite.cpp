/*
 * tgaWrite.cpp --
 *
 *	The photo format "tga", writing side: true-colour TGA with its rows
 *	from the top, 24 bits for an opaque photo and 32 bits with 8 alpha
 *	bits otherwise, run-length coded (the default) or plain, with the
 *	2.0 footer (no extension or developer area).
 */

#include <string.h>

#include "tga.h"

namespace {

/* The options, read and write alike. */
const char *const tgaCompressionModes[] = {"none", "rle", nullptr};
const OrvOption tgaOptions[] = {
    OrvEnum("-compression", tgaCompressionModes),
    {}
};
enum { TGA_OPT_COMPRESSION, TGA_OPTIONS };

/* Bytes of output gathered before they go to the writer. */
enum { TGA_OUT_CHUNK = 65536 };

/*
 * TgaStoredRow --
 *	Turns one row of the block into stored pixels at out: blue, green,
 *	red (and alpha when pixelBytes is 4); and, for the run-length coder,
 *	each pixel's stored bytes as one number at keys (null: not wanted).
 */

void
TgaStoredRow(const Tk_PhotoImageBlock *block, int y, int alphaOffset,
	int pixelBytes, unsigned char *out, uint32_t *keys)
{
    const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch;
    const int ro = block->offset[0], go = block->offset[1],
	    bo = block->offset[2];
    for (int x = 0; x < block->width; x++, p += block->pixelSize) {
	unsigned a = pixelBytes == 4 ? p[alphaOffset] : 0;
	out[0] = p[bo];
	out[1] = p[go];
	out[2] = p[ro];
	if (pixelBytes == 4) {
	    out[3] = (unsigned char) a;
	}
	if (keys != nullptr) {
	    keys[x] = (uint32_t) p[bo] | ((uint32_t) p[go] << 8)
		    | ((uint32_t) p[ro] << 16) | ((uint32_t) a << 24);
	}
	out += pixelBytes;
    }
}

/*
 * TgaEncodeRow --
 *	Run-length codes one row of width stored pixels of pb bytes into out
 *	(at most width * (pb + 1) bytes), comparing the pixels by their keys
 *	(TgaStoredRow): two or more equal pixels make a run packet, other
 *	pixels raw packets, each of at most 128 pixels; packets stay within
 *	the row.  Returns the bytes written.
 */

size_t
TgaEncodeRow(const unsigned char *row, const uint32_t *keys, int width,
	int pb, unsigned char *out)
{
    unsigned char *o = out;
    int x = 0;
    while (x < width) {
	const unsigned char *p = row + (size_t) x * pb;
	int n = 1;
	while (x + n < width && n < TGA_MAX_RUN && keys[x + n] == keys[x]) {
	    n++;
	}
	if (n >= 2) {
	    *o++ = (unsigned char) (0x80 | (n - 1));
	    memcpy(o, p, (size_t) pb);
	    o += pb;
	    x += n;
	    continue;
	}
	/* Raw pixels up to the next pair of equal ones. */
	n = 1;
	while (x + n < width && n < TGA_MAX_RUN
		&& !(x + n + 1 < width && keys[x + n] == keys[x + n + 1])) {
	    n++;
	}
	*o++ = (unsigned char) (n - 1);
	memcpy(o, p, (size_t) n * pb);
	o += (size_t) n * pb;
	x += n;
    }
    return (size_t) (o - out);
}

} // namespace

int
TgaParseOptions(Tcl_Interp *interp, Tcl_Obj *format, int *compressionPtr)
{
    OrvOptionValue v[TGA_OPTIONS];
    if (OrvParseOptions(interp, format, tgaOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    *compressionPtr = v[TGA_OPT_COMPRESSION].given
	    ? v[TGA_OPT_COMPRESSION].integer : 1;
    return TCL_OK;
}

int
TgaTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, TgaWriteState *ws)
{
    if (TgaParseOptions(interp, format, &ws->compression) != TCL_OK) {
	return TCL_ERROR;
    }
    if (OrvCheckWriteSides(interp, block, TGA_MAX_SIDE, "TGA") != TCL_OK) {
	return TCL_ERROR;
    }
    return TCL_OK;
}

int
TgaTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *,
	TgaWriteState *ws, Tk_PhotoImageBlock *block)
{
    /* 32 bits only when some pixel is not opaque. */
    int alphaOffset = OrvFindAlpha(block);
    bool alpha = false;
    for (int y = 0; alphaOffset >= 0 && y < block->height && !alpha; y++) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch
		+ alphaOffset;
	for (int x = 0; x < block->width; x++, p += block->pixelSize) {
	    if (*p != 255) {
		alpha = true;
		break;
	    }
	}
    }
    const int pb = alpha ? 4 : 3;

    unsigned char h[TGA_HEADER_SIZE] = {};
    h[2] = (unsigned char) (TGA_TYPE_TRUE
	    | (ws->compression ? TGA_TYPE_RLE : 0));
    h[12] = (unsigned char) block->width;
    h[13] = (unsigned char) (block->width >> 8);
    h[14] = (unsigned char) block->height;
    h[15] = (unsigned char) (block->height >> 8);
    h[16] = (unsigned char) (8 * pb);
    h[17] = (unsigned char) (TGA_DESC_TOP | (alpha ? 8 : 0));
    out->Bytes(h, sizeof(h));

    /* One stored row, its pixels' keys, its coded form, and output
     * gathered in chunks. */
    const size_t rowBytes = (size_t) block->width * pb;
    OrvBuffer row, keys, coded;
    if (!row.Allocate(rowBytes, interp)
	    || !keys.Allocate(4 * (size_t) block->width, interp)
	    || !coded.Allocate(rowBytes + (size_t) block->width
		+ TGA_OUT_CHUNK, interp)) {
	return TCL_ERROR;
    }
    uint32_t *rowKeys = (uint32_t *) keys.Get();
    size_t held = 0;
    for (int y = 0; y < block->height && !out->Failed(); y++) {
	TgaStoredRow(block, y, alphaOffset, pb, row.Get(),
		ws->compression ? rowKeys : nullptr);
	if (ws->compression) {
	    held += TgaEncodeRow(row.Get(), rowKeys, block->width, pb,
		    coded.Get() + held);
	    if (held >= TGA_OUT_CHUNK) {
		out->Bytes(coded.Get(), held);
		held = 0;
	    }
	} else {
	    out->Bytes(row.Get(), rowBytes);
	}
    }
    out->Bytes(coded.Get(), held);

    /* The 2.0 footer: no extension area, no developer area. */
    static const unsigned char footer[TGA_FOOTER_SIZE] = {
	0, 0, 0, 0, 0, 0, 0, 0,
	'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-',
	'X', 'F', 'I', 'L', 'E', '.', '\0'
    };
    out->Bytes(footer, sizeof(footer));
    return TCL_OK;
}
