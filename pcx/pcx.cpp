/*
 * pcx.cpp --
 *
 *	The photo format "pcx": ZSoft PCX images of three kinds read into
 *	photos (monochrome, 256 colours with the palette after the last
 *	scanline, true colour in three planes), plain or run-length coded,
 *	and photos written as true-colour PCX, run-length coded unless asked
 *	otherwise.  Options: "-compression" (rle or none; the writer's
 *	choice, checked but not used by the reader) and "-verbose" (a report
 *	of the header on standard output).
 */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orvPhoto.h"
#include "pcx.h"

namespace {

enum {
    PCX_HEADER_SIZE = 128,	/* Bytes of the file header. */
    PCX_MANUFACTURER = 10,	/* First byte of every PCX file. */
    PCX_PALETTE_MARKER = 12,	/* Byte before a 256-colour palette. */
    PCX_PALETTE_SIZE = 768,	/* 256 entries of red, green, blue. */
    PCX_RUN_MARKER = 0xC0,	/* Bytes 0xC0..0xFF start a run whose
				 * count is the byte minus 0xC0. */
    PCX_MAX_RUN = 63,		/* Longest run one marker can give. */
    PCX_INPUT_SIZE = 65536,	/* Bytes taken from the stream at once. */
    PCX_MAX_WIDTH = 65535,	/* Widest image the writer can describe
				 * (bytesPerLine is 16 bits). */
    PCX_MAX_HEIGHT = 65536	/* Tallest image (yMax is 16 bits). */
};

/*
 * The 128-byte file header, in the order of the file.  The 16-bit fields
 * are stored least significant byte first; PcxSwapHeader turns them
 * between file and host order.
 */

struct PcxHeader {
    uint8_t manufacturer;	/* Always PCX_MANUFACTURER. */
    uint8_t version;		/* Not looked at; 5 when written. */
    uint8_t encoding;		/* 0: plain; else run-length coded. */
    uint8_t bitsPerPixel;	/* Bits per pixel of one plane: 1 or 8. */
    uint16_t xMin, yMin;	/* Top left corner. */
    uint16_t xMax, yMax;	/* Bottom right corner, inclusive. */
    uint16_t hDpi, vDpi;	/* Resolution; not looked at. */
    uint8_t colorMap[48];	/* 16-colour palette; not looked at. */
    uint8_t reserved;		/* 0. */
    uint8_t planes;		/* Plane lines per scanline: 1, 3 or 4. */
    uint16_t bytesPerLine;	/* Bytes of one plane line (decoded). */
    uint16_t paletteInfo;	/* Not looked at; 1 when written. */
    uint8_t filler[58];		/* 0. */
};

static_assert(sizeof(PcxHeader) == PCX_HEADER_SIZE, "header size");
static_assert(offsetof(PcxHeader, colorMap) == 16, "colorMap offset");
static_assert(offsetof(PcxHeader, planes) == 65, "planes offset");
static_assert(offsetof(PcxHeader, bytesPerLine) == 66, "bytesPerLine offset");
static_assert(offsetof(PcxHeader, filler) == 70, "filler offset");

/* Options from the format object. */
struct PcxOptions {
    int compression;		/* 1: rle (the default); 0: none. */
    int verbose;		/* Nonzero: report the header on stdout. */
};

/* The option words, in table order; looked up with unique abbreviations. */
const char *const pcxOptionNames[] = {"-compression", "-verbose", nullptr};
enum { PCX_OPT_COMPRESSION, PCX_OPT_VERBOSE };

/*
 * The run of a run-length coded image.  It carries over from one plane
 * line to the next and from one scanline to the next, and belongs to one
 * read alone.
 */

struct PcxRunState {
    uint8_t value;		/* The byte the run repeats. */
    uint8_t count;		/* Copies of value still to give; 0: none. */
};

/* Bytes of the image data, taken from the stream a block at a time. */
struct PcxInput {
    OrvBase_Stream *stream;	/* The byte source. */
    unsigned char *buf;		/* PCX_INPUT_SIZE bytes of storage. */
    const unsigned char *pos;	/* Next byte to deliver. */
    const unsigned char *end;	/* End of the bytes held in buf. */
};

/*
 * PcxSwapHeader --
 *	Turns the 16-bit fields of a header between file order (least
 *	significant byte first) and host order.  Does nothing on a
 *	little-endian host; the same call serves both directions.
 */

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

/*
 * PcxCheckHeader --
 *	Reads the 128-byte header from the stream.  Returns 1 when it is a
 *	PCX header of a kind this format knows of (manufacturer 10, 1 or 8
 *	bits per plane, 1, 3 or 4 planes, a positive size), with the size in
 *	*widthPtr and *heightPtr and, when headerPtr is not null, the header
 *	in host order there; else 0.  Leaves no message.
 */

int
PcxCheckHeader(OrvBase_Stream *stream, int *widthPtr, int *heightPtr,
	PcxHeader *headerPtr)
{
    PcxHeader h;
    if (OrvBase_ReadBytes(stream, (char *) &h, PCX_HEADER_SIZE)
	    != PCX_HEADER_SIZE) {
	return 0;
    }
    PcxSwapHeader(&h);
    if (h.manufacturer != PCX_MANUFACTURER) {
	return 0;
    }
    if (h.bitsPerPixel != 1 && h.bitsPerPixel != 8) {
	return 0;
    }
    if (h.planes != 1 && h.planes != 3 && h.planes != 4) {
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

/*
 * PcxParseOptions --
 *	Reads "-compression" and "-verbose" from the option/value pairs
 *	after the format name; a later pair overrides an earlier one.
 *	Returns TCL_OK with the options (defaults: rle, not verbose), or
 *	TCL_ERROR with a message.
 */

int
PcxParseOptions(Tcl_Interp *interp, Tcl_Obj *format, PcxOptions *opts)
{
    opts->compression = 1;
    opts->verbose = 0;

    int objc;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 1; i < objc; i += 2) {
	int index;
	if (OrvOptionWord(interp, objv[i], pcxOptionNames, &index) != TCL_OK
		|| OrvOptionValue(interp, objc, objv, i) == nullptr) {
	    return TCL_ERROR;
	}
	const char *value = Tcl_GetStringFromObj(objv[i + 1], nullptr);
	switch (index) {
	case PCX_OPT_COMPRESSION:
	    if (strcmp(value, "none") == 0) {
		opts->compression = 0;
	    } else if (strcmp(value, "rle") == 0) {
		opts->compression = 1;
	    } else {
		Tcl_AppendResult(interp, "Invalid compression mode \"", value,
			"\": Must be \"none\" or \"rle\"", (char *) nullptr);
		return TCL_ERROR;
	    }
	    break;
	case PCX_OPT_VERBOSE: {
	    int flag;
	    if (Tcl_GetBoolean(interp, value, &flag) != TCL_OK) {
		Tcl_AppendResult(interp, "Invalid verbose mode \"", value,
			"\": should be 1 or 0, on or off, true or false",
			(char *) nullptr);
		return TCL_ERROR;
	    }
	    opts->verbose = flag;
	    break;
	}
	}
    }
    return TCL_OK;
}

/*
 * PcxReportHeader --
 *	Prints the header report (a title line and five indented lines) on
 *	the interpreter's standard output channel, and flushes it.  Prints
 *	nothing when there is no standard output channel.
 */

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

/* --- Reading ----------------------------------------------------------- */

/*
 * PcxFill --
 *	Refills the input from the stream.  Returns false, with nothing
 *	held, at the end of the data.
 */

bool
PcxFill(PcxInput *in)
{
    int got = OrvBase_ReadBytes(in->stream, (char *) in->buf, PCX_INPUT_SIZE);
    in->pos = in->buf;
    in->end = in->buf + (got > 0 ? got : 0);
    return got > 0;
}

/*
 * PcxMore --
 *	Makes sure that the input position *p, which runs up to *end, has a
 *	byte: refills the input when it has reached the end of what is held
 *	and moves both pointers to the new bytes (to the empty input at the
 *	end of the data).  Returns false at the end of the data.
 */

inline bool
PcxMore(PcxInput *in, const unsigned char **p, const unsigned char **end)
{
    if (*p < *end) {
	return true;
    }
    bool more = PcxFill(in);
    *p = in->pos;
    *end = in->end;
    return more;
}

/*
 * PcxReadBytes --
 *	Copies the next count bytes of the input to dest.  Returns false
 *	when the data ends first.
 */

bool
PcxReadBytes(PcxInput *in, unsigned char *dest, int count)
{
    while (count > 0) {
	if (in->pos == in->end && !PcxFill(in)) {
	    return false;
	}
	int n = (int) (in->end - in->pos);
	if (n > count) {
	    n = count;
	}
	memcpy(dest, in->pos, (size_t) n);
	in->pos += n;
	dest += n;
	count -= n;
    }
    return true;
}

/*
 * PcxDecodeRuns --
 *	The run-length coded case of PcxReadLine.  The run state lives in
 *	locals while the line is decoded (stores to the destination could
 *	alias it otherwise) and goes back to *run at the end.
 */

bool
PcxDecodeRuns(PcxInput *in, unsigned char *dest, int keep, int count,
	PcxRunState *run)
{
    const unsigned char *p = in->pos;
    const unsigned char *end = in->end;
    unsigned int runCount = run->count;
    unsigned char runValue = run->value;
    unsigned char *o = dest;
    const int limit = keep < count ? keep : count;
    int i = 0;
    bool complete = true;

    while (i < count) {
	if (runCount > 0) {
	    int n = (int) runCount < count - i ? (int) runCount : count - i;
	    int m = limit - i < n ? limit - i : n;
	    if (m > 0) {
		memset(o, runValue, (size_t) m);
		o += m;
	    }
	    runCount -= (unsigned int) n;
	    i += n;
	    continue;
	}
	/*
	 * Away from the ends of the line and of the input, eight bytes are
	 * looked at together: the single bytes before the first marker
	 * among them are copied at once, and the run that marker starts is
	 * stored 16 bytes at a time.  Bytes stored past what a step gives
	 * are written over by the steps that follow, which stay inside the
	 * line (a step gives at most 7 + 63 bytes and stores at most 23).
	 */
	while (limit - i >= 72 && end - p >= 10) {
	    uint64_t x;
	    memcpy(&x, p, 8);
	    /* Bit 7 of each byte whose bits 7 and 6 are set: a marker. */
	    uint64_t marks = x & (x << 1) & 0x8080808080808080ull;
	    memcpy(o, p, 8);
	    if (marks == 0) {
		p += 8;
		o += 8;
		i += 8;
		continue;
	    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	    int k = __builtin_clzll(marks) >> 3;
#else
	    int k = __builtin_ctzll(marks) >> 3;
#endif
	    p += k;
	    o += k;
	    int n = p[0] - PCX_RUN_MARKER;
	    uint64_t fill = p[1] * 0x0101010101010101ull;
	    p += 2;
	    memcpy(o, &fill, 8);
	    memcpy(o + 8, &fill, 8);
	    if (n > 16) {
		memset(o + 16, p[-1], (size_t) (n - 16));
	    }
	    o += n;
	    i += k + n;
	}
	/* Literal bytes, as many as come in a row. */
	while (i < limit && p < end && *p < PCX_RUN_MARKER) {
	    *o++ = *p++;
	    i++;
	}
	if (i == count) {
	    break;
	}
	if (!PcxMore(in, &p, &end)) {
	    complete = false;
	    break;
	}
	unsigned int b = *p++;
	if (b < PCX_RUN_MARKER) {
	    /* A literal the loop above did not take: one beyond keep, or
	     * the first of a new block of input. */
	    if (i < limit) {
		*o++ = (unsigned char) b;
	    }
	    i++;
	    continue;
	}
	if (!PcxMore(in, &p, &end)) {
	    complete = false;
	    break;
	}
	/*
	 * A run: give what fits in this line at once and keep the rest.  A
	 * marker of count 0 (0xC0) gives no bytes: its value is skipped.
	 */
	unsigned char v = *p++;
	int n = (int) (b - PCX_RUN_MARKER);
	if (n > count - i) {
	    runCount = (unsigned int) (n - (count - i));
	    runValue = v;
	    n = count - i;
	}
	int m = limit - i < n ? limit - i : n;
	if (m == 1) {
	    *o++ = v;
	} else if (m > 0) {
	    memset(o, v, (size_t) m);
	    o += m;
	}
	i += n;
    }
    in->pos = p;
    run->count = (uint8_t) runCount;
    run->value = runValue;
    return complete;
}

/*
 * PcxReadLine --
 *	Decodes the next count bytes of image data, plain or run-length
 *	coded: one plane line, or the plane lines of a scanline, which are
 *	one sequence.  The first keep bytes go to dest; the bytes from keep
 *	on are decoded and dropped.  A run that reaches past the end stays
 *	in *run for the next call.  Returns true when all count bytes were
 *	decoded, false when the data ended first.
 */

bool
PcxReadLine(PcxInput *in, unsigned char *dest, int keep, int count,
	bool encoded, PcxRunState *run)
{
    if (encoded) {
	return PcxDecodeRuns(in, dest, keep, count, run);
    }
    int i = 0;
    while (i < count) {
	if (in->pos == in->end && !PcxFill(in)) {
	    return false;
	}
	int n = (int) (in->end - in->pos);
	if (n > count - i) {
	    n = count - i;
	}
	int m = keep - i < n ? keep - i : n;
	if (m > 0) {
	    memcpy(dest + i, in->pos, (size_t) m);
	}
	in->pos += n;
	i += n;
    }
    return true;
}

/* Everything one image read needs besides its buffers. */
struct PcxReader {
    Tcl_Interp *interp;		/* For messages and the photo calls. */
    Tk_PhotoHandle photo;	/* The photo filled. */
    const OrvRegion *region;	/* The region, cut to the image. */
    PcxInput input;		/* Image data from the stream. */
    PcxRunState run;		/* Run carried across lines; starts empty. */
    bool encoded;		/* Run-length coded data. */
    int width, height;		/* Image size from the header. */
    int bytesPerLine;		/* Bytes of one plane line. */
};

/*
 * PcxEndOfFile --
 *	Leaves the message for data that ends inside the given scanline.
 *	Returns TCL_ERROR.
 */

int
PcxEndOfFile(PcxReader *rd, int row)
{
    char text[64];
    snprintf(text, sizeof(text), "Unexpected end-of-file while scanline %d",
	    row);
    Tcl_AppendResult(rd->interp, text, (char *) nullptr);
    return TCL_ERROR;
}

/*
 * PcxOpaqueRow --
 *	Takes a row of pixels of red, green, blue and alpha bytes with every
 *	alpha byte set to 255 (opaque).  Returns false with a message when
 *	there is no memory.
 */

bool
PcxOpaqueRow(OrvBuffer *row, int pixels, Tcl_Interp *interp)
{
    if (!row->Allocate((size_t) pixels * 4, interp)) {
	return false;
    }
    memset(row->Get(), 255, (size_t) pixels * 4);
    return true;
}

/*
 * PcxPutRow --
 *	Hands one row of the region (rd->region->width opaque pixels of red,
 *	green, blue and alpha bytes) to the photo as the row that holds file
 *	row fileRow.  Opaque rows of this layout are what Tk stores, so it
 *	takes them over without a conversion per pixel.  Returns what the
 *	photo answers.
 */

int
PcxPutRow(PcxReader *rd, unsigned char *pixels, int fileRow)
{
    const OrvRegion *r = rd->region;
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, pixels, r->width, 1, 4);
    return OrvBase_PutPhotoBlock(rd->interp, rd->photo, &block, r->destX,
	    r->destY + fileRow - r->srcY, r->width, 1,
	    TK_PHOTO_COMPOSITE_SET);
}

/*
 * PcxReadRows --
 *	The row loop of the kinds that show each row as soon as it is read:
 *	decodes scanlines of count bytes (keeping the first keep of them in
 *	line) down to the last row of the region, drops the rows above it,
 *	and for each row of the region lets convert(out) turn line into
 *	rd->region->width opaque pixels at out, which go to the photo.
 *	Returns TCL_OK or TCL_ERROR with a message.
 */

template <typename Convert>
int
PcxReadRows(PcxReader *rd, unsigned char *line, int keep, int count,
	Convert convert)
{
    const OrvRegion *r = rd->region;
    OrvBuffer rgba;
    if (!PcxOpaqueRow(&rgba, r->width, rd->interp)) {
	return TCL_ERROR;
    }
    const int rows = r->srcY + r->height;

    for (int y = 0; y < rows; y++) {
	if (!PcxReadLine(&rd->input, line, keep, count, rd->encoded,
		&rd->run)) {
	    return PcxEndOfFile(rd, y);
	}
	if (y < r->srcY) {
	    continue;
	}
	convert(rgba.Get());
	if (PcxPutRow(rd, rgba.Get(), y) != TCL_OK) {
	    return TCL_ERROR;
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
    OrvBuffer line, indices, rgba;
    if (!line.Allocate((size_t) rd->width, rd->interp)
	    || !indices.Allocate((size_t) r->width * (size_t) r->height,
		    rd->interp)
	    || !PcxOpaqueRow(&rgba, r->width, rd->interp)) {
	return TCL_ERROR;
    }
    const bool whole = r->srcX == 0 && r->width == rd->width;

    for (int y = 0; y < rd->height; y++) {
	bool inRegion = y >= r->srcY && y < r->srcY + r->height;
	unsigned char *dest = line.Get();
	if (inRegion && whole) {
	    dest = indices.Get() + (size_t) (y - r->srcY) * r->width;
	}
	if (!PcxReadLine(&rd->input, dest, rd->width, rd->bytesPerLine,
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
    unsigned char colours[256][4];
    unsigned char marker;
    bool havePalette = PcxReadBytes(&rd->input, &marker, 1)
	    && marker == PCX_PALETTE_MARKER;
    if (havePalette && !PcxReadBytes(&rd->input, palette, PCX_PALETTE_SIZE)) {
	Tcl_AppendResult(rd->interp,
		"Unexpected end-of-file while reading colormap",
		(char *) nullptr);
	return TCL_ERROR;
    }
    for (int i = 0; i < 256; i++) {
	for (int c = 0; c < 3; c++) {
	    colours[i][c] = havePalette ? palette[3 * i + c] : (unsigned char) i;
	}
	colours[i][3] = 255;
    }

    unsigned char *out = rgba.Get();
    const int w = r->width;
    for (int y = 0; y < r->height; y++) {
	const unsigned char *in = indices.Get() + (size_t) y * w;
	unsigned char *o = out;
	/* The next row's indices are fetched while this one is converted. */
	if (y + 1 < r->height) {
	    for (int j = 0; j < w; j += 64) {
		__builtin_prefetch(in + w + j);
	    }
	}
	for (int j = 0; j < w; j++, o += 4) {
	    memcpy(o, colours[in[j]], 4);
	}
	if (PcxPutRow(rd, out, r->srcY + y) != TCL_OK) {
	    return TCL_ERROR;
	}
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
 *	(1, 1), (1, 8) and (3, 8), and plane lines shorter than the image
 *	width needs.  Returns TCL_OK or TCL_ERROR with a message.
 */

int
PcxDecodeImage(Tcl_Interp *interp, OrvBase_Stream *stream,
	const PcxHeader *h, int width, int height, Tk_PhotoHandle photo,
	const OrvRegion *r)
{
    enum { MONO, INDEXED, TRUE_COLOUR } kind;
    if (h->planes == 1 && h->bitsPerPixel == 1) {
	kind = MONO;
    } else if (h->planes == 1 && h->bitsPerPixel == 8) {
	kind = INDEXED;
    } else if (h->planes == 3 && h->bitsPerPixel == 8) {
	kind = TRUE_COLOUR;
    } else if (h->planes == 4 && h->bitsPerPixel == 1) {
	Tcl_AppendResult(interp, "Format (4 channels, 1 bit per channel) ",
		"is not supported yet.", (char *) nullptr);
	return TCL_ERROR;
    } else {
	char text[80];
	snprintf(text, sizeof(text),
		"Image has invalid channel/bpp combination: (%d, %d)",
		h->planes, h->bitsPerPixel);
	Tcl_AppendResult(interp, text, (char *) nullptr);
	return TCL_ERROR;
    }

    const int need = kind == MONO ? (width + 7) / 8 : width;
    if (h->bytesPerLine < need) {
	char text[100];
	snprintf(text, sizeof(text),
		"Image has too few bytes per line: %d (width %d needs %d)",
		(int) h->bytesPerLine, width, need);
	Tcl_AppendResult(interp, text, (char *) nullptr);
	return TCL_ERROR;
    }

    OrvBuffer inputBuffer;
    if (!inputBuffer.Allocate(PCX_INPUT_SIZE, interp)) {
	return TCL_ERROR;
    }
    PcxReader rd;
    rd.interp = interp;
    rd.photo = photo;
    rd.region = r;
    rd.input.stream = stream;
    rd.input.buf = inputBuffer.Get();
    rd.input.pos = rd.input.end = inputBuffer.Get();
    rd.run.value = 0;
    rd.run.count = 0;
    rd.encoded = h->encoding != 0;
    rd.width = width;
    rd.height = height;
    rd.bytesPerLine = h->bytesPerLine;

    switch (kind) {
    case MONO:
	return PcxReadMono(&rd);
    case INDEXED:
	return PcxReadIndexed(&rd);
    default:
	return PcxReadTrueColour(&rd);
    }
}

/*
 * PcxReadImage --
 *	The reader: parses the options, reads the header again (the match
 *	procedure accepted it just before), prints the report when asked,
 *	cuts the region to the image, grows the photo and reads the pixels
 *	into it, with the base library's read-ahead on for run-length coded
 *	data.  Returns TCL_OK (also when the region lies outside the image)
 *	or TCL_ERROR with a message; rows already handed over stay.
 */

int
PcxReadImage(Tcl_Interp *interp, OrvBase_Stream *stream, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    PcxOptions opts;
    if (PcxParseOptions(interp, format, &opts) != TCL_OK) {
	return TCL_ERROR;
    }
    PcxHeader h;
    int width, height;
    if (!PcxCheckHeader(stream, &width, &height, &h)) {
	Tcl_AppendResult(interp, "Can't read PCX header.", (char *) nullptr);
	return TCL_ERROR;
    }
    if (opts.verbose) {
	PcxReportHeader(&h, name, "Reading image:");
    }
    int status = OrvClipRegion(interp, photo, width, height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    if (h.encoding != 0) {
	OrvReadAhead readAhead;
	return PcxDecodeImage(interp, stream, &h, width, height, photo, r);
    }
    return PcxDecodeImage(interp, stream, &h, width, height, photo, r);
}

/* --- Writing ----------------------------------------------------------- */

/*
 * PcxCheckWrite --
 *	Parses the write options and checks that the block's size fits a
 *	PCX header.  Returns TCL_OK, or TCL_ERROR with a message.
 */

int
PcxCheckWrite(Tcl_Interp *interp, Tcl_Obj *format,
	const Tk_PhotoImageBlock *block, PcxOptions *opts)
{
    if (PcxParseOptions(interp, format, opts) != TCL_OK) {
	return TCL_ERROR;
    }
    if (block->width < 1 || block->height < 1
	    || block->width > PCX_MAX_WIDTH || block->height > PCX_MAX_HEIGHT) {
	char text[160];
	snprintf(text, sizeof(text), "Can't write an image of %d x %d pixels "
		"as PCX: the width must be 1 to %d, the height 1 to %d",
		block->width, block->height, PCX_MAX_WIDTH, PCX_MAX_HEIGHT);
	Tcl_AppendResult(interp, text, (char *) nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * PcxEncodeRow --
 *	Run-length codes n bytes as one sequence: runs of 2 to 63 equal
 *	bytes as a marker and the value, single bytes below 0xC0 as
 *	themselves, single bytes from 0xC0 on as the marker 0xC1 and the
 *	byte.  Writes at most 2 * n bytes to out; returns how many.
 */

int
PcxEncodeRow(const unsigned char *row, int n, unsigned char *out)
{
    unsigned char *o = out;
    int i = 0;
    while (i < n) {
	unsigned char v = row[i];
	if (i + 1 == n || row[i + 1] != v) {
	    /*
	     * A single byte, coded without a branch on its value: both
	     * bytes of the marked form are stored, the position advances
	     * by one or two (o + 1 stays below out + 2 * n).
	     */
	    unsigned int high = v >= PCX_RUN_MARKER;
	    o[0] = high ? (unsigned char) (PCX_RUN_MARKER + 1) : v;
	    o[1] = v;
	    o += 1 + high;
	    i++;
	    continue;
	}
	int limit = n - i < PCX_MAX_RUN ? n : i + PCX_MAX_RUN;
	int k = i + 2;
	while (k < limit && row[k] == v) {
	    k++;
	}
	*o++ = (unsigned char) (PCX_RUN_MARKER + (k - i));
	*o++ = v;
	i = k;
    }
    return (int) (o - out);
}

/*
 * PcxWriteImage --
 *	Writes the block as a true-colour PCX image (header, then per photo
 *	row the red, green and blue plane lines of width bytes each, coded
 *	as opts says) to the stream, and leaves the header written in
 *	*headerPtr (host order) for the report.  The block's size has been
 *	checked by PcxCheckWrite.  Returns TCL_OK, or TCL_ERROR with a
 *	message when a write falls short.
 */

int
PcxWriteImage(Tcl_Interp *interp, OrvBase_Stream *stream,
	const PcxOptions *opts, const Tk_PhotoImageBlock *block,
	PcxHeader *headerPtr)
{
    const int width = block->width;
    const int height = block->height;
    PcxHeader h;
    memset(&h, 0, sizeof(h));
    h.manufacturer = PCX_MANUFACTURER;
    h.version = 5;
    h.encoding = opts->compression ? 1 : 0;
    h.bitsPerPixel = 8;
    h.xMax = (uint16_t) (width - 1);
    h.yMax = (uint16_t) (height - 1);
    h.hDpi = h.vDpi = 300;
    h.planes = 3;
    h.bytesPerLine = (uint16_t) width;
    h.paletteInfo = 1;
    *headerPtr = h;

    PcxSwapHeader(&h);
    if (OrvBase_WriteBytes(stream, (const char *) &h, PCX_HEADER_SIZE)
	    != PCX_HEADER_SIZE) {
	Tcl_AppendResult(interp, "Can't write PCX header.", (char *) nullptr);
	return TCL_ERROR;
    }

    /* One row as three plane lines, and its coded form. */
    const int rowBytes = 3 * width;
    OrvBuffer row, coded;
    if (!row.Allocate((size_t) rowBytes, interp)
	    || (opts->compression
		&& !coded.Allocate(2 * (size_t) rowBytes, interp))) {
	return TCL_ERROR;
    }
    unsigned char *red = row.Get();
    unsigned char *green = red + width;
    unsigned char *blue = green + width;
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
	const unsigned char *out = row.Get();
	int n = rowBytes;
	if (opts->compression) {
	    n = PcxEncodeRow(row.Get(), rowBytes, coded.Get());
	    out = coded.Get();
	}
	if (OrvBase_WriteBytes(stream, (const char *) out, n) != n) {
	    char text[64];
	    snprintf(text, sizeof(text), "Can't write %d bytes to image file.",
		    rowBytes);
	    Tcl_AppendResult(interp, text, (char *) nullptr);
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * PcxFileWrite --
 *	Writes the block to a file.  The options and the size are checked
 *	before the file is opened, so that a refused write leaves an
 *	existing file alone; the report is printed once the file is
 *	closed without error.  Returns TCL_OK or TCL_ERROR with a message.
 */

int
PcxFileWrite(Tcl_Interp *interp, const char *fileName, Tcl_Obj *format,
	Tk_PhotoImageBlock *block)
{
    PcxOptions opts;
    if (PcxCheckWrite(interp, format, block, &opts) != TCL_OK) {
	return TCL_ERROR;
    }
    OrvChannel chan;
    OrvBase_Stream stream;
    if (OrvOpenWriteStream(interp, fileName, &chan, &stream) != TCL_OK) {
	return TCL_ERROR;
    }
    PcxHeader h;
    int result = PcxWriteImage(interp, &stream, &opts, block, &h);
    if (chan.Close(result == TCL_OK ? interp : nullptr) != TCL_OK) {
	result = TCL_ERROR;
    }
    if (result == TCL_OK && opts.verbose) {
	PcxReportHeader(&h, fileName, "Saving image:");
    }
    return result;
}

/*
 * PcxStringWrite --
 *	Writes the block into the interpreter result (as the base library's
 *	writer stream encodes it).  On TCL_ERROR the result holds the
 *	message and no data.
 */

int
PcxStringWrite(Tcl_Interp *interp, Tcl_Obj *format,
	Tk_PhotoImageBlock *block)
{
    PcxOptions opts;
    if (PcxCheckWrite(interp, format, block, &opts) != TCL_OK) {
	return TCL_ERROR;
    }
    OrvDString ds;
    OrvBase_Stream stream{};
    OrvBase_InitWriter(ds.Get(), &stream);
    PcxHeader h;
    int result = PcxWriteImage(interp, &stream, &opts, block, &h);
    OrvBase_PutByte(ORV_STREAM_DONE, &stream);
    if (result == TCL_OK) {
	if (opts.verbose) {
	    PcxReportHeader(&h, ORV_INLINE_NAME, "Saving image:");
	}
	ds.ToResult(interp);
    }
    return result;
}

/* The format's description for the shared skeleton (match and read). */
struct PcxFormat {
    typedef OrvPlainState State;
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = PCX_MANUFACTURER;
    static const bool readAhead = false;	/* Switched on by the reader
						 * for coded data alone. */

    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return PcxCheckHeader(&st->stream, widthPtr, heightPtr, nullptr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return PcxReadImage(interp, &st->stream, name, format, photo, r);
    }
};

ORV_PHOTO_READ_PROCS(Pcx, PcxFormat)

} // namespace

ORV_PHOTO_FORMAT(pcxFormat, "pcx", Pcx);
