/*
 * psWrite.cpp --
 *
 *	The photo formats "ps" and "pdf", writing side.  "pdf" writes a
 *	one-page PDF whose page is the photo at one pixel per point: the
 *	pixels as one image XObject, Flate-compressed after PNG row
 *	prediction, with the alpha channel as a soft mask when any pixel is
 *	not opaque.  "ps" writes an EPS file that draws the photo with the
 *	image operator from the same compressed data, ASCII85-encoded;
 *	PostScript has no soft masks, so pixels that are not opaque are laid
 *	over white.  Compression goes through Tcl's zlib streams.
 */

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "orvFrame.h"
#include "ps.h"

namespace {

enum {
    PS_CHUNK = 256 * 1024,	/* Predicted rows compressed at once. */
    PS_A85_LINE = 75		/* ASCII85 characters per line. */
};

/*
 * Everything a writer writes goes through Put(), to the frame's writer,
 * which counts the bytes (a PDF needs the offsets of its objects) and
 * keeps the first failure; after one, nothing more is written.
 */
class PsOutput {
public:
    explicit PsOutput(OrvWriter *w) : out(w) {}

    void Put(const void *bytes, int n) {
	if (n > 0) {
	    out->Bytes(bytes, (size_t) n);
	}
    }
    void Print(const char *format, ...) {
	char text[512];
	va_list ap;
	va_start(ap, format);
	int n = vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	Put(text, n < (int) sizeof(text) ? n : (int) sizeof(text) - 1);
    }
    long long Offset() const { return (long long) out->Written(); }
    bool Failed() const { return out->Failed(); }

private:
    OrvWriter *out;		/* Where the bytes go. */
};

/* Where compressed bytes go. */
class PsSink {
public:
    virtual void Write(const unsigned char *bytes, int n) = 0;

protected:
    ~PsSink() = default;
};

/* Compressed bytes written as they are (PDF streams). */
class PsRawSink : public PsSink {
public:
    explicit PsRawSink(PsOutput *o) : out(o) {}
    void Write(const unsigned char *bytes, int n) override {
	out->Put(bytes, n);
    }

private:
    PsOutput *out;		/* The output. */
};

/*
 * Compressed bytes as ASCII85 text in lines of PS_A85_LINE characters,
 * ended by "~>" (EPS data).  A line that would begin with "%" begins with
 * a blank instead, so that no data line reads as a DSC comment.
 */
class PsAscii85Sink : public PsSink {
public:
    explicit PsAscii85Sink(PsOutput *o) : out(o) {}
    void Write(const unsigned char *bytes, int n) override {
	for (int i = 0; i < n; i++) {
	    group[have++] = bytes[i];
	    if (have == 4) {
		Encode(4);
		have = 0;
	    }
	}
    }
    /* Encodes the last group and the end marker. */
    void Finish() {
	if (have > 0) {
	    memset(group + have, 0, (size_t) (4 - have));
	    Encode(have);
	}
	Emit("~>", 2);
	line[column++] = '\n';
	out->Put(line, column);
	column = 0;
    }

private:
    void Encode(int n) {
	unsigned int v = ((unsigned int) group[0] << 24)
		| ((unsigned int) group[1] << 16)
		| ((unsigned int) group[2] << 8) | group[3];
	if (n == 4 && v == 0) {
	    Emit("z", 1);
	    return;
	}
	char c[5];
	for (int i = 4; i >= 0; i--) {
	    c[i] = (char) ('!' + v % 85);
	    v /= 85;
	}
	Emit(c, n + 1);
    }
    void Emit(const char *chars, int n) {
	for (int i = 0; i < n; i++) {
	    if (column == 0 && chars[i] == '%') {
		line[column++] = ' ';
	    }
	    line[column++] = chars[i];
	    if (column >= PS_A85_LINE) {
		line[column++] = '\n';
		out->Put(line, column);
		column = 0;
	    }
	}
    }

    PsOutput *out;		/* The output. */
    unsigned char group[4];	/* Bytes of the group being filled... */
    int have = 0;		/* ...and how many. */
    char line[PS_A85_LINE + 4];	/* The line being filled... */
    int column = 0;		/* ...and its length. */
};

/*
 * Rows of samples predicted with PNG's filters (chosen per row, as a
 * /Predictor 15 decoder expects: a filter byte before every row) and
 * compressed with zlib into a sink.
 */
class PsDeflater {
public:
    PsDeflater() = default;
    PsDeflater(const PsDeflater &) = delete;
    PsDeflater &operator=(const PsDeflater &) = delete;
    ~PsDeflater() {
	if (zs != nullptr) {
	    Tcl_ZlibStreamClose(zs);
	}
	if (in != nullptr) {
	    Tcl_DecrRefCount(in);
	}
	if (out != nullptr) {
	    Tcl_DecrRefCount(out);
	}
    }

    /* Prepares for rows of rowBytes samples with bpp bytes per pixel.
     * Returns false when memory runs out. */
    bool Init(PsSink *s, int rowBytes, int bytesPerPixel) {
	sink = s;
	length = rowBytes;
	bpp = bytesPerPixel;
	if (!previous.AllocateZeroed((size_t) length)
		|| !trial.Allocate(5 * ((size_t) length + 1))
		|| Tcl_ZlibStreamInit(nullptr, TCL_ZLIB_STREAM_DEFLATE,
		TCL_ZLIB_FORMAT_ZLIB, TCL_ZLIB_COMPRESS_DEFAULT, nullptr,
		&zs) != TCL_OK) {
	    return false;
	}
	/* Room for PS_CHUNK bytes of rows, and at least for one whole row
	 * with its filter byte. */
	capacity = length < PS_CHUNK ? PS_CHUNK : length + 1;
	in = Tcl_NewByteArrayObj(nullptr, 0);
	Tcl_IncrRefCount(in);
	out = Tcl_NewByteArrayObj(nullptr, 0);
	Tcl_IncrRefCount(out);
	chunk = Tcl_SetByteArrayLength(in, capacity);
	return true;
    }

    /* Predicts and queues one row; false when compression failed. */
    bool Row(const unsigned char *row) {
	if (used + length + 1 > capacity && !Compress(TCL_ZLIB_NO_FLUSH)) {
	    return false;
	}
	int best = Predict(row);
	const unsigned char *p = trial.Get() + (size_t) best * (length + 1);
	memcpy(chunk + used, p, (size_t) length + 1);
	used += length + 1;
	memcpy(previous.Get(), row, (size_t) length);
	return true;
    }

    /* Compresses what is queued and ends the zlib stream. */
    bool Finish() { return Compress(TCL_ZLIB_FINALIZE); }

private:
    /*
     * Filters the row with each of PNG's five filters into trial and
     * returns the one whose bytes, read as signed, sum smallest in
     * magnitude (libpng's heuristic).  One loop per filter, so that the
     * compiler can keep each one tight.
     */
    int Predict(const unsigned char *row) {
	const unsigned char *up = previous.Get();
	const int n = length, d = bpp;
	unsigned char *t[5];
	for (int f = 0; f < 5; f++) {
	    t[f] = trial.Get() + (size_t) f * (n + 1);
	    *t[f]++ = (unsigned char) f;
	}
	memcpy(t[0], row, (size_t) n);
	for (int i = 0; i < d; i++) {
	    t[1][i] = row[i];
	    t[3][i] = (unsigned char) (row[i] - (up[i] >> 1));
	    t[4][i] = (unsigned char) (row[i] - up[i]);
	}
	for (int i = d; i < n; i++) {
	    t[1][i] = (unsigned char) (row[i] - row[i - d]);
	}
	for (int i = 0; i < n; i++) {
	    t[2][i] = (unsigned char) (row[i] - up[i]);
	}
	for (int i = d; i < n; i++) {
	    t[3][i] = (unsigned char) (row[i] - ((row[i - d] + up[i]) >> 1));
	}
	for (int i = d; i < n; i++) {
	    int a = row[i - d], b = up[i], c = up[i - d];
	    int pa = b - c, pb = a - c, pc = pa + pb;
	    pa = pa < 0 ? -pa : pa;
	    pb = pb < 0 ? -pb : pb;
	    pc = pc < 0 ? -pc : pc;
	    int pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
	    t[4][i] = (unsigned char) (row[i] - pred);
	}
	int best = 0;
	unsigned long bestSum = 0;
	for (int f = 0; f < 5; f++) {
	    unsigned long sum = 0;
	    const signed char *v = (const signed char *) t[f];
	    for (int i = 0; i < n; i++) {
		sum += (unsigned long) (v[i] < 0 ? -v[i] : v[i]);
	    }
	    if (f == 0 || sum < bestSum) {
		best = f;
		bestSum = sum;
	    }
	}
	return best;
    }

    bool Compress(int flush) {
	Tcl_SetByteArrayLength(in, used);
	int ok = Tcl_ZlibStreamPut(zs, in, flush);
	chunk = Tcl_SetByteArrayLength(in, capacity);
	used = 0;
	if (ok != TCL_OK) {
	    return false;
	}
	Tcl_SetByteArrayLength(out, 0);
	if (Tcl_ZlibStreamGet(zs, out, -1) != TCL_OK) {
	    return false;
	}
	int n;
	unsigned char *bytes = Tcl_GetByteArrayFromObj(out, &n);
	sink->Write(bytes, n);
	return true;
    }

    PsSink *sink = nullptr;	/* Where compressed bytes go. */
    int length = 0;		/* Sample bytes per row. */
    int bpp = 1;		/* Bytes per pixel. */
    OrvBuffer previous;		/* The row before, unfiltered. */
    OrvBuffer trial;		/* The row under each of the 5 filters. */
    Tcl_ZlibStream zs = nullptr;/* The compressor. */
    Tcl_Obj *in = nullptr;	/* Predicted rows to compress... */
    unsigned char *chunk = nullptr;	/* ...their bytes, */
    int capacity = 0;		/* ...the room for them, */
    int used = 0;		/* ...and how many are queued. */
    Tcl_Obj *out = nullptr;	/* Compressed bytes fetched. */
};

/* What a writer needs to know of the block. */
struct PsPixels {
    const Tk_PhotoImageBlock *block;	/* The photo's pixels. */
    int alpha;			/* Offset of alpha from red, or -1. */
    bool translucent;		/* Some pixel is not fully opaque. */
};

/*
 * PsEncodeImage --
 *	Compresses the block's colour (channels 3) or alpha (channels 1)
 *	samples, top row first, into the sink, which writes to out.
 *	overWhite lays pixels that are not opaque over white.  Returns
 *	TCL_OK (also once a write to out failed: it stops then), or
 *	TCL_ERROR with a message when memory runs out or compression fails.
 */

int
PsEncodeImage(Tcl_Interp *interp, const PsPixels *px, int channels,
	bool overWhite, PsSink *sink, const PsOutput *out)
{
    const Tk_PhotoImageBlock *b = px->block;
    int rowBytes;
    size_t total;
    OrvBuffer row;
    PsDeflater deflater;
    if (!OrvImageBytes(b->width, 1, channels, &rowBytes, &total)
	    || !row.Allocate(total) || !deflater.Init(sink, rowBytes, channels)) {
	return OrvFail(interp, ORV_ERR_NOMEM,
		"not enough free memory for image buffer");
    }
    int g = b->offset[1] - b->offset[0], bl = b->offset[2] - b->offset[0];
    int a = px->alpha;
    for (int y = 0; y < b->height; y++) {
	const unsigned char *p = b->pixelPtr + (size_t) y * b->pitch
		+ b->offset[0];
	unsigned char *q = row.Get();
	if (channels == 1) {
	    for (int x = 0; x < b->width; x++, p += b->pixelSize) {
		*q++ = p[a];
	    }
	} else if (overWhite && px->translucent) {
	    for (int x = 0; x < b->width; x++, p += b->pixelSize) {
		unsigned int al = p[a], white = 255 * (255 - al) + 127;
		*q++ = (unsigned char) ((p[0] * al + white) / 255);
		*q++ = (unsigned char) ((p[g] * al + white) / 255);
		*q++ = (unsigned char) ((p[bl] * al + white) / 255);
	    }
	} else {
	    for (int x = 0; x < b->width; x++, p += b->pixelSize) {
		q[0] = p[0];
		q[1] = p[g];
		q[2] = p[bl];
		q += 3;
	    }
	}
	if (!deflater.Row(row.Get())) {
	    break;
	}
	/* After a failed write nothing more is written: stop. */
	if (out->Failed() || (y == b->height - 1 && deflater.Finish())) {
	    return TCL_OK;
	}
    }
    return OrvFail(interp, ORV_ERR_FAILED, "can't compress the image data");
}

/*
 * PsLookAtBlock --
 *	Finds the block's alpha component and whether any pixel is not
 *	opaque.
 */

void
PsLookAtBlock(const Tk_PhotoImageBlock *block, PsPixels *px)
{
    px->block = block;
    int a = OrvFindAlpha(block);
    px->alpha = a < 0 ? -1 : a - block->offset[0];
    px->translucent = false;
    for (int y = 0; a >= 0 && y < block->height && !px->translucent; y++) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch
		+ a;
	for (int x = 0; x < block->width; x++, p += block->pixelSize) {
	    if (*p != 255) {
		px->translucent = true;
		break;
	    }
	}
    }
}

/* The size and sample entries of an image dictionary (PDF XObject or
 * PostScript image). */
void
PsImageDict(PsOutput *out, int width, int height)
{
    out->Print("/Width %d /Height %d /BitsPerComponent 8", width, height);
}

/* The parameters of the Flate decoder for predicted rows. */
void
PsDecodeParms(PsOutput *out, int width, int channels)
{
    out->Print("<< /Predictor 15 /Colors %d /BitsPerComponent 8 "
	    "/Columns %d >>", channels, width);
}

} // namespace

int
PsCheckWrite(Tcl_Interp *interp, const Tk_PhotoImageBlock *block,
	const char *formatName)
{
    if (block->width > 0 && block->height > 0) {
	return TCL_OK;
    }
    char size[64];
    snprintf(size, sizeof(size), "%d x %d", block->width, block->height);
    return OrvFail(interp, ORV_ERR_TOOBIG, "can't write an empty image (",
	    size, " pixels) as ", formatName);
}

int
PsWritePdf(Tcl_Interp *interp, OrvWriter *writer,
	const Tk_PhotoImageBlock *block)
{
    PsPixels px;
    PsLookAtBlock(block, &px);
    int w = block->width, h = block->height;
    int objects = px.translucent ? 8 : 6;
    long long offsets[9];
    PsOutput out(writer);
    PsRawSink raw(&out);

    out.Print("%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n");
    offsets[1] = out.Offset();
    out.Print("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[2] = out.Offset();
    out.Print("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
	    "endobj\n");
    offsets[3] = out.Offset();
    out.Print("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d]"
	    " /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>\n"
	    "endobj\n", w, h);
    char content[128];
    int contentLength = snprintf(content, sizeof(content),
	    "q %d 0 0 %d 0 0 cm /Im0 Do Q\n", w, h);
    offsets[4] = out.Offset();
    out.Print("4 0 obj\n<< /Length %d >>\nstream\n", contentLength);
    out.Put(content, contentLength);
    out.Print("endstream\nendobj\n");

    /* The image (5, its length 6) and its soft mask (7, length 8). */
    for (int obj = 5; obj < objects; obj += 2) {
	int channels = obj == 5 ? 3 : 1;
	offsets[obj] = out.Offset();
	out.Print("%d 0 obj\n<< /Type /XObject /Subtype /Image ", obj);
	PsImageDict(&out, w, h);
	out.Print(channels == 1 ? " /ColorSpace /DeviceGray"
		: " /ColorSpace /DeviceRGB");
	if (obj == 5 && px.translucent) {
	    out.Print(" /SMask 7 0 R");
	}
	out.Print(" /Filter /FlateDecode /DecodeParms ");
	PsDecodeParms(&out, w, channels);
	out.Print(" /Length %d 0 R >>\nstream\n", obj + 1);
	long long start = out.Offset();
	if (PsEncodeImage(interp, &px, channels, false, &raw, &out)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	long long length = out.Offset() - start;
	out.Print("\nendstream\nendobj\n");
	offsets[obj + 1] = out.Offset();
	out.Print("%d 0 obj\n%lld\nendobj\n", obj + 1, length);
    }

    long long xref = out.Offset();
    out.Print("xref\n0 %d\n0000000000 65535 f \n", objects + 1);
    for (int obj = 1; obj <= objects; obj++) {
	out.Print("%010lld 00000 n \n", offsets[obj]);
    }
    out.Print("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%lld\n"
	    "%%%%EOF\n", objects + 1, xref);
    return TCL_OK;
}

int
PsWriteEps(Tcl_Interp *interp, OrvWriter *writer,
	const Tk_PhotoImageBlock *block)
{
    PsPixels px;
    PsLookAtBlock(block, &px);
    int w = block->width, h = block->height;
    PsOutput out(writer);

    out.Print("%%!PS-Adobe-3.0 EPSF-3.0\n"
	    "%%%%Creator: orv::ps " ORV_PACKAGE_VERSION "\n"
	    "%%%%BoundingBox: 0 0 %d %d\n"
	    "%%%%LanguageLevel: 3\n"
	    "%%%%EndComments\n", w, h);
    /* The data follows the procedure that reads it; after the image, the
     * filters are read up to the end marker so that the program goes on
     * right after it. */
    out.Print("save 4 dict begin\n"
	    "/orvA85 currentfile /ASCII85Decode filter def\n"
	    "/orvData orvA85 ");
    PsDecodeParms(&out, w, 3);
    out.Print(" /FlateDecode filter def\n"
	    "%d %d scale\n"
	    "/DeviceRGB setcolorspace\n"
	    "{ << /ImageType 1 ", w, h);
    PsImageDict(&out, w, h);
    out.Print(" /Decode [0 1 0 1 0 1] /ImageMatrix [%d 0 0 %d 0 %d]"
	    " /DataSource orvData >> image\n"
	    "  orvData closefile orvA85 flushfile } exec\n", w, -h, h);
    PsAscii85Sink a85(&out);
    if (PsEncodeImage(interp, &px, 3, true, &a85, &out) != TCL_OK) {
	return TCL_ERROR;
    }
    a85.Finish();
    out.Print("end restore\n"
	    "showpage\n"
	    "%%%%Trailer\n"
	    "%%%%EOF\n");
    return TCL_OK;
}
