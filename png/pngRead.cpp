/*
 * pngRead.cpp --
 *
 *	The photo format "png", reading side: PNG data of every colour type
 *	and bit depth, plain or Adam7-interlaced, decoded by libpng with the
 *	options "-matte", "-alpha", "-gamma" and "-verbose".
 */

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "pngPlugin.h"
#include "orvHandOver.h"

/* A 4-byte number of a chunk, most significant byte first. */
static inline png_uint_32
PngNumber(const unsigned char *p)
{
    return ((png_uint_32) p[0] << 24) | ((png_uint_32) p[1] << 16)
	    | ((png_uint_32) p[2] << 8) | p[3];
}

int
PngTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    OrvReader *in = &st->in;
    static const unsigned char signature[8] = {
	0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A
    };
    unsigned char buf[16];

    if (!in->GetBytes(buf, 8)
	    || memcmp(buf, signature, 8) != 0) {
	return 0;
    }
    /* The data is ours from here on: a start that is no IHDR, or a size
     * that no PNG may have, is claimed as 0 x 0 and the read says what
     * is wrong (PngCheckStart). */
    *widthPtr = *heightPtr = 0;
    if (!in->GetBytes(buf, 16) || memcmp(buf + 4, "IHDR", 4) != 0) {
	return 1;
    }
    png_uint_32 width = PngNumber(buf + 8), height = PngNumber(buf + 12);
    if (width <= PNG_UINT_31_MAX && height <= PNG_UINT_31_MAX) {
	*widthPtr = (int) width;
	*heightPtr = (int) height;
    }
    return 1;
}

namespace {

/*
 * Largest chunk that libpng may take into memory.  The chunks read have
 * a few hundred bytes at most (PLTE 768, hIST 512, tRNS 256); text and
 * profiles are skipped unread (pngIgnoredChunks) and IDAT is streamed.
 */
const png_alloc_size_t PNG_CHUNK_MEMORY = 1 << 20;

/* Most ancillary chunks that libpng keeps in memory. */
const png_uint_32 PNG_CHUNK_CACHE = 256;

/*
 * PngCheckStart --
 *	Checks the start of the data before libpng reads it (and before
 *	anything of the image's size exists): the signature, then an IHDR
 *	chunk whose width and height are 1 .. 2^31 - 1, then the pixel limit
 *	(libpng's own limit on each side would otherwise answer first, with
 *	its own message).  Returns TCL_OK, or TCL_ERROR with the limit's
 *	message or a HEADER one.
 */

int
PngCheckStart(Tcl_Interp *interp, OrvReader *in, const char *name)
{
    static const unsigned char signature[8] = {
	0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A
    };
    in->Fill();
    const unsigned char *p = in->Data();
    if (in->Available() < 8 || memcmp(p, signature, 8) != 0) {
	return OrvFail(interp, ORV_ERR_HEADER, "\"", name,
		"\" does not begin with the PNG signature");
    }
    if (in->Available() < 24) {
	return OrvFail(interp, ORV_ERR_HEADER, "PNG data in \"", name,
		"\" ends inside its header");
    }
    if (memcmp(p + 12, "IHDR", 4) != 0) {
	return OrvFail(interp, ORV_ERR_HEADER, "PNG data in \"", name,
		"\" does not begin with an IHDR chunk");
    }
    png_uint_32 width = PngNumber(p + 16);
    png_uint_32 height = PngNumber(p + 20);
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX
	    || height > PNG_UINT_31_MAX) {
	char size[64];
	snprintf(size, sizeof(size), "%lu x %lu", (unsigned long) width,
		(unsigned long) height);
	return OrvFail(interp, ORV_ERR_HEADER, "PNG data in \"", name,
		"\" has an invalid IHDR chunk: the image is ", size,
		" pixels");
    }
    return OrvEnforceLimit(interp, width, height);
}

/*
 * PngSetLimits --
 *	Sets libpng's own limits for one read: the memory and number of the
 *	ancillary chunks it keeps, and, under a pixel limit, each side no
 *	longer than the limit allows (an image within it has no side above
 *	it; without a limit libpng keeps its own).
 */

void
PngSetLimits(png_structp png)
{
    png_set_chunk_cache_max(png, PNG_CHUNK_CACHE);
    png_set_chunk_malloc_max(png, PNG_CHUNK_MEMORY);
    Tcl_WideInt limit = OrvPixelLimit();
    if (limit > 0) {
	png_uint_32 side = limit < (Tcl_WideInt) PNG_UINT_31_MAX
		? (png_uint_32) limit : PNG_UINT_31_MAX;
	png_set_user_limits(png, side, side);
    }
}

/*
 * Ancillary chunks that the reader has no use for and that libpng would
 * otherwise buffer whole, at whatever size their header claims (8 chunk
 * names of 5 bytes each, NUL-terminated).
 */
const png_byte pngIgnoredChunks[] =
	"tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0sCAL\0pCAL\0eXIf";
const int PNG_IGNORED_CHUNKS = 8;

/* The options of one read. */
struct PngReadOptions {
    int matte;			/* 0: strip the image's alpha; default 1. */
    float alpha;		/* 0.0 .. 1.0: alpha scale (or, for images
				 * without alpha, the alpha added); -1.0
				 * when not given. */
    float gamma;		/* File gamma handed to libpng, >= 0;
				 * default 1.0, which changes no sample. */
    int verbose;		/* 1: print a report on stdout. */
};

/* The read options, in table order; the enum indexes the table. */
const char PNG_MUST_BOOLEAN[] = ": should be 1 or 0, on or off, true or false";
const char PNG_MUST_NUMBER[] = ": Must be greater than or equal to zero.";
const OrvOption pngReadOptions[] = {
    OrvBoolean("-matte").Worded(ORV_WORDING_AFTER_TCL, "Invalid matte mode",
	    PNG_MUST_BOOLEAN),
    OrvReal("-alpha").Worded(ORV_WORDING_AFTER_TCL, "Invalid alpha value",
	    PNG_MUST_NUMBER),
    OrvReal("-gamma").Worded(ORV_WORDING_AFTER_TCL, "Invalid gamma value",
	    PNG_MUST_NUMBER),
    OrvBoolean("-verbose").Worded(ORV_WORDING_AFTER_TCL,
	    "Invalid verbose mode", PNG_MUST_BOOLEAN),
    {}
};
enum PngReadOption {
    PNG_OPT_MATTE, PNG_OPT_ALPHA, PNG_OPT_GAMMA, PNG_OPT_VERBOSE,
    PNG_READ_OPTIONS
};

/* Bytes of image data that libpng asks for at a time. */
const png_size_t PNG_IDAT_PIECE = 65536;

/* The file gamma shown as "None" in the report: none in the file. */
const double PNG_GAMMA_UNKNOWN = -1.0;

/*
 * The library objects and the image buffer of one read.  The destructor
 * destroys what exists, whichever way the read ended.
 */

struct PngReader {
    png_structp png = nullptr;	/* Read structure, or null. */
    png_infop info = nullptr;	/* Info structure, or null. */
    png_infop endInfo = nullptr;/* End-info structure (never filled). */
    OrvBuffer image;		/* Row pointers followed by the rows, for
				 * an interlaced image. */
    OrvPhotoRows rows;		/* The rows of any other image on their way
				 * to the photo. */
    int imageHeight = 0;	/* The image's height once its header is
				 * read, else 0. */
    int rowsRead = 0;		/* Rows of the image decoded whole. */
    int held = 0;		/* Rows of the region decoded into rows but
				 * not yet handed over ... */
    int heldFrom = 0;		/* ... the first of them this row of the
				 * region. */

    PngReader() = default;
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
    ~PngReader() {
	if (png != nullptr) {
	    png_destroy_read_struct(&png, &info, &endInfo);
	}
    }
};

/* Reads length bytes from the call's data; "Read Error" when short. */
void
PngReadData(png_structp png, png_bytep data, png_size_t length)
{
    OrvReader *in = (OrvReader *) png_get_io_ptr(png);
    if (!in->GetBytes(data, length)) {
	PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(png);
	ctx->kind = ORV_ERR_TRUNCATED;
	png_error(png, "Read Error");
    }
}



/*
 * PngParseReadOptions --
 *	Parses the option/value pairs after the format name into *opt (which
 *	holds the defaults).  Returns TCL_OK, or TCL_ERROR with a message.
 */

int
PngParseReadOptions(Tcl_Interp *interp, Tcl_Obj *format,
	PngReadOptions *opt)
{
    OrvOptionValue v[PNG_READ_OPTIONS];
    if (OrvParseOptions(interp, format, pngReadOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    if (v[PNG_OPT_MATTE].given) {
	opt->matte = v[PNG_OPT_MATTE].integer;
    }
    if (v[PNG_OPT_ALPHA].given) {
	/* Clamped before narrowing (Tcl refuses NaN). */
	double number = v[PNG_OPT_ALPHA].real;
	if (number < 0.0) {
	    number = 0.0;
	} else if (number > 1.0) {
	    number = 1.0;
	}
	opt->alpha = (float) number;
    }
    if (v[PNG_OPT_GAMMA].given && v[PNG_OPT_GAMMA].real >= 0.0) {
	double number = v[PNG_OPT_GAMMA].real;
	opt->gamma = number > FLT_MAX ? HUGE_VALF : (float) number;
    }
    if (v[PNG_OPT_VERBOSE].given) {
	opt->verbose = v[PNG_OPT_VERBOSE].integer;
    }
    return TCL_OK;
}

/* Writes one formatted report line (a fresh object) and frees it. */
void
PngReportLine(Tcl_Channel chan, Tcl_Obj *line)
{
    Tcl_IncrRefCount(line);
    Tcl_WriteChars(chan, Tcl_GetString(line), -1);
    Tcl_DecrRefCount(line);
}

/*
 * PngReport --
 *	Prints the verbose report on the interpreter's standard output, when
 *	there is one: the source name, the image size, the channels and bit
 *	depth as stored, and the file gamma (or "None").
 */

void
PngReport(const char *name, png_uint_32 width, png_uint_32 height,
	int channels, int bitDepth, double fileGamma)
{
    Tcl_Channel chan = Tcl_GetStdChannel(TCL_STDOUT);
    if (chan == nullptr) {
	return;
    }
    PngReportLine(chan, Tcl_ObjPrintf("%s %s\n", "Reading image:", name));
    PngReportLine(chan, Tcl_ObjPrintf("\tSize in pixel   : %d x %d\n",
	    (int) width, (int) height));
    PngReportLine(chan, Tcl_ObjPrintf("\tNum channels    : %d\n",
	    channels));
    PngReportLine(chan, Tcl_ObjPrintf("\tBits per channel: %d\n",
	    bitDepth));
    if (fileGamma >= 0.0) {
	PngReportLine(chan, Tcl_ObjPrintf("\tFile gamma      : %f\n",
		fileGamma));
    } else {
	PngReportLine(chan, Tcl_ObjPrintf("\tFile gamma      : %s\n",
		"None"));
    }
    Tcl_Flush(chan);
}

/*
 * PngScaleAlpha --
 *	Replaces the alpha byte (the last) of count pixels of pixelSize
 *	bytes by its entry in scaled.
 */

void
PngScaleAlpha(unsigned char *pixels, int count, int pixelSize,
	const unsigned char scaled[256])
{
    unsigned char *p = pixels + pixelSize - 1;
    for (int x = 0; x < count; x++, p += pixelSize) {
	*p = scaled[*p];
    }
}

/*
 * PngDecode --
 *	Runs the read after the recovery point is set: header, region,
 *	transformations, and the image's rows into the photo, a few at a
 *	time through rd->rows, or for an interlaced image the whole image
 *	into rd->image and from there the region at once.  Returns TCL_OK or
 *	TCL_ERROR; a library error does not return here but to the recovery
 *	point.  Changes the photo and rd's buffers; r is cut to the image.
 */

int
PngDecode(PngReader *rd, Tcl_Interp *interp, const char *name,
	const PngReadOptions *opt, Tk_PhotoHandle photo, OrvRegion *r)
{
    png_structp png = rd->png;
    png_infop info = rd->info;
    png_uint_32 imageWidth, imageHeight;
    int bitDepth, colorType, interlace;

    /* The image data is taken in pieces of this size, which come
     * straight from the channel rather than through the reader's
     * buffer (never beyond the chunk at hand). */
    png_set_compression_buffer_size(png, PNG_IDAT_PIECE);
    png_read_info(png, info);
    png_get_IHDR(png, info, &imageWidth, &imageHeight, &bitDepth,
	    &colorType, &interlace, nullptr, nullptr);
    rd->imageHeight = (int) imageHeight;

    /* libpng keeps both sizes within 1..2^31-1.  The clip applies the
     * pixel limit as in every reader (PngCheckStart has done so
     * already, before libpng could answer with a message of its own). */
    int status = OrvCutRegionAndGrow(interp, photo, (int) imageWidth,
	    (int) imageHeight, r);
    if (status == ORV_REGION_EMPTY) {
	return TCL_OK;
    }
    if (status != TCL_OK) {
	return TCL_ERROR;
    }

    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);

    /* The file's gamma, for the report only. */
    double fileGamma = PNG_GAMMA_UNKNOWN;
    if (!png_get_gAMA(png, info, &fileGamma)) {
	fileGamma = PNG_GAMMA_UNKNOWN;
    }
    int storedChannels = png_get_channels(png, info);

    png_set_scale_16(png);
    png_set_expand(png);
    int intent;
    if (png_get_sRGB(png, info, &intent)) {
	png_set_sRGB(png, info, intent);
    } else {
	png_set_gamma(png, 1.0, opt->gamma);
    }
    bool fileAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0
	    || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (fileAlpha) {
	if (!opt->matte) {
	    png_set_strip_alpha(png);
	}
    } else if (opt->alpha >= 0.0f) {
	png_set_add_alpha(png, (png_uint_32) (opt->alpha * 255.0f),
		PNG_FILLER_AFTER);
    }

    if (opt->verbose) {
	PngReport(name, imageWidth, imageHeight, storedChannels, bitDepth,
		fileGamma);
    }

    png_read_update_info(png, info);
    int pixelSize = png_get_channels(png, info);
    png_size_t rowBytes = png_get_rowbytes(png, info);

    block.width = r->width;
    block.height = r->height;
    block.pixelSize = pixelSize;
    if (!(colorType & PNG_COLOR_MASK_COLOR)) {
	block.offset[1] = block.offset[2] = block.offset[0];
    }
    bool scaleAlpha = false;
    if (fileAlpha) {
	block.offset[3] = opt->matte ? pixelSize - 1 : 0;
	scaleAlpha = opt->matte && opt->alpha >= 0.0f;
    } else {
	block.offset[3] = opt->alpha >= 0.0f ? pixelSize - 1 : 0;
    }

    if (rowBytes > (png_size_t) INT_MAX) {
	return OrvNoMemory(interp);
    }
    const int rule = block.offset[3] == 0
	    ? TK_PHOTO_COMPOSITE_SET : TK_PHOTO_COMPOSITE_OVERLAY;
    unsigned char scaled[256];	/* Alpha byte -> byte * alpha. */
    if (scaleAlpha) {
	for (int a = 0; a < 256; a++) {
	    scaled[a] = (unsigned char) ((float) a * opt->alpha);
	}
    }

    if (interlace == PNG_INTERLACE_NONE) {
	/*
	 * Rows come one after the other: they are decoded a few at a time
	 * into the hand-over's buffer and go to the photo from there.  The
	 * rows after the region are read too, so that damage anywhere in
	 * the image data fails the read.
	 */
	int flags = block.offset[3] != 0 ? ORV_ROWS_ALPHA : 0;
	if (!(colorType & PNG_COLOR_MASK_COLOR)) {
	    flags |= ORV_ROWS_GREY;
	}
	OrvPhotoRows *out = &rd->rows;
	if (out->Start(interp, photo, r, pixelSize, (int) rowBytes,
		r->srcX * pixelSize, flags, rule) != TCL_OK) {
	    return TCL_ERROR;
	}
	const int last = r->srcY + r->height;
	int y = 0;
	for (; y < r->srcY; y++) {
	    png_read_row(png, out->Row(0), nullptr);
	    rd->rowsRead = y + 1;
	}
	while (y < last) {
	    int n = last - y < out->Capacity() ? last - y : out->Capacity();
	    rd->heldFrom = y - r->srcY;
	    for (int i = 0; i < n; i++) {
		png_read_row(png, out->Row(i), nullptr);
		if (scaleAlpha) {
		    PngScaleAlpha(out->Row(i) + (size_t) r->srcX * pixelSize,
			    r->width, pixelSize, scaled);
		}
		rd->held = i + 1;
		rd->rowsRead = y + i + 1;
	    }
	    rd->held = 0;
	    if (out->Put(y - r->srcY, n) != TCL_OK) {
		return TCL_ERROR;
	    }
	    y += n;
	}
	for (; y < (int) imageHeight; y++) {
	    png_read_row(png, out->Row(0), nullptr);
	    rd->rowsRead = y + 1;
	}
	return TCL_OK;
    }

    /* An interlaced image: row pointers and rows in one buffer, its size
     * checked. */
    size_t rowSpace = rowBytes + sizeof(png_bytep);
    if (rowSpace > (size_t) -1 / imageHeight) {
	return OrvNoMemory(interp);
    }
    if (!rd->image.Allocate(rowSpace * imageHeight, interp)) {
	return TCL_ERROR;
    }
    rd->image.AdviseLarge(rowSpace * imageHeight);
    png_bytep *rows = (png_bytep *) rd->image.Get();
    png_bytep pixels = rd->image.Get() + sizeof(png_bytep) * imageHeight;
    for (png_uint_32 y = 0; y < imageHeight; y++) {
	rows[y] = pixels + (size_t) y * rowBytes;
    }
    png_read_image(png, rows);

    block.pitch = (int) rowBytes;
    block.pixelPtr = rows[r->srcY] + (size_t) r->srcX * pixelSize;

    if (scaleAlpha) {
	for (int y = 0; y < block.height; y++) {
	    PngScaleAlpha(block.pixelPtr + (size_t) y * block.pitch,
		    block.width, pixelSize, scaled);
	}
    }

    return Tk_PhotoPutBlock(interp, photo, &block, r->destX, r->destY,
	    r->width, r->height, rule);
}

/*
 * PngEndedEarly --
 *	After the data ended (libpng's "Read Error" in the result): hands
 *	over the rows of the region decoded before, then fails, under strict
 *	reading with the count of the rows that came when the data ended
 *	inside the image.  Returns TCL_ERROR.
 */

int
PngEndedEarly(PngReader *rd, Tcl_Interp *interp)
{
    if (rd->held > 0 && rd->rows.Put(rd->heldFrom, rd->held) != TCL_OK) {
	return TCL_ERROR;
    }
    if (OrvStrictReads() && rd->imageHeight > 0) {
	Tcl_ResetResult(interp);
	OrvDataEnded(interp, rd->rowsRead, rd->imageHeight);
    }
    return TCL_ERROR;
}

/*
 * PngReadImage --
 *	The reader core: parses the options, creates the info structures,
 *	sets the recovery point and decodes.  Returns TCL_OK or TCL_ERROR
 *	with the message in the result.  Holds nothing that needs releasing:
 *	rd owns the library objects and the image buffer.
 */

int
PngReadImage(PngReader *rd, Tcl_Interp *interp, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    PngReadOptions opt = {1, -1.0f, 1.0f, 0};

    if (PngParseReadOptions(interp, format, &opt) != TCL_OK) {
	return TCL_ERROR;
    }
    rd->info = png_create_info_struct(rd->png);
    if (rd->info == nullptr) {
	return OrvNoMemory(interp);
    }
    rd->endInfo = png_create_info_struct(rd->png);
    if (rd->endInfo == nullptr) {
	return OrvNoMemory(interp);
    }
    PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(rd->png);
    if (setjmp(ctx->jmpbuf)) {
	if (ctx->kind != nullptr
		&& strcmp(ctx->kind, ORV_ERR_TRUNCATED) == 0) {
	    return PngEndedEarly(rd, interp);
	}
	return TCL_ERROR;
    }
    return PngDecode(rd, interp, name, &opt, photo, r);
}

} // namespace

int
PngTraits::Read(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    OrvReader *in = &st->in;
    PngErrorContext ctx;
    PngReader rd;
    ctx.interp = interp;
    ctx.kind = nullptr;
    rd.png = png_create_read_struct(ORV_PNG_VERSION, &ctx, PngErrorProc,
	    PngWarningProc);
    if (rd.png == nullptr) {
	return OrvNoMemory(interp);
    }
    png_set_read_fn(rd.png, in, PngReadData);
    /* Skipped unread: a header claiming 2 GB makes libpng take no such
     * memory. */
    png_set_keep_unknown_chunks(rd.png, PNG_HANDLE_CHUNK_NEVER,
	    pngIgnoredChunks, PNG_IGNORED_CHUNKS);
    PngSetLimits(rd.png);
    if (PngCheckStart(interp, in, name) != TCL_OK) {
	return TCL_ERROR;
    }
    return PngReadImage(&rd, interp, name, format, photo, r);
}
