/*
 * pcxRead.cpp --
 *
 *	The photo format "pcx", reading side: ZSoft PCX images of four
 *	kinds read into photos (monochrome, 16 colours from the header's
 *	colour map in one plane of 2 or 4 bits or in four planes of 1 bit,
 *	256 colours with the palette after the last scanline, true colour in
 *	three planes), plain or run-length coded: the scanlines of each
 *	kind turned into pixels on their way to the photo.  The header, the
 *	options and the report are in pcxHeader.cpp, the run-length code in
 *	pcxRle.cpp.
 */

#include <stdio.h>
#include <string.h>

#include "pcx.h"
#include "pcxRle.h"
#include "orvHandOver.h"

namespace {

/* Everything one image read needs besides its buffers. */
struct PcxReader {
    Tcl_Interp *interp;		/* For messages and the photo calls. */
    Tk_PhotoHandle photo;	/* The photo filled. */
    const OrvRegion *region;	/* The region, cut to the image. */
    OrvReader *in;		/* The image data. */
    PcxRunState run;		/* Run carried across lines; starts empty. */
    bool encoded;		/* Run-length coded data. */
    int width, height;		/* Image size from the header. */
    int bytesPerLine;		/* Bytes of one plane line. */
};

/*
 * PcxEndOfFile --
 *	Leaves the message for data that ends inside the given scanline
 *	(under strict reading, the count of the rows that came).  Returns
 *	TCL_ERROR.
 */

int
PcxEndOfFile(PcxReader *rd, int row)
{
    if (OrvDataEnded(rd->interp, row, rd->height) != TCL_OK) {
	return TCL_ERROR;
    }
    char text[64];
    snprintf(text, sizeof(text), "Unexpected end-of-file while scanline %d",
	    row);
    return OrvFail(rd->interp, ORV_ERR_TRUNCATED, text);
}

/*
 * PcxStartRows --
 *	Readies the hand-over of the region's rows as opaque pixels of red,
 *	green, blue and alpha bytes, with every alpha byte of the buffer set
 *	to 255 (the converters write the colours only).  Opaque rows of this
 *	layout are what Tk stores.  Returns TCL_OK, or TCL_ERROR with a
 *	message when there is no memory.
 */

int
PcxStartRows(PcxReader *rd, OrvPhotoRows *out)
{
    const OrvRegion *r = rd->region;
    if (out->Start(rd->interp, rd->photo, r, 4, 4 * r->width, 0,
	    ORV_ROWS_OPAQUE) != TCL_OK) {
	return TCL_ERROR;
    }
    memset(out->Row(0), 255, (size_t) out->Capacity() * 4 * r->width);
    return TCL_OK;
}

/*
 * PcxReadRows --
 *	The row loop of the kinds that show each row as soon as it is read:
 *	decodes scanlines of count bytes (keeping the first keep of them in
 *	line) down to the last row of the region, drops the rows above it,
 *	and for each row of the region lets convert(out) turn line into
 *	rd->region->width opaque pixels at out; the rows go to the photo a
 *	few at a time, and those read before the data ends early go there
 *	too.  Returns TCL_OK or TCL_ERROR with a message.
 */

template <typename Convert>
int
PcxReadRows(PcxReader *rd, unsigned char *line, int keep, int count,
	Convert convert)
{
    const OrvRegion *r = rd->region;
    OrvPhotoRows out;
    if (PcxStartRows(rd, &out) != TCL_OK) {
	return TCL_ERROR;
    }
    const int rows = r->srcY + r->height;
    int held = 0;		/* Rows of the region in the buffer. */

    for (int y = 0; y < rows; y++) {
	if (!PcxReadLine(rd->in, line, keep, count, rd->encoded,
		&rd->run)) {
	    if (held > 0
		    && out.Put(y - held - r->srcY, held) != TCL_OK) {
		return TCL_ERROR;
	    }
	    return PcxEndOfFile(rd, y);
	}
	if (y < r->srcY) {
	    continue;
	}
	convert(out.Row(held));
	held++;
	if (held == out.Capacity() || y == rows - 1) {
	    if (out.Put(y + 1 - held - r->srcY, held) != TCL_OK) {
		return TCL_ERROR;
	    }
	    held = 0;
	}
    }
    return TCL_OK;
}

/*
 * PcxReadMono --
 *	Reads a monochrome image (one plane of 1 bit per pixel, a set bit
 *	white) down to the last row of the region, handing each row of the
 *	region to the photo.  Returns TCL_OK or TCL_ERROR with a message.
 */

int
PcxReadMono(PcxReader *rd)
{
    const OrvRegion *r = rd->region;
    const int need = (rd->width + 7) / 8;
    OrvBuffer line;
    if (!line.Allocate((size_t) need, rd->interp)) {
	return TCL_ERROR;
    }
    const unsigned char *bits = line.Get();
    return PcxReadRows(rd, line.Get(), need, rd->bytesPerLine,
	    [r, bits](unsigned char *o) {
	for (int j = 0; j < r->width; j++, o += 4) {
	    int x = r->srcX + j;
	    unsigned char v = ((bits[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
	    o[0] = o[1] = o[2] = v;
	}
    });
}

/*
 * PcxUnpackSixteen --
 *	Turns the plane lines of one scanline of a 16-colour image into one
 *	index byte per pixel, for the first bytes bytes of each plane line
 *	(8 / bits pixels each): one plane of bits (2 or 4) bits, leftmost
 *	pixel in the high bits, or four planes of 1 bit, bpl bytes apart,
 *	plane p holding bit p of each index.  spread[b] holds the eight bits
 *	of b, leftmost first, as eight bytes of 0 or 1.
 */

void
PcxUnpackSixteen(const unsigned char *in, int bytes, int planes, int bits,
	int bpl, const uint64_t *spread, unsigned char *out)
{
    if (planes == 4) {
	const unsigned char *p1 = in + bpl, *p2 = p1 + bpl, *p3 = p2 + bpl;
	for (int k = 0; k < bytes; k++, out += 8) {
	    uint64_t v = spread[in[k]] | (spread[p1[k]] << 1)
		    | (spread[p2[k]] << 2) | (spread[p3[k]] << 3);
	    memcpy(out, &v, 8);
	}
    } else if (bits == 4) {
	for (int k = 0; k < bytes; k++, out += 2) {
	    out[0] = in[k] >> 4;
	    out[1] = in[k] & 15;
	}
    } else {
	for (int k = 0; k < bytes; k++, out += 4) {
	    unsigned int b = in[k];
	    out[0] = (unsigned char) (b >> 6);
	    out[1] = (b >> 4) & 3;
	    out[2] = (b >> 2) & 3;
	    out[3] = b & 3;
	}
    }
}

/*
 * PcxReadSixteen --
 *	Reads an image of up to 16 colours (one plane of 2 or 4 bits per
 *	pixel, or four planes of 1 bit) down to the last row of the region,
 *	and hands each row of the region to the photo.  The colours are the
 *	entries of the header's colour map, red, green, blue, taken as they
 *	stand for 2-bit images too (no CGA palette rules, as ImageMagick
 *	reads them).  Returns TCL_OK or TCL_ERROR with a message.
 */

int
PcxReadSixteen(PcxReader *rd, const PcxHeader *h)
{
    const OrvRegion *r = rd->region;
    const int bits = h->bitsPerPixel;
    const int planes = h->planes;
    const int bpl = rd->bytesPerLine;
    /* Bytes of a plane line up to the region's right edge, and the
     * pixels they hold (at most 7 more than that edge). */
    const int perByte = 8 / bits;
    const int bytes = (r->srcX + r->width + perByte - 1) / perByte;
    OrvBuffer line, indices;
    if (!line.Allocate((size_t) planes * (size_t) bpl, rd->interp)
	    || !indices.Allocate((size_t) bytes * (size_t) perByte,
		rd->interp)) {
	return TCL_ERROR;
    }

    /* The 16 entries as opaque pixels of 4 bytes (the indices never
     * name the others). */
    uint32_t colours[256] = {};
    for (int i = 0; i < 16; i++) {
	unsigned char c[4];
	memcpy(c, h->colorMap + 3 * i, 3);
	c[3] = 255;
	memcpy(&colours[i], c, 4);
    }
    uint64_t spread[256];
    for (int b = 0; b < 256; b++) {
	unsigned char eight[8];
	for (int i = 0; i < 8; i++) {
	    eight[i] = (b >> (7 - i)) & 1;
	}
	memcpy(&spread[b], eight, 8);
    }

    const unsigned char *in = line.Get();
    unsigned char *idx = indices.Get();
    const int total = planes * bpl;
    return PcxReadRows(rd, line.Get(), total, total,
	    [=, &colours, &spread](unsigned char *o) {
	PcxUnpackSixteen(in, bytes, planes, bits, bpl, spread, idx);
	OrvExpandIndices(idx + r->srcX, (size_t) r->width, colours, o);
    });
}

/*
 * PcxReadIndexed --
 *	Reads a 256-colour image: every scanline (the palette can only be
 *	reached after the last one), keeping the indices of the region,
 *	then the palette when its marker follows (grey levels when it does
 *	not), and hands the region's rows to the photo.  Returns TCL_OK or
 *	TCL_ERROR with a message.
 */

int
PcxReadIndexed(PcxReader *rd)
{
    const OrvRegion *r = rd->region;
    OrvBuffer line, indices;
    int pitch;
    size_t size;
    if (!OrvImageBytes(r->width, r->height, 1, &pitch, &size)) {
	return OrvNoMemory(rd->interp);
    }
    if (!line.Allocate((size_t) rd->width, rd->interp)
	    || !indices.Allocate(size, rd->interp)) {
	return TCL_ERROR;
    }
    indices.AdviseLarge(size);
    const bool whole = r->srcX == 0 && r->width == rd->width;

    for (int y = 0; y < rd->height; y++) {
	bool inRegion = y >= r->srcY && y < r->srcY + r->height;
	unsigned char *dest = line.Get();
	if (inRegion && whole) {
	    dest = indices.Get() + (size_t) (y - r->srcY) * r->width;
	}
	if (!PcxReadLine(rd->in, dest, rd->width, rd->bytesPerLine,
		rd->encoded, &rd->run)) {
	    return PcxEndOfFile(rd, y);
	}
	if (inRegion && !whole) {
	    memcpy(indices.Get() + (size_t) (y - r->srcY) * r->width,
		    line.Get() + r->srcX, (size_t) r->width);
	}
    }

    /*
     * The palette, 256 entries of red, green, blue, kept as opaque pixels
     * of 4 bytes; grey levels when there is none.
     */
    unsigned char palette[PCX_PALETTE_SIZE];
    uint32_t colours[256];
    unsigned char marker;
    bool havePalette = rd->in->GetBytes(&marker, 1)
	    && marker == PCX_PALETTE_MARKER;
    if (havePalette && !rd->in->GetBytes(palette, PCX_PALETTE_SIZE)) {
	return OrvFail(rd->interp, ORV_ERR_TRUNCATED,
		"Unexpected end-of-file while reading colormap");
    }
    for (int i = 0; i < 256; i++) {
	unsigned char c[4];
	for (int k = 0; k < 3; k++) {
	    c[k] = havePalette ? palette[3 * i + k] : (unsigned char) i;
	}
	c[3] = 255;
	memcpy(&colours[i], c, 4);
    }

    /* The region's rows, a few at a time, turned into pixels. */
    OrvPhotoRows out;
    if (out.Start(rd->interp, rd->photo, r, 4, 4 * r->width, 0,
	    ORV_ROWS_OPAQUE) != TCL_OK) {
	return TCL_ERROR;
    }
    const size_t w = (size_t) r->width;
    for (int y = 0; y < r->height; ) {
	int n = r->height - y < out.Capacity() ? r->height - y
		: out.Capacity();
	for (int i = 0; i < n; i++) {
	    OrvExpandIndices(indices.Get() + (size_t) (y + i) * w, w, colours,
		    out.Row(i));
	}
	if (out.Put(y, n) != TCL_OK) {
	    return TCL_ERROR;
	}
	y += n;
    }
    return TCL_OK;
}

/*
 * PcxReadTrueColour --
 *	Reads a true-colour image (planes red, green, blue of 8 bits) down
 *	to the last row of the region, one scanline at a time (its three
 *	plane lines decoded as one sequence, since runs carry over from one
 *	to the next), and hands each row of the region to the photo.
 *	Returns TCL_OK or TCL_ERROR with a message.
 */

int
PcxReadTrueColour(PcxReader *rd)
{
    const OrvRegion *r = rd->region;
    const int bpl = rd->bytesPerLine;
    OrvBuffer line;
    if (!line.Allocate(3 * (size_t) bpl, rd->interp)) {
	return TCL_ERROR;
    }
    const unsigned char *red = line.Get() + r->srcX;
    const unsigned char *green = red + bpl;
    const unsigned char *blue = green + bpl;
    return PcxReadRows(rd, line.Get(), 3 * bpl, 3 * bpl,
	    [r, red, green, blue](unsigned char *o) {
	for (int j = 0; j < r->width; j++, o += 4) {
	    o[0] = red[j];
	    o[1] = green[j];
	    o[2] = blue[j];
	}
    });
}

/*
 * PcxDecodeImage --
 *	Reads the image data after the header into the region of the photo
 *	(already grown to hold it).  Refuses plane/bit pairs other than
 *	(1, 1), (1, 2), (1, 4), (4, 1), (1, 8) and (3, 8), and plane lines
 *	shorter than the image width needs.  Returns TCL_OK or TCL_ERROR
 *	with a message.
 */

int
PcxDecodeImage(Tcl_Interp *interp, OrvReader *in,
	const PcxHeader *h, int width, int height, Tk_PhotoHandle photo,
	const OrvRegion *r)
{
    enum { MONO, SIXTEEN, INDEXED, TRUE_COLOUR } kind;
    if (h->planes == 1 && h->bitsPerPixel == 1) {
	kind = MONO;
    } else if ((h->planes == 1
	    && (h->bitsPerPixel == 2 || h->bitsPerPixel == 4))
	    || (h->planes == 4 && h->bitsPerPixel == 1)) {
	kind = SIXTEEN;
    } else if (h->planes == 1 && h->bitsPerPixel == 8) {
	kind = INDEXED;
    } else if (h->planes == 3 && h->bitsPerPixel == 8) {
	kind = TRUE_COLOUR;
    } else {
	char text[80];
	snprintf(text, sizeof(text),
		"Image has invalid channel/bpp combination: (%d, %d)",
		h->planes, h->bitsPerPixel);
	return OrvFail(interp, ORV_ERR_UNSUPPORTED, text);
    }

    /* Bytes of one plane line that hold pixels (width is at most 65536). */
    const int need = (width * h->bitsPerPixel + 7) / 8;
    if (h->bytesPerLine < need) {
	char text[100];
	snprintf(text, sizeof(text),
		"Image has too few bytes per line: %d (width %d needs %d)",
		(int) h->bytesPerLine, width, need);
	return OrvFail(interp, ORV_ERR_MALFORMED, text);
    }

    PcxReader rd;
    rd.interp = interp;
    rd.photo = photo;
    rd.region = r;
    rd.in = in;
    rd.run.value = 0;
    rd.run.count = 0;
    rd.encoded = h->encoding != 0;
    rd.width = width;
    rd.height = height;
    rd.bytesPerLine = h->bytesPerLine;

    switch (kind) {
    case MONO:
	return PcxReadMono(&rd);
    case SIXTEEN:
	return PcxReadSixteen(&rd, h);
    case INDEXED:
	return PcxReadIndexed(&rd);
    default:
	return PcxReadTrueColour(&rd);
    }
}

} // namespace

int
PcxTraits::Read(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    OrvReader *in = &st->in;
    PcxOptions opts;
    if (PcxParseOptions(interp, format, &opts) != TCL_OK) {
	return TCL_ERROR;
    }
    PcxHeader h;
    int width, height;
    if (!PcxCheckHeader(in, &width, &height, &h)) {
	return OrvFail(interp, ORV_ERR_HEADER, "Can't read PCX header.");
    }
    if (opts.verbose) {
	PcxReportHeader(&h, name, "Reading image:");
    }
    int status = OrvCutRegionAndGrow(interp, photo, width, height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    return PcxDecodeImage(interp, in, &h, width, height, photo, r);
}
