/*
 * tiffRead.cpp --
 *
 *	The read side of the photo format "tiff": the match, and the reader,
 *	which selects a page, decodes its strips or tiles through libtiff and
 *	turns the samples into RGBA itself (grey, white-is-zero, palette,
 *	RGB, CMYK, each with or without alpha, 1 to 16 bits, contiguous or
 *	separate planes, JPEG-compressed YCbCr as RGB), leaving every other
 *	kind to libtiff's RGBA interface.  With "-orient 1" the pixels are
 *	turned as the Orientation tag says.
 */

#include <pthread.h>
#include <unistd.h>

#include "tiff.h"
#include "orvOrient.h"

namespace {

/* How the colour samples of a page make a pixel. */
enum TiffKind {
    TIFF_KIND_GREY,		/* One sample, 0 black. */
    TIFF_KIND_WHITE,		/* One sample, 0 white. */
    TIFF_KIND_PALETTE,		/* One sample, an index into the colour
				 * map. */
    TIFF_KIND_RGB,		/* Red, green, blue. */
    TIFF_KIND_CMYK		/* Cyan, magenta, yellow, black ink. */
};

/* The state of one page's decoding. */
struct TiffDecoder {
    TIFF *tif;			/* The open file at the page. */
    const TiffPage *page;	/* Its facts. */
    TiffKind kind;		/* How its colour samples make a pixel. */
    int colors;			/* Colour samples per pixel: 1, 3 or 4. */
    int used;			/* Samples taken per pixel: colors, + 1
				 * with alpha. */
    int samples;		/* Samples per pixel in the data (after
				 * libtiff's JPEG colour conversion). */
    bool alpha;			/* The sample after the colours is alpha
				 * ... */
    bool associated;		/* ... premultiplied into them. */
    bool separate;		/* One plane per sample. */
    uint32_t palette[256];	/* Colour map entries as RGBA bytes. */
    uint32_t chunkWidth;	/* Pixels across a strip or tile. */
    uint32_t chunkHeight;	/* Rows of a strip or tile. */
    size_t rowBytes;		/* Bytes of one row of a chunk's plane. */
    size_t planeBytes;		/* Bytes of one chunk's plane. */
    unsigned char *chunk;	/* One chunk: its planes one after the
				 * other (one plane when contiguous). */
    unsigned char *unpacked;	/* One row of taken samples, 8 bits
				 * each. */
    unsigned char *image;	/* The stored rows first .. of the
				 * image, 4 bytes a pixel ... */
    size_t pitch;		/* ... this many bytes apart. */
    uint32_t first, last;	/* Stored rows wanted. */
    uint32_t done;		/* Rows from first decoded so far. */
    bool truncated;		/* The data ended before the rows
				 * wanted. */
};

/*
 * TiffUnpack --
 *	Takes count samples of bits each from a row, the first at sample
 *	index start and the next step samples on, as 8-bit values into out,
 *	every outStep bytes: 16-bit samples rounded (v * 255 / 65535), fewer
 *	bits stretched to 0 .. 255 unless raw (palette indices).
 */

void
TiffUnpack(const unsigned char *row, int bits, size_t start, size_t step,
	size_t count, unsigned char *out, size_t outStep, bool raw)
{
    if (bits == 8) {
	const unsigned char *p = row + start;
	for (size_t i = 0; i < count; i++, p += step, out += outStep) {
	    *out = *p;
	}
    } else if (bits == 16) {
	const unsigned char *p = row + 2 * start;
	for (size_t i = 0; i < count; i++, p += 2 * step, out += outStep) {
	    uint16_t v;
	    memcpy(&v, p, 2);	/* libtiff gives host order. */
	    *out = (unsigned char) (((uint32_t) v * 255 + 32767) / 65535);
	}
    } else {
	const unsigned mask = (1u << bits) - 1;
	const unsigned scale = raw ? 1 : 255 / mask;
	size_t bit = start * bits;
	for (size_t i = 0; i < count; i++, bit += step * bits,
		out += outStep) {
	    unsigned v = (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
	    *out = (unsigned char) (v * scale);
	}
    }
}

/*
 * TiffUnpremultiply --
 *	A colour sample premultiplied by alpha, back to its own value
 *	(rounded; 0 where alpha is 0).
 */

inline unsigned char
TiffUnpremultiply(unsigned c, unsigned a)
{
    if (a == 255) {
	return (unsigned char) c;
    }
    if (a == 0) {
	return 0;
    }
    unsigned v = (c * 255 + a / 2) / a;
    return (unsigned char) (v > 255 ? 255 : v);
}

/*
 * TiffConvertRow --
 *	Turns count pixels of one chunk row into RGBA at out: plane[s] is
 *	the row of sample s's plane when separate, else plane[0] the row of
 *	all samples.
 */

void
TiffConvertRow(TiffDecoder *d, const unsigned char *const *plane,
	size_t count, unsigned char *out)
{
    const int bits = d->page->bits;
    /* Eight-bit RGB and grey, contiguous: straight into the pixels. */
    if (bits == 8 && !d->separate && !d->associated
	    && (d->kind == TIFF_KIND_RGB || d->kind == TIFF_KIND_GREY)) {
	const unsigned char *p = plane[0];
	const size_t n = (size_t) d->samples;
	if (d->kind == TIFF_KIND_RGB && n == 4 && d->alpha) {
	    memcpy(out, p, 4 * count);
	} else if (d->kind == TIFF_KIND_RGB) {
	    for (size_t i = 0; i < count; i++, p += n, out += 4) {
		out[0] = p[0];
		out[1] = p[1];
		out[2] = p[2];
		out[3] = d->alpha ? p[3] : 255;
	    }
	} else {
	    for (size_t i = 0; i < count; i++, p += n, out += 4) {
		out[0] = out[1] = out[2] = p[0];
		out[3] = d->alpha ? p[1] : 255;
	    }
	}
	return;
    }

    /* Every other layout: the samples taken, 8 bits each, first. */
    unsigned char *s = d->unpacked;
    const size_t used = (size_t) d->used;
    for (size_t j = 0; j < used; j++) {
	const bool raw = d->kind == TIFF_KIND_PALETTE && j == 0;
	if (d->separate) {
	    TiffUnpack(plane[j], bits, 0, 1, count, s + j, used, raw);
	} else {
	    TiffUnpack(plane[0], bits, j, (size_t) d->samples, count, s + j,
		    used, raw);
	}
    }
    for (size_t i = 0; i < count; i++, s += used, out += 4) {
	unsigned a = d->alpha ? s[d->colors] : 255;
	switch (d->kind) {
	case TIFF_KIND_GREY:
	case TIFF_KIND_WHITE: {
	    unsigned g = d->kind == TIFF_KIND_WHITE ? 255 - s[0] : s[0];
	    if (d->associated) {
		/* (White-is-zero premultiplies the stored value.) */
		g = TiffUnpremultiply(g, a);
	    }
	    out[0] = out[1] = out[2] = (unsigned char) g;
	    break;
	}
	case TIFF_KIND_PALETTE:
	    memcpy(out, &d->palette[s[0]], 3);
	    break;
	case TIFF_KIND_RGB:
	    for (int c = 0; c < 3; c++) {
		out[c] = d->associated ? TiffUnpremultiply(s[c], a) : s[c];
	    }
	    break;
	case TIFF_KIND_CMYK: {
	    /* 0 is no ink: as a CMYK JPEG is read, with the stored values
	     * inverted there. */
	    unsigned k = 255 - s[3];
	    for (int c = 0; c < 3; c++) {
		unsigned v = OrvMulDiv255(255 - s[c], k);
		out[c] = (unsigned char) (d->associated
			? TiffUnpremultiply(v, a) : v);
	    }
	    break;
	}
	}
	out[3] = (unsigned char) a;
    }
}

/*
 * TiffDecideKind --
 *	Settles how the page's samples make pixels, for the kinds decoded
 *	here.  Returns false for a page left to libtiff's RGBA interface.
 */

bool
TiffDecideKind(TiffDecoder *d)
{
    const TiffPage *p = d->page;
    if ((p->format != SAMPLEFORMAT_UINT && p->format != SAMPLEFORMAT_VOID)
	    || !(p->bits == 1 || p->bits == 2 || p->bits == 4 || p->bits == 8
	    || p->bits == 16)) {
	return false;
    }
    d->samples = p->samples;
    switch (p->photometric) {
    case PHOTOMETRIC_MINISBLACK:
	d->kind = TIFF_KIND_GREY;
	d->colors = 1;
	break;
    case PHOTOMETRIC_MINISWHITE:
	d->kind = TIFF_KIND_WHITE;
	d->colors = 1;
	break;
    case PHOTOMETRIC_PALETTE:
	if (p->bits > 8) {
	    return false;
	}
	d->kind = TIFF_KIND_PALETTE;
	d->colors = 1;
	break;
    case PHOTOMETRIC_RGB:
	d->kind = TIFF_KIND_RGB;
	d->colors = 3;
	break;
    case PHOTOMETRIC_SEPARATED:
	if (p->inkset != INKSET_CMYK || p->samples < 4) {
	    return false;
	}
	d->kind = TIFF_KIND_CMYK;
	d->colors = 4;
	break;
    case PHOTOMETRIC_YCBCR:
	/* libtiff's JPEG codec hands out RGB itself. */
	if (p->compression != COMPRESSION_JPEG || p->bits != 8
		|| p->planar != PLANARCONFIG_CONTIG || p->samples != 3
		|| !TIFFSetField(d->tif, TIFFTAG_JPEGCOLORMODE,
		JPEGCOLORMODE_RGB)) {
	    return false;
	}
	d->kind = TIFF_KIND_RGB;
	d->colors = 3;
	break;
    default:
	return false;
    }
    if (d->samples < d->colors) {
	return false;
    }
    d->alpha = p->alpha != 0 && d->samples > d->colors;
    d->associated = d->alpha && p->alpha == EXTRASAMPLE_ASSOCALPHA
	    && d->kind != TIFF_KIND_PALETTE;
    d->used = d->colors + (d->alpha ? 1 : 0);
    d->separate = p->planar == PLANARCONFIG_SEPARATE && d->samples > 1;

    if (d->kind == TIFF_KIND_PALETTE) {
	uint16_t *red, *green, *blue;
	if (!TIFFGetField(d->tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
	    return false;
	}
	const int n = 1 << p->bits;
	/*
	 * 16-bit entries become their high byte: exact for the two ways
	 * writers widen 8-bit colours (v * 257, and v * 256 as Pillow
	 * does).  Some writers store 8-bit values in the 16-bit map.
	 */
	bool eight = true;
	for (int i = 0; i < n; i++) {
	    if (red[i] > 255 || green[i] > 255 || blue[i] > 255) {
		eight = false;
	    }
	}
	for (int i = 0; i < 256; i++) {
	    unsigned char rgba[4] = {0, 0, 0, 255};
	    if (i < n) {
		const uint16_t v[3] = {red[i], green[i], blue[i]};
		for (int c = 0; c < 3; c++) {
		    rgba[c] = (unsigned char) (eight ? v[c] : v[c] >> 8);
		}
	    }
	    memcpy(&d->palette[i], rgba, 4);
	}
    }
    return true;
}

/*
 * TiffChunkFail --
 *	The message of a strip or tile that libtiff could not decode:
 *	TRUNCATED (and *truncated set) when the data ends before it, else
 *	libtiff's error.  Returns TCL_ERROR.
 */

int
TiffChunkFail(Tcl_Interp *interp, TiffFile *file, uint32_t index,
	bool *truncated)
{
    uint64_t *offsets = nullptr, *counts = nullptr;
    TIFF *tif = file->Handle();
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(tif)
	    : TIFFNumberOfStrips(tif);
    if (index < chunks && TIFFGetField(tif,
	    tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS,
	    &offsets) && TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS
	    : TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets != nullptr
	    && counts != nullptr && (offsets[index] >= file->Size()
	    || counts[index] > file->Size() - offsets[index])) {
	*truncated = true;
	return file->Fail(interp, ORV_ERR_TRUNCATED,
		"TIFF data ends inside its image data");
    }
    return file->Fail(interp, ORV_ERR_LIBTIFF, "couldn't read TIFF image");
}

/*
 * TiffChunkGeometry --
 *	Settles the size of the page's strips or tiles and of their planes
 *	as read here.  Returns TCL_OK, or TCL_ERROR with a message (sizes
 *	that make no sense or pass what the pixel limit allows).
 */

int
TiffChunkGeometry(Tcl_Interp *interp, TiffFile *file, TiffDecoder *d)
{
    TIFF *tif = d->tif;
    const TiffPage *p = d->page;
    const int planes = d->separate ? d->used : 1;
    uint64_t libSize;

    if (p->tiled) {
	TIFFGetField(tif, TIFFTAG_TILEWIDTH, &d->chunkWidth);
	TIFFGetField(tif, TIFFTAG_TILELENGTH, &d->chunkHeight);
	libSize = TIFFTileSize64(tif);
    } else {
	uint32_t rps = p->height;
	TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
	d->chunkWidth = p->width;
	d->chunkHeight = rps == 0 || rps > p->height ? p->height : rps;
	libSize = TIFFStripSize64(tif);
    }
    if (d->chunkWidth == 0 || d->chunkHeight == 0 || libSize == 0) {
	return file->Fail(interp, ORV_ERR_MALFORMED,
		"TIFF image has invalid strips or tiles");
    }
    /* The rows of a chunk's plane as we read them, and as libtiff
     * decodes them (the larger is taken). */
    const uint64_t perRow = (uint64_t) d->chunkWidth
	    * (uint64_t) (d->separate ? 1 : d->samples) * p->bits;
    const uint64_t rowBytes = (perRow + 7) / 8;
    const uint64_t ours = rowBytes * d->chunkHeight;
    const uint64_t plane = ours > libSize ? ours : libSize;
    Tcl_WideInt limit = OrvPixelLimit();
    if (perRow / p->bits != (uint64_t) d->chunkWidth
	    * (uint64_t) (d->separate ? 1 : d->samples)
	    || plane > (uint64_t) UINT_MAX / (uint64_t) planes
	    || (limit > 0 && (uint64_t) d->chunkWidth * d->chunkHeight
	    > 4 * (uint64_t) limit + 65536)) {
	return OrvFail(interp, ORV_ERR_TOOBIG,
		"TIFF strips or tiles too large");
    }
    d->rowBytes = (size_t) rowBytes;
    d->planeBytes = (size_t) plane;
    return TCL_OK;
}

/*
 * TiffDecodeBands --
 *	Decodes the bands (rows of strips or tiles) from .. to - 1 of those
 *	that hold the stored rows first .. last into d->image.  Touches
 *	nothing but the decoder's buffers, its handle and its rows of the
 *	image, so that workers may decode bands of their own at once.
 *	Returns true, or false with the band and the strip or tile that
 *	failed.
 */

bool
TiffDecodeBands(TiffDecoder *d, uint32_t from, uint32_t to,
	uint32_t *failedBand, uint32_t *failedIndex)
{
    TIFF *tif = d->tif;
    const TiffPage *p = d->page;
    const int planes = d->separate ? d->used : 1;
    const uint32_t across = (p->width + d->chunkWidth - 1) / d->chunkWidth;
    const uint32_t perPlane = p->tiled
	    ? TIFFNumberOfTiles(tif) / (d->separate ? d->samples : 1)
	    : TIFFNumberOfStrips(tif) / (d->separate ? d->samples : 1);
    const unsigned char *rows[5];

    for (uint32_t band = from; band < to; band++) {
	const uint32_t y0 = band * d->chunkHeight;
	for (uint32_t col = 0; col < (p->tiled ? across : 1); col++) {
	    for (int s = 0; s < planes; s++) {
		uint32_t index = (p->tiled ? band * across + col : band)
			+ (uint32_t) s * perPlane;
		unsigned char *dest = d->chunk + d->planeBytes * s;
		tmsize_t got = p->tiled
			? TIFFReadEncodedTile(tif, index, dest,
				(tmsize_t) d->planeBytes)
			: TIFFReadEncodedStrip(tif, index, dest,
				(tmsize_t) d->planeBytes);
		if (got < 0) {
		    *failedBand = band;
		    *failedIndex = index;
		    return false;
		}
		if ((uint64_t) got < d->planeBytes) {
		    /* A short last strip, or damage libtiff let pass. */
		    memset(dest + got, 0, d->planeBytes - (size_t) got);
		}
	    }
	    const uint32_t x0 = col * d->chunkWidth;
	    const uint32_t count = p->width - x0 < d->chunkWidth
		    ? p->width - x0 : d->chunkWidth;
	    for (uint32_t j = 0; j < d->chunkHeight; j++) {
		const uint32_t y = y0 + j;
		if (y < d->first || y > d->last) {
		    continue;
		}
		for (int s = 0; s < planes; s++) {
		    rows[s] = d->chunk + d->planeBytes * s + d->rowBytes * j;
		}
		TiffConvertRow(d, rows, count, d->image
			+ d->pitch * (y - d->first) + 4 * (size_t) x0);
	    }
	}
    }
    return true;
}

/*
 * Worker threads: a large image of many bands is decoded by several
 * workers at once, each with its own libtiff handle over the data in
 * memory and its own buffers, on bands of its own.  libtiff's codecs
 * (LZW, Deflate, JPEG) run on one thread per handle, so this is where
 * the time goes.  Workers touch neither Tcl nor Tk; everything they need
 * is allocated before they start, and they are joined before the read
 * goes on.
 */

enum {
    TIFF_MOST_WORKERS = 4,	/* Workers of one read, at most. */
    TIFF_WORKER_PIXELS = 1 << 20,/* Pixels of an image worth workers. */
    TIFF_WORKER_BANDS = 4	/* Bands each worker gets, at least. */
};

/* What one worker decodes and what came of it. */
struct TiffWorker {
    TiffFile file;		/* Its handle over the data in memory. */
    TiffDecoder d;		/* Its decoder (a copy of the read's, with
				 * its own handle and buffers). */
    OrvBuffer chunk, unpacked;	/* Its buffers. */
    int index;			/* The page. */
    uint32_t from, to;		/* Its bands. */
    bool ok;			/* All its bands came. */
    uint32_t failedBand;	/* Else the first that did not ... */
    uint32_t failedIndex;	/* ... and its strip or tile. */
    pthread_t thread;		/* Its thread ... */
    bool started;		/* ... once started. */
};

/* The body of a worker's thread. */
void *
TiffWorkerRun(void *arg)
{
    TiffWorker *w = (TiffWorker *) arg;
    w->ok = false;
    w->failedBand = w->from;
    w->failedIndex = 0;
    if (w->file.OpenSame() != TCL_OK || (w->index > 0
	    && !TIFFSetDirectory(w->file.Handle(), (tdir_t) w->index))) {
	return nullptr;
    }
    w->d.tif = w->file.Handle();
    if (w->d.page->photometric == PHOTOMETRIC_YCBCR) {
	TIFFSetField(w->d.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    w->ok = TiffDecodeBands(&w->d, w->from, w->to, &w->failedBand,
	    &w->failedIndex);
    return nullptr;
}

/* The number of processors, at least 1. */
int
TiffProcessors()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > 64 ? 64 : (int) n;
}

/*
 * TiffDecodeChunks --
 *	Decodes the strips or tiles that hold the stored rows first .. last
 *	into d->image, counting the rows done, with workers for a large
 *	image of many bands.  Returns TCL_OK, or TCL_ERROR with a message
 *	(the rows done are kept).
 */

int
TiffDecodeChunks(Tcl_Interp *interp, TiffFile *file, TiffDecoder *d,
	int index)
{
    if (TiffChunkGeometry(interp, file, d) != TCL_OK) {
	return TCL_ERROR;
    }
    const int planes = d->separate ? d->used : 1;
    const size_t chunkBytes = d->planeBytes * planes;
    const size_t unpackedBytes = (size_t) d->chunkWidth * d->used;
    const uint32_t firstBand = d->first / d->chunkHeight;
    const uint32_t bands = d->last / d->chunkHeight + 1 - firstBand;
    uint32_t failedBand = 0, failedIndex = 0;
    bool ok = true;

    int workers = TiffProcessors();
    if (workers > TIFF_MOST_WORKERS) {
	workers = TIFF_MOST_WORKERS;
    }
    if ((uint32_t) workers > bands / TIFF_WORKER_BANDS) {
	workers = (int) (bands / TIFF_WORKER_BANDS);
    }
    if ((uint64_t) d->page->width * (d->last - d->first + 1)
	    < TIFF_WORKER_PIXELS || d->page->compression == COMPRESSION_NONE
	    || !file->MakeResident()) {
	workers = 1;
    }
    TiffWorker pool[TIFF_MOST_WORKERS];
    if (workers > 1) {
	/* Everything the workers need, before any of them starts. */
	for (int i = 0; i < workers; i++) {
	    TiffWorker *w = &pool[i];
	    if (!w->chunk.Allocate(chunkBytes, interp)
		    || !w->unpacked.Allocate(unpackedBytes, interp)
		    || !w->file.PrepareSame(file)) {
		return TCL_ERROR;
	    }
	    w->d = *d;
	    w->d.chunk = w->chunk.Get();
	    w->d.unpacked = w->unpacked.Get();
	    w->index = index;
	    w->from = firstBand + (uint32_t) ((uint64_t) bands * i / workers);
	    w->to = firstBand + (uint32_t) ((uint64_t) bands * (i + 1)
		    / workers);
	    w->started = false;
	}
	for (int i = 0; i < workers; i++) {
	    pool[i].started = pthread_create(&pool[i].thread, nullptr,
		    TiffWorkerRun, &pool[i]) == 0;
	    if (!pool[i].started) {
		TiffWorkerRun(&pool[i]);
	    }
	}
	for (int i = 0; i < workers; i++) {
	    if (pool[i].started) {
		pthread_join(pool[i].thread, nullptr);
	    }
	}
	for (int i = 0; i < workers && ok; i++) {
	    if (!pool[i].ok) {
		ok = false;
		failedBand = pool[i].failedBand;
	    }
	}
	if (!ok) {
	    /* Its message, from this thread's handle. */
	    const uint32_t b = failedBand;
	    d->chunk = pool[0].chunk.Get();
	    d->unpacked = pool[0].unpacked.Get();
	    file->ClearError();
	    if (TiffDecodeBands(d, b, b + 1, &failedBand, &failedIndex)) {
		/* (A worker's handle failed where this one does not.) */
		d->done = b * d->chunkHeight > d->first
			? b * d->chunkHeight - d->first : 0;
		return file->Fail(interp, ORV_ERR_LIBTIFF,
			"couldn't read TIFF image");
	    }
	}
    } else {
	OrvBuffer chunk, unpacked;
	if (!chunk.Allocate(chunkBytes, interp)
		|| !unpacked.Allocate(unpackedBytes, interp)) {
	    return TCL_ERROR;
	}
	d->chunk = chunk.Get();
	d->unpacked = unpacked.Get();
	file->ClearError();
	ok = TiffDecodeBands(d, firstBand, firstBand + bands, &failedBand,
		&failedIndex);
	d->chunk = d->unpacked = nullptr;
    }
    const uint32_t end = ok ? d->last + 1 : failedBand * d->chunkHeight;
    d->done = end > d->first ? end - d->first : 0;
    return ok ? TCL_OK
	    : TiffChunkFail(interp, file, failedIndex, &d->truncated);
}

/*
 * TiffDecodeRgba --
 *	Decodes the stored rows first .. last through libtiff's RGBA
 *	interface, for the kinds not decoded here (YCbCr without JPEG, CIE
 *	L*a*b*, LogLuv, old-style JPEG and the like).  Its colours come
 *	premultiplied by alpha; they are turned back.  Returns TCL_OK, or
 *	TCL_ERROR with a message.
 */

int
TiffDecodeRgba(Tcl_Interp *interp, TiffFile *file, TiffDecoder *d)
{
    char emsg[1024] = "";
    TIFFRGBAImage img;
    TIFF *tif = d->tif;
    file->ClearError();
    if (!TIFFRGBAImageOK(tif, emsg)
	    || !TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
	return OrvFail(interp, ORV_ERR_UNSUPPORTED,
		"unsupported TIFF image: ", emsg[0] ? emsg : "unknown kind");
    }
    /* The rows as they are stored: no flips of the library's own. */
    img.req_orientation = img.orientation;
    img.row_offset = (int) d->first;
    const uint32_t rows = d->last - d->first + 1;
    int ok = TIFFRGBAImageGet(&img, (uint32_t *) d->image, d->page->width,
	    rows);
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    if (!ok) {
	return file->Fail(interp, ORV_ERR_LIBTIFF, "couldn't read TIFF image");
    }
    /* Packed ABGR words to bytes in the order red, green, blue, alpha. */
    for (uint32_t y = 0; y < rows; y++) {
	unsigned char *q = d->image + d->pitch * y;
	for (uint32_t x = 0; x < d->page->width; x++, q += 4) {
	    uint32_t v;
	    memcpy(&v, q, 4);
	    unsigned a = TIFFGetA(v);
	    q[0] = alpha ? TiffUnpremultiply(TIFFGetR(v), a) : TIFFGetR(v);
	    q[1] = alpha ? TiffUnpremultiply(TIFFGetG(v), a) : TIFFGetG(v);
	    q[2] = alpha ? TiffUnpremultiply(TIFFGetB(v), a) : TIFFGetB(v);
	    q[3] = (unsigned char) a;
	}
    }
    d->alpha = alpha;
    d->done = rows;
    return TCL_OK;
}

/*
 * TiffSelectPage --
 *	Makes page index the current directory.  Returns TCL_OK, or
 *	TCL_ERROR with a message (NOIMAGE beyond the last page; none
 *	without interp).
 */

int
TiffSelectPage(Tcl_Interp *interp, TiffFile *file, int index)
{
    if (index == 0) {
	return TCL_OK;
    }
    file->ClearError();
    if (TIFFSetDirectory(file->Handle(), (tdir_t) index)) {
	return TCL_OK;
    }
    if (interp == nullptr) {
	return TCL_ERROR;
    }
    if (!file->HadError()) {
	char buf[32];
	snprintf(buf, sizeof(buf), "%d", index);
	return OrvFail(interp, ORV_ERR_NOIMAGE, "no image data for this index",
		" (TIFF data has no page ", buf, ")");
    }
    return file->Fail(interp, ORV_ERR_NOIMAGE, "no image data for this index");
}

/*
 * TiffPutRows --
 *	Hands the decoded rows of the region to the photo: straight from the
 *	stored rows, or turned into a buffer of the region first.  Rows not
 *	decoded (after a failure) are left out when nothing is turned, and
 *	the whole region is when something is.  Returns the photo's answer
 *	or TCL_ERROR with the memory message.
 */

int
TiffPutRows(Tcl_Interp *interp, Tk_PhotoHandle photo, TiffDecoder *d,
	int orientation, OrvRegion *r)
{
    Tk_PhotoImageBlock block;
    const int rule = TK_PHOTO_COMPOSITE_SET;
    if (orientation == 1) {
	int rows = (int) d->first + (int) d->done - r->srcY;
	if (rows > r->height) {
	    rows = r->height;
	}
	if (rows <= 0) {
	    return TCL_OK;
	}
	OrvInitBlock(&block, d->image + d->pitch * (r->srcY - d->first)
		+ 4 * (size_t) r->srcX, r->width, rows, 4);
	block.pitch = (int) d->pitch;
	block.offset[3] = d->alpha ? 3 : 0;
	return Tk_PhotoPutBlock(interp, photo, &block, r->destX,
		r->destY, r->width, rows, rule);
    }
    if (d->done < d->last - d->first + 1) {
	return TCL_OK;
    }
    int pitch;
    size_t total;
    OrvBuffer turned;
    if (!OrvImageBytes(r->width, r->height, 4, &pitch, &total)) {
	return OrvNoMemory(interp);
    }
    if (!turned.Allocate(total, interp)) {
	return TCL_ERROR;
    }
    OrvOrientMap m(orientation, d->page->width, d->page->height);
    OrvOrientCopy(m, r->srcX, r->srcY, r->width, r->height, d->image,
	    d->first, (long) d->pitch, turned.Get(), pitch);
    OrvInitBlock(&block, turned.Get(), r->width, r->height, 4);
    block.offset[3] = d->alpha ? 3 : 0;
    return Tk_PhotoPutBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, r->height, rule);
}

} // namespace

int
TiffTraits::Header(State *st, Tcl_Obj *format, int *widthPtr,
	int *heightPtr, Tcl_Interp *)
{
    TiffReadOptions opts;
    TiffFile file;
    TiffPage page;
    if (TiffParseReadOptions(nullptr, format, &opts) != TCL_OK) {
	opts.index = 0;
	opts.orient = 0;
    }
    if (file.OpenRead(nullptr, &st->in, "") != TCL_OK
	    || TiffGetPage(nullptr, &file, &page) != TCL_OK) {
	return 0;
    }
    /* Without the page asked for, the first page's size: the read then
     * says that there is no such page. */
    TiffPage chosen;
    if (opts.index > 0 && TiffSelectPage(nullptr, &file, opts.index) == TCL_OK
	    && TiffGetPage(nullptr, &file, &chosen) == TCL_OK) {
	page = chosen;
    }
    const bool swap = opts.orient && OrvOrientSwaps(page.orientation);
    *widthPtr = (int) (swap ? page.height : page.width);
    *heightPtr = (int) (swap ? page.width : page.height);
    return 1;
}

int
TiffTraits::Read(Tcl_Interp *interp, State *st, const char *,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    TiffReadOptions opts;
    TiffFile file;
    TiffPage page;
    if (TiffParseReadOptions(interp, format, &opts) != TCL_OK
	    || file.OpenRead(interp, &st->in, OrvErrorSource()) != TCL_OK
	    || TiffSelectPage(interp, &file, opts.index) != TCL_OK
	    || TiffGetPage(interp, &file, &page) != TCL_OK) {
	return TCL_ERROR;
    }
    const int orientation = opts.orient && page.orientation >= 1
	    && page.orientation <= 8 ? page.orientation : 1;
    const bool swap = OrvOrientSwaps(orientation);
    const int width = (int) (swap ? page.height : page.width);
    const int height = (int) (swap ? page.width : page.height);
    int status = OrvCutRegion(interp, width, height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }

    TiffDecoder d{};
    d.tif = file.Handle();
    d.page = &page;
    OrvOrientMap m(orientation, page.width, page.height);
    long first, last;
    OrvOrientRows(m, r->srcX, r->srcY, r->width, r->height, &first, &last);
    d.first = (uint32_t) first;
    d.last = (uint32_t) last;

    /* The stored rows wanted, whole, 4 bytes a pixel. */
    int pitch;
    size_t total;
    OrvBuffer image;
    if (!OrvImageBytes((int) page.width, (int) (last - first + 1), 4, &pitch,
	    &total)) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "TIFF image too large");
    }
    if (!image.Allocate(total, interp)) {
	return TCL_ERROR;
    }
    image.AdviseLarge(total);
    d.image = image.Get();
    d.pitch = (size_t) pitch;

    if (OrvCutRegionAndGrow(interp, photo, width, height, r) != TCL_OK) {
	return TCL_ERROR;
    }
    int result = TiffDecideKind(&d)
	    ? TiffDecodeChunks(interp, &file, &d, opts.index)
	    : TiffDecodeRgba(interp, &file, &d);
    if (TiffPutRows(interp, photo, &d, orientation, r) != TCL_OK) {
	return TCL_ERROR;
    }
    if (d.truncated && OrvStrictReads()) {
	/* The rows from the top that came, in the order they are stored. */
	Tcl_ResetResult(interp);
	return OrvDataEnded(interp, (long long) d.first + d.done,
		page.height);
    }
    return result;
}
