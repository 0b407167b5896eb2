/*
 * gifRead.cpp --
 *
 *	The photo format "gif", reading side: recognising GIF87a and GIF89a
 *	data, walking the block structure up to the image chosen with
 *	"-index", colour tables and the transparency of graphic control
 *	extensions, and the LZW decoder that turns an image's data into RGB
 *	or RGBA pixels.  The write procedures are in gifWrite.cpp.
 */

#include <string.h>

#include "orvPhoto.h"
#include "gif.h"

namespace {

enum {
    GIF_BLOCK_SIZE = 280,	/* Room of the sub-block buffer (at most 255
				 * bytes are used). */
    GIF_TABLE_SIZE = 4096,	/* Entries of the LZW string table, codes
				 * 0 .. 4095. */
    GIF_STACK_SIZE = 4100,	/* Pending output bytes: a string is at most
				 * 4097 bytes long. */
    GIF_MAX_CODE_SIZE = 12,	/* Largest initial code size accepted. */
    GIF_COLORS = 256		/* Entries of a colour table. */
};

/* One colour table entry: red, green, blue, alpha. */
typedef unsigned char GifColor[4];

/* State of one match or read call (zeroed when the call starts). */
struct GifReadState {
    unsigned char block[GIF_BLOCK_SIZE];
				/* The last data sub-block read. */
    int bytesLeft;		/* Bytes of block not yet taken by the bit
				 * reader. */
    int finished;		/* Set once a sub-block of length 0, or a
				 * failed read, was met while bits were
				 * needed. */
    unsigned int bitBuffer;	/* Bits read but not yet used; new bytes
				 * enter above the bits held. */
    int bitCount;		/* Number of valid bits in bitBuffer. */
    unsigned char *nextByte;	/* Next byte of block for the bit reader. */
    OrvBase_Stream stream;	/* The byte source. */
};

/* Reads count bytes; true only when all of them arrive. */
inline bool
GifRead(GifReadState *st, void *dest, int count)
{
    return OrvBase_ReadBytes(&st->stream, (char *) dest, count) == count;
}

/* An unsigned 16-bit number, least significant byte first. */
inline int
GifLittle16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

/*
 * GifReadHeader --
 *	Reads the signature, which must be "GIF87a" or "GIF89a", and the
 *	logical screen width and height.  Returns 1 with the size, or 0.
 */

int
GifReadHeader(GifReadState *st, int *widthPtr, int *heightPtr)
{
    unsigned char buf[10];
    if (!GifRead(st, buf, 10)
	    || (memcmp(buf, "GIF87a", 6) != 0 && memcmp(buf, "GIF89a", 6) != 0)) {
	return 0;
    }
    *widthPtr = GifLittle16(buf + 6);
    *heightPtr = GifLittle16(buf + 8);
    return 1;
}

/*
 * GifReadColorMap --
 *	Reads count entries of red, green and blue into the table, each with
 *	alpha 255.  The entries above count become opaque black, so that an
 *	index beyond the table read has a defined colour.  Returns 1, or 0 on
 *	a short read.
 */

int
GifReadColorMap(GifReadState *st, int count, GifColor *table)
{
    unsigned char rgb[3 * GIF_COLORS];
    if (!GifRead(st, rgb, 3 * count)) {
	return 0;
    }
    for (int i = 0; i < GIF_COLORS; i++) {
	if (i < count) {
	    table[i][0] = rgb[3 * i];
	    table[i][1] = rgb[3 * i + 1];
	    table[i][2] = rgb[3 * i + 2];
	} else {
	    table[i][0] = table[i][1] = table[i][2] = 0;
	}
	table[i][3] = 255;
    }
    return 1;
}

/*
 * GifGetDataBlock --
 *	Reads one sub-block (a count byte and that many bytes) into buf.
 *	Returns the count, 0 for the block terminator, or -1 on a short
 *	read.
 */

int
GifGetDataBlock(GifReadState *st, unsigned char *buf)
{
    unsigned char count;
    if (!GifRead(st, &count, 1)) {
	return -1;
    }
    if (count > 0 && !GifRead(st, buf, count)) {
	return -1;
    }
    return count;
}

/* --- The LZW decoder ------------------------------------------------ */

/* Start rows and steps of the four passes of an interlaced image. */
const int gifPassStart[4] = {0, 4, 2, 1};
const int gifPassStep[4] = {8, 8, 4, 2};

/*
 * Where the decoder writes: the current row and column, the pass of an
 * interlaced image, and the image's shape.
 */
struct GifCursor {
    unsigned char *buffer;	/* The image's pixels, or null when the
				 * pixels are discarded. */
    int width, height;		/* Size of the image in pixels. */
    int pixelSize;		/* 3 or 4 bytes per pixel. */
    int interlace;		/* Rows go in four passes. */
    int row;			/* Row being written. */
    int column;			/* Next pixel of that row. */
    int pass;			/* Pass of an interlaced image, 0..3. */
};

/*
 * GifNextRow --
 *	Moves the cursor to the start of the next row in output order.
 *	Returns false when the image is complete.
 */

inline bool
GifNextRow(GifCursor *cur)
{
    cur->column = 0;
    if (!cur->interlace) {
	return ++cur->row < cur->height;
    }
    cur->row += gifPassStep[cur->pass];
    while (cur->row >= cur->height) {
	if (++cur->pass > 3) {
	    return false;
	}
	cur->row = gifPassStart[cur->pass];
    }
    return true;
}

/*
 * GifClearRest --
 *	Sets every pixel that the decoder has not reached to zero bytes
 *	(opaque black in a 3-byte image, transparent in a 4-byte one), so
 *	that data ending early leaves no undefined memory in the image.
 */

void
GifClearRest(GifCursor *cur)
{
    if (cur->buffer == nullptr || cur->row >= cur->height) {
	return;
    }
    const size_t pitch = (size_t) cur->width * cur->pixelSize;
    unsigned char *at = cur->buffer + cur->row * pitch
	    + (size_t) cur->column * cur->pixelSize;
    if (!cur->interlace) {
	memset(at, 0, cur->buffer + cur->height * pitch - at);
	return;
    }
    memset(at, 0, (size_t) (cur->width - cur->column) * cur->pixelSize);
    while (GifNextRow(cur)) {
	memset(cur->buffer + cur->row * pitch, 0, pitch);
    }
}

/*
 * GifEmit --
 *	Writes the count pending bytes on the stack (the top one first) as
 *	pixels at the cursor, PIXEL bytes each (0: the pixels are only
 *	counted), moving to the next row where one ends.  Returns false once
 *	the image is complete (bytes left over are dropped).
 */

template <int PIXEL>
inline bool
GifEmit(GifCursor *cur, const unsigned char *sp, int count,
	const GifColor *table)
{
    while (count > 0) {
	int n = cur->width - cur->column;
	if (n > count) {
	    n = count;
	}
	if (PIXEL != 0) {
	    unsigned char *out = cur->buffer
		    + ((size_t) cur->row * cur->width + cur->column) * PIXEL;
	    for (int i = 0; i < n; i++, out += PIXEL) {
		memcpy(out, table[*--sp], PIXEL);
	    }
	} else {
	    sp -= n;
	}
	count -= n;
	cur->column += n;
	if (cur->column == cur->width && !GifNextRow(cur)) {
	    return false;
	}
    }
    return true;
}

/*
 * GifDecodeLoop --
 *	The decoder proper, for PIXEL bytes per pixel (0: discard).  Reads
 *	codes while pixels remain and writes each code's string at the
 *	cursor.  Returns when the image is complete or the data ends (end
 *	code, a code the table cannot hold, or no more sub-blocks), leaving
 *	the cursor where the next pixel would go.  Changes the bit reader
 *	fields of the read state.
 */

template <int PIXEL>
void
GifDecodeLoop(GifReadState *st, GifCursor *cur, int codeBits,
	const GifColor *table)
{
    unsigned short prefix[GIF_TABLE_SIZE];	/* Code -> code of the string
						 * without its last byte. */
    unsigned char suffix[GIF_TABLE_SIZE];	/* Code -> last byte. */
    unsigned char stack[GIF_STACK_SIZE];	/* Pending bytes, reversed. */

    const int clear = 1 << codeBits;
    const int end = clear + 1;
    int nextFree = clear + 2;
    int codeSize = codeBits + 1;
    int previous = -1;
    unsigned char first = 0;

    memset(prefix, 0, sizeof(prefix));
    memset(suffix, 0, sizeof(suffix));
    for (int i = 0; i < clear && i < GIF_TABLE_SIZE; i++) {
	suffix[i] = (unsigned char) i;
    }

    /* The bit reader, held in locals while decoding. */
    unsigned int bits = 0;
    int bitCount = 0;
    int bytesLeft = 0;
    int finished = 0;
    const unsigned char *next = st->block;

    while (cur->row < cur->height) {
	/* Get a code of codeSize bits. */
	while (bitCount < codeSize) {
	    if (finished) {
		goto done;
	    }
	    if (bytesLeft == 0) {
		bytesLeft = GifGetDataBlock(st, st->block);
		next = st->block;
		if (bytesLeft <= 0) {
		    bytesLeft = 0;
		    finished = 1;
		    break;
		}
	    }
	    bits |= (unsigned int) *next++ << bitCount;
	    bytesLeft--;
	    bitCount += 8;
	}
	int code = (int) (bits & ((1u << codeSize) - 1));
	if (bitCount >= codeSize) {
	    bits >>= codeSize;
	    bitCount -= codeSize;
	} else {
	    bits = 0;
	    bitCount = 0;
	}

	if (code == clear) {
	    codeSize = codeBits + 1;
	    nextFree = clear + 2;
	    previous = -1;
	    continue;
	}
	/*
	 * The end code, a code not yet in the table, or one beyond the
	 * table (initial code size 12) ends the data.
	 */
	if (code == end || code > nextFree || code >= GIF_TABLE_SIZE) {
	    break;
	}

	unsigned char *sp = stack;
	if (previous == -1) {
	    /*
	     * The first code after a clear must be a single byte: a longer
	     * one would enter the table as its own prefix.
	     */
	    if (code > clear) {
		break;
	    }
	    first = suffix[code];
	    *sp++ = first;
	    previous = code;
	} else {
	    const int incoming = code;
	    if (code == nextFree) {
		*sp++ = first;
		code = previous;
	    }
	    while (code > clear) {
		*sp++ = suffix[code];
		code = prefix[code];
	    }
	    first = suffix[code];
	    *sp++ = first;
	    if (nextFree < GIF_TABLE_SIZE) {
		prefix[nextFree] = (unsigned short) previous;
		suffix[nextFree] = first;
		nextFree++;
		if (nextFree < GIF_TABLE_SIZE && nextFree >= (1 << codeSize)) {
		    codeSize++;
		}
	    }
	    previous = incoming;
	}
	if (!GifEmit<PIXEL>(cur, sp, (int) (sp - stack), table)) {
	    break;
	}
    }
  done:
    st->bitBuffer = bits;
    st->bitCount = bitCount;
    st->bytesLeft = bytesLeft;
    st->finished = finished;
    st->nextByte = (unsigned char *) next;
}

/*
 * GifDecodeImage --
 *	Decodes one image's LZW data into buffer: w x h pixels of 4 bytes
 *	when transparent is not -1, else of 3 bytes, rows in sequence
 *	(placed in interlaced order when interlace is set).  A null buffer
 *	reads past the data and discards the pixels.  Pixels that the data
 *	does not reach are set to zero bytes.  Sets the transparent entry of
 *	the table to (0, 0, 0, 0).  Returns TCL_OK, or TCL_ERROR when the
 *	code size byte is missing or above 12.
 */

int
GifDecodeImage(Tcl_Interp *interp, unsigned char *buffer, GifReadState *st,
	int w, int h, GifColor *table, int interlace, int transparent)
{
    unsigned char codeBits;
    if (!GifRead(st, &codeBits, 1)) {
	Tcl_AppendResult(interp, "error reading GIF image: ",
		Tcl_PosixError(interp), (char *) nullptr);
	return TCL_ERROR;
    }
    if (codeBits > GIF_MAX_CODE_SIZE) {
	Tcl_AppendResult(interp, "error reading GIF image: malformed image",
		(char *) nullptr);
	return TCL_ERROR;
    }
    if (transparent != -1) {
	memset(table[transparent], 0, 4);
    }
    st->bytesLeft = 0;
    st->finished = 0;
    st->bitBuffer = 0;
    st->bitCount = 0;
    st->nextByte = st->block;

    GifCursor cur = {buffer, w, h, transparent != -1 ? 4 : 3, interlace,
	0, 0, 0};
    if (w <= 0 || h <= 0) {
	return TCL_OK;
    }
    if (buffer == nullptr) {
	GifDecodeLoop<0>(st, &cur, codeBits, table);
    } else if (cur.pixelSize == 4) {
	GifDecodeLoop<4>(st, &cur, codeBits, table);
    } else {
	GifDecodeLoop<3>(st, &cur, codeBits, table);
    }
    GifClearRest(&cur);
    return TCL_OK;
}

/* --- The reader ----------------------------------------------------- */

/*
 * GifParseOptions --
 *	Reads the image index from the format list: {gif}, {gif N} or
 *	{gif -index N} (any prefix of -index from -i on).  Returns TCL_OK
 *	with *indexPtr set (0 by default), or TCL_ERROR with a message.
 */

int
GifParseOptions(Tcl_Interp *interp, Tcl_Obj *format, int *indexPtr)
{
    int count;
    Tcl_Obj **elements;
    *indexPtr = 0;
    if (OrvBase_ListElements(interp, format, &count, &elements) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count <= 1) {
	return TCL_OK;
    }
    bool bad = count > 3;
    if (count == 3) {
	int length;
	const char *word = OrvBase_GetString(elements[1], &length);
	bad = length < 2 || length > 6 || strncmp(word, "-index", length) != 0;
    }
    if (bad) {
	Tcl_AppendResult(interp, "invalid format: \"",
		OrvBase_GetString(format, nullptr), "\"", (char *) nullptr);
	return TCL_ERROR;
    }
    return Tcl_GetIntFromObj(interp, elements[count - 1], indexPtr);
}

/*
 * GifSkipSubBlocks --
 *	Reads sub-blocks up to and including one of length 0.  Returns
 *	false when one cannot be read.
 */

bool
GifSkipSubBlocks(GifReadState *st)
{
    int n;
    while ((n = GifGetDataBlock(st, st->block)) > 0) {
	/* Go on. */
    }
    return n == 0;
}

/*
 * GifReadImageData --
 *	Reads the image chosen by the format's index into the photo at its
 *	place in the logical screen, cut to the region.  The photo grows to
 *	the region's part of the screen.  Returns TCL_OK or TCL_ERROR with a
 *	message; the read state's stream is consumed.
 */

int
GifReadImageData(Tcl_Interp *interp, GifReadState *st, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    GifColor table[GIF_COLORS];	/* Colours of the image being read. */
    GifColor scratch[GIF_COLORS];	/* Local tables of skipped images. */
    unsigned char buf[9];
    int index, W, H;

    if (GifParseOptions(interp, format, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    if (!GifReadHeader(st, &W, &H)) {
	Tcl_AppendResult(interp, "couldn't read GIF header from file \"",
		name, "\"", (char *) nullptr);
	return TCL_ERROR;
    }
    if (W <= 0 || H <= 0) {
	Tcl_AppendResult(interp, "GIF image file \"", name,
		"\" has dimension(s) <= 0", (char *) nullptr);
	return TCL_ERROR;
    }
    if (!GifRead(st, buf, 3)) {
	return TCL_OK;
    }

    /* Without any table every index is opaque black. */
    memset(table, 0, sizeof(table));
    for (int i = 0; i < GIF_COLORS; i++) {
	table[i][3] = 255;
    }
    if ((buf[0] & 0x80) && !GifReadColorMap(st, 2 << (buf[0] & 7), table)) {
	Tcl_AppendResult(interp, "error reading color map", (char *) nullptr);
	return TCL_ERROR;
    }

    int status = OrvClipRegion(interp, photo, W, H, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    int transparent = -1;
    for (;;) {
	unsigned char c;
	if (!GifRead(st, &c, 1)) {
	    Tcl_AppendResult(interp, "premature end of image data",
		    (char *) nullptr);
	    return TCL_ERROR;
	}
	if (c == ';') {
	    Tcl_AppendResult(interp, "no image data for this index",
		    (char *) nullptr);
	    return TCL_ERROR;
	}
	if (c == '!') {
	    if (!GifRead(st, &c, 1)) {
		Tcl_AppendResult(interp,
			"error reading extension function code in GIF image",
			(char *) nullptr);
		return TCL_ERROR;
	    }
	    if (c == 0xF9) {
		if (GifGetDataBlock(st, st->block) == -1) {
		    continue;
		}
		if (st->block[0] & 1) {
		    transparent = st->block[3];
		}
	    }
	    if (!GifSkipSubBlocks(st)) {
		Tcl_AppendResult(interp, "error reading extension in GIF image",
			(char *) nullptr);
		return TCL_ERROR;
	    }
	    continue;
	}
	if (c != ',') {
	    continue;
	}

	if (!GifRead(st, buf, 9)) {
	    Tcl_AppendResult(interp,
		    "couldn't read left/top/width/height in GIF image",
		    (char *) nullptr);
	    return TCL_ERROR;
	}
	const int flags = buf[8];
	const int tableSize = 2 << (flags & 7);
	if (index == 0) {
	    break;
	}
	/* Skip this image; a negative index never reaches 0. */
	if (index > 0) {
	    index--;
	}
	if ((flags & 0x80) && !GifReadColorMap(st, tableSize, scratch)) {
	    Tcl_AppendResult(interp, "error reading color map",
		    (char *) nullptr);
	    return TCL_ERROR;
	}
	if (GifDecodeImage(interp, nullptr, st, GifLittle16(buf + 4),
		GifLittle16(buf + 6), table, 0, -1) != TCL_OK) {
	    return TCL_ERROR;
	}
	transparent = -1;
    }

    /* The chosen image. */
    const int left = GifLittle16(buf), top = GifLittle16(buf + 2);
    const int w = GifLittle16(buf + 4), h = GifLittle16(buf + 6);
    const int flags = buf[8];
    if ((flags & 0x80) && !GifReadColorMap(st, 2 << (flags & 7), table)) {
	Tcl_AppendResult(interp, "error reading color map", (char *) nullptr);
	return TCL_ERROR;
    }
    int sx = r->srcX - left, sy = r->srcY - top;
    if (sx < 0) {
	r->destX -= sx;
	r->width += sx;
	sx = 0;
    }
    if (sy < 0) {
	r->destY -= sy;
	r->height += sy;
	sy = 0;
    }
    if (r->width > w - sx) {
	r->width = w - sx;
    }
    if (r->height > h - sy) {
	r->height = h - sy;
    }
    if (r->width <= 0 || r->height <= 0) {
	return TCL_OK;
    }

    const int P = transparent != -1 ? 4 : 3;
    int pitch;
    size_t total;
    OrvBuffer pixels;
    if (!OrvImageBytes(w, h, P, &pitch, &total)) {
	Tcl_AppendResult(interp, "not enough free memory for image buffer",
		(char *) nullptr);
	return TCL_ERROR;
    }
    if (!pixels.Allocate(total, interp)) {
	return TCL_ERROR;
    }
    if (GifDecodeImage(interp, pixels.Get(), st, w, h, table,
	    (flags & 0x40) != 0, transparent) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    OrvInitBlock(&block, pixels.Get() + (size_t) sy * pitch + (size_t) sx * P,
	    r->width, r->height, P);
    block.pitch = pitch;
    block.offset[3] = 3;
    return OrvBase_PutPhotoBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, r->height,
	    P == 4 ? TK_PHOTO_COMPOSITE_OVERLAY : TK_PHOTO_COMPOSITE_SET);
}

/* The format's description for the shared skeleton. */
struct GifFormat {
    typedef GifReadState State;
    static const int family = ORV_FAMILY_BINARY;
    static const int signature = 'G';
    static const bool readAhead = true;
    static const bool closeFails = true;
    static constexpr const char *inlineName = "inline data";

    static int Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	    Tcl_Interp *) {
	return GifReadHeader(st, widthPtr, heightPtr);
    }
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r) {
	return GifReadImageData(interp, st, name, format, photo, r);
    }
    static int Write(Tcl_Interp *interp, OrvBase_Stream *stream, Tcl_Obj *,
	    Tk_PhotoImageBlock *block) {
	return GifWriteImage(interp, stream, block);
    }
};

ORV_PHOTO_PROCS(Gif, GifFormat)

} // namespace

ORV_PHOTO_FORMAT(gifFormat, "gif", Gif);
