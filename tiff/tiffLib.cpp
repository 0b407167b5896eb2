/*
 * tiffLib.cpp --
 *
 *	Between the TIFF plug-in and libtiff: the binding of the table of the
 *	package orvtiff, the client procedures over a channel, memory or a
 *	growing buffer, the error handlers, the facts of a page and the read
 *	options.
 */

#include <stdarg.h>
#include <stdio.h>

#include "orvFrame.h"
#include "orvOption.h"
#include "tiff.h"

// Connects libtiff to the data through a TiffFile, which hands itself to libtiff as the client
// handle so that each callback finds its source there: a channel, bytes in memory, or the growing
// output buffer when writing. OpenRead and OpenWrite choose the source and set the memory limit
// before Open, because libtiff calls back while it is still opening. The callbacks share one
// position, pos, counted from the start of the TIFF data. Errors are caught in the object's
// message and become a Tcl error only in Fail. On an open file, TiffGetPage collects the facts of
// the current directory, while TiffParseReadOptions works on the format words alone.
const OrvTiffStubs *orvTiffStubsPtr = nullptr;

int
TiffBindLibrary(Tcl_Interp *interp)
{
    return OrvFrame_BindStubs(interp, ORV_TIFF_PACKAGE, ORV_TIFF_VERSION,
	    &orvTiffStubsPtr);
}

namespace {

/*
 * The memory libtiff may take for one of its own buffers (a strip of
 * compressed data, the offsets of the strips): for each pixel within the
 * pixel limit 8 bytes (four samples of 16 bits), with room for small
 * images.  With no pixel limit libtiff has none either.
 */
enum {
    TIFF_MEMORY_PER_PIXEL = 8,
    TIFF_MEMORY_SPARE = 64 << 20
};

tmsize_t
TiffMemoryLimit()
{
    // The last argument is 2^62 - 1, which is still positive once cast to the signed type.
    return (tmsize_t) OrvLibraryMemory(TIFF_MEMORY_PER_PIXEL,
	    TIFF_MEMORY_SPARE, (Tcl_WideInt) (((uint64_t) -1) >> 2));
}

/* Whether the first four bytes are a TIFF or BigTIFF signature. */
bool
TiffSignature(const unsigned char *p)
{
    // The number 42 (classic) or 43 (BigTIFF) is stored in the byte order that the letters name:
    // II has its low byte first, MM its high byte first.
    return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43)
	    && p[3] == 0) || (p[0] == 'M' && p[1] == 'M' && p[2] == 0
	    && (p[3] == 42 || p[3] == 43));
}

} // namespace

tmsize_t
TiffFile::ReadProc(thandle_t h, void *buf, tmsize_t size)
{
    TiffFile *f = (TiffFile *) h;
    if (size <= 0) {
	return 0;
    }
    if (f->chan != nullptr) {
	tmsize_t done = 0;
	// Tcl_Read takes an int count, so a large request goes in pieces of at most 1 GiB; 2.5 GiB
	// takes three reads. End of data or an error ends the loop, and libtiff sees the short count.
	while (done < size) {
	    tmsize_t want = size - done > (1 << 30) ? (1 << 30) : size - done;
	    int got = Tcl_Read(f->chan, (char *) buf + done, (int) want);
	    if (got <= 0) {
		break;
	    }
	    done += got;
	}
	// The channel has moved by itself; pos must follow, since SeekProc computes relative seeks
	// from it.
	f->pos += (uint64_t) done;
	return done;
    }
    // In write mode libtiff reads back what it has already written, so the source is then the
    // output buffer.
    const unsigned char *src = f->writing ? f->out.Data() : f->mem;
    uint64_t have = f->writing ? f->out.Size() : f->size;
    if (f->pos >= have) {
	return 0;
    }
    // The test above keeps pos below have, so the subtraction cannot wrap. With 100 bytes, pos 90
    // and a request for 20, 10 are copied.
    uint64_t n = have - f->pos < (uint64_t) size ? have - f->pos
	    : (uint64_t) size;
    memcpy(buf, src + f->pos, (size_t) n);
    f->pos += n;
    return (tmsize_t) n;
}

tmsize_t
TiffFile::WriteProc(thandle_t h, void *buf, tmsize_t size)
{
    TiffFile *f = (TiffFile *) h;
    if (!f->writing || size < 0) {
	return -1;
    }
    if (!f->out.WriteAt((size_t) f->pos, buf, (size_t) size)) {
	// Remembered apart from libtiff's own message, so that Fail can report the lack of memory as
	// the cause.
	f->outFailed = true;
	return -1;
    }
    f->pos += (uint64_t) size;
    return size;
}

toff_t
TiffFile::SeekProc(thandle_t h, toff_t offset, int whence)
{
    TiffFile *f = (TiffFile *) h;
    uint64_t end = f->writing ? f->out.Size() : f->size;
    uint64_t from = whence == SEEK_SET ? 0 : whence == SEEK_END ? end
	    : f->pos;
    /* An offset that is negative as a signed number goes back. */
    uint64_t to = from + offset;
    // Detects wrapping of the unsigned sum: from 4, an offset of -10 gives a huge value above from
    // and is refused, while from 100 it gives 90 and passes. A forward seek has wrapped when the
    // result is below from.
    if ((int64_t) offset < 0 ? to > from : to < from) {
	return (toff_t) -1;
    }
    if (f->chan != nullptr) {
	// Offsets of libtiff count from base, where the TIFF data starts in the channel. The first
	// test keeps base + to within a Tcl_WideInt, and pos is changed only after the channel has
	// moved.
	if (to > (uint64_t) LLONG_MAX - (uint64_t) f->base
		|| Tcl_Seek(f->chan, f->base + (Tcl_WideInt) to, SEEK_SET)
		< 0) {
	    return (toff_t) -1;
	}
    }
    f->pos = to;
    return to;
}

int
TiffFile::CloseProc(thandle_t)
{
    // TIFFClose calls this, but the channel came from the caller's reader and the buffers belong
    // to the TiffFile, so nothing is released here.
    return 0;
}

toff_t
TiffFile::SizeProc(thandle_t h)
{
    TiffFile *f = (TiffFile *) h;
    return f->writing ? f->out.Size() : f->size;
}

int
TiffFile::MapProc(thandle_t h, void **base, toff_t *size)
{
    TiffFile *f = (TiffFile *) h;
    // Only input in memory can be mapped; returning 0 makes libtiff use ReadProc instead. The
    // output buffer is excluded because it grows while libtiff works.
    if (f->writing || f->chan != nullptr) {
	return 0;
    }
    *base = (void *) f->mem;
    *size = f->size;
    return 1;
}

void
TiffFile::UnmapProc(thandle_t, void *, toff_t)
{
}

int
TiffFile::ErrorProc(TIFF *, void *user, const char *module,
	const char *fmt, va_list ap)
{
    TiffFile *f = (TiffFile *) user;
    // Keeps the first error until the message is emptied; later ones are often only its
    // consequences.
    if (f != nullptr && f->message[0] == '\0') {
	int n = 0;
	if (module != nullptr && *module != '\0') {
	    n = snprintf(f->message, sizeof(f->message), "%s: ", module);
	    // A module name that fills the buffer is dropped and overwritten, so that the size left
	    // for the text below stays positive.
	    if (n < 0 || n >= (int) sizeof(f->message)) {
		n = 0;
	    }
	}
	vsnprintf(f->message + n, sizeof(f->message) - n, fmt, ap);
	// An empty message means that no error occurred, so an error without text still needs a word.
	if (f->message[0] == '\0') {
	    strcpy(f->message, "error");
	}
    }
    return 1;			/* No other handler: nothing on stderr. */
}

int
TiffFile::WarningProc(TIFF *, void *, const char *, const char *, va_list)
{
    // Nonzero tells libtiff that the warning is dealt with, so it goes no further.
    return 1;
}

// Opens the handle over whatever source the fields name; writing, chan, mem, size, base and
// memoryLimit must be set first. The object must stay at its address while the handle is open,
// because libtiff keeps the pointer to it.
int
TiffFile::Open(Tcl_Interp *interp, const char *name, const char *mode)
{
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    if (opts == nullptr) {
	return interp != nullptr ? OrvNoMemory(interp) : TCL_ERROR;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, memoryLimit);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ErrorProc, this);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, WarningProc, this);
    pos = 0;
    tif = TIFFClientOpenExt(name, mode, (thandle_t) this, ReadProc,
	    WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
	    opts);
    // The options are needed only during the open call, whether it succeeded or not.
    TIFFOpenOptionsFree(opts);
    return tif != nullptr ? TCL_OK : TCL_ERROR;
}

/* Fails with "NAME is not TIFF data" (no message without interp). */
static int
TiffNotTiff(Tcl_Interp *interp, const char *name)
{
    if (interp == nullptr) {
	return TCL_ERROR;
    }
    return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
	    "\" is not TIFF data");
}

// Reads a seekable channel in place and takes any other input into memory as a whole. The
// signature is checked before libtiff is asked, so foreign data fails as unrecognized and not with
// a libtiff error.
int
TiffFile::OpenRead(Tcl_Interp *interp, OrvReader *in, const char *name)
{
    unsigned char sig[4];
    memoryLimit = TiffMemoryLimit();
    if (in->stream.state == ORV_STREAM_CHANNEL) {
	Tcl_Channel c = (Tcl_Channel) in->stream.data;
	Tcl_WideInt at = Tcl_Tell(c);
	Tcl_WideInt end = at >= 0 ? Tcl_Seek(c, 0, SEEK_END) : -1;
	// Returning to the starting position is part of the test: only a channel that can do so is
	// read in place.
	if (end >= at && at >= 0 && Tcl_Seek(c, at, SEEK_SET) == at) {
	    chan = c;
	    base = at;
	    size = (uint64_t) (end - at);
	    if (size < 8 || Tcl_Read(c, (char *) sig, 4) != 4
		    || !TiffSignature(sig)) {
		return TiffNotTiff(interp, name);
	    }
	    // The signature bytes were consumed; the channel must stand at base again to match the pos
	    // of 0 that Open sets.
	    if (Tcl_Seek(c, at, SEEK_SET) != at) {
		return TiffNotTiff(interp, name);
	    }
	}
    }
    if (chan == nullptr) {
	if (whole.Take(interp, in) != TCL_OK) {
	    return TCL_ERROR;
	}
	mem = whole.data;
	size = whole.size;
	if (size < 8 || !TiffSignature(mem)) {
	    return TiffNotTiff(interp, name);
	}
    }
    if (Open(interp, name, "r") != TCL_OK) {
	// A BigTIFF header takes 16 bytes, so 12 bytes with a good signature count as truncated, while
	// 200 bytes that libtiff refuses count as a bad header.
	return Fail(interp, size < 16 ? ORV_ERR_TRUNCATED : ORV_ERR_HEADER,
		"couldn't read TIFF header");
    }
    return TCL_OK;
}

int
TiffFile::OpenWrite(Tcl_Interp *interp, const char *name)
{
    // Must precede Open, as the callbacks choose the output buffer by this flag.
    writing = true;
    memoryLimit = TiffMemoryLimit();
    if (Open(interp, name, "w") != TCL_OK) {
	return Fail(interp, ORV_ERR_LIBTIFF, "couldn't write TIFF data");
    }
    return TCL_OK;
}

// Moves channel data into memory under an open handle, so that several handles can read it at
// once. Returns true at once for input already in memory and false for output; after false, the
// caller has to go on with the single handle.
bool
TiffFile::MakeResident()
{
    if (chan == nullptr) {
	return !writing && mem != nullptr;
    }
    // The seek comes last, so a size that is too large or a failed reservation leaves the channel
    // where libtiff expects it.
    if (size > (uint64_t) UINT_MAX || !resident.Reserve((size_t) size)
	    || Tcl_Seek(chan, base, SEEK_SET) != base) {
	return false;
    }
    uint64_t done = 0;
    while (done < size) {
	uint64_t want = size - done > (1u << 30) ? (1u << 30) : size - done;
	int got = Tcl_Read(chan, (char *) resident.Data() + done, (int) want);
	if (got <= 0) {
	    break;
	}
	done += (uint64_t) got;
    }
    if (done < size) {
	/* The file shrank: go on from the channel. */
	Tcl_Seek(chan, base + (Tcl_WideInt) pos, SEEK_SET);
	return false;
    }
    resident.SetSize((size_t) size);
    mem = resident.Data();
    // With chan null the callbacks switch to mem. pos and size are unchanged, so the open handle
    // goes on where it was.
    chan = nullptr;
    return true;
}

// Borrows the bytes of another file without copying them; that file must outlive this one. The
// memory limit is copied too, because OpenSame does not compute it.
bool
TiffFile::PrepareSame(const TiffFile *other)
{
    if (other->chan != nullptr || other->mem == nullptr || other->writing) {
	return false;
    }
    mem = other->mem;
    size = other->size;
    memoryLimit = other->memoryLimit;
    return true;
}

int
TiffFile::OpenSame()
{
    // Runs on worker threads, so it passes no interpreter and a failure is only the return code.
    return Open(nullptr, "", "r");
}

// May be called again without effect. For output, TIFFClose still writes pending data and the
// directory through WriteProc, so the buffer is complete only afterwards.
void
TiffFile::Close()
{
    if (tif != nullptr) {
	TIFFClose(tif);
	tif = nullptr;
    }
}

int
TiffFile::Fail(Tcl_Interp *interp, const char *kind, const char *what) const
{
    if (interp == nullptr) {
	return TCL_ERROR;
    }
    // Tested first and with its own error kind, since libtiff would only report a failed write.
    if (outFailed) {
	return OrvFail(interp, ORV_ERR_NOMEM,
		"not enough free memory for image data");
    }
    if (message[0] != '\0') {
	return OrvFail(interp, kind, what, ": ", message);
    }
    return OrvFail(interp, kind, what);
}

// Describes the current directory, so the page must be selected beforehand. The page is filled in
// even when its size is then refused; without interp the same sizes are refused silently.
int
TiffGetPage(Tcl_Interp *interp, TiffFile *file, TiffPage *page)
{
    TIFF *tif = file->Handle();
    uint16_t count = 0, *types = nullptr;
    *page = TiffPage();
    // Width and height have no default, so a missing tag leaves the value from TiffPage(); the
    // defaulted calls below supply the standard's values for missing tags.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page->width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page->height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page->samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page->bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &page->format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page->compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &page->planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &page->orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &page->inkset);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page->photometric)) {
	/* Files without the tag: what their samples suggest. */
	page->photometric = page->samples >= 3 ? PHOTOMETRIC_RGB
		: PHOTOMETRIC_MINISBLACK;
    }
    // Only the first extra sample can become alpha. The types array belongs to libtiff, so its
    // value is copied.
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &count, &types)
	    && count > 0 && types != nullptr
	    && (types[0] == EXTRASAMPLE_ASSOCALPHA
	    || types[0] == EXTRASAMPLE_UNASSALPHA)) {
	page->alpha = types[0];
    }
    page->tiled = TIFFIsTiled(tif) != 0;
    const bool zero = page->width == 0 || page->height == 0;
    if (interp == nullptr) {
	return zero || page->width > (uint32_t) INT_MAX
		|| page->height > (uint32_t) INT_MAX ? TCL_ERROR : TCL_OK;
    }
    if (zero) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "TIFF image has a size of ",
		page->width == 0 ? "0 columns" : "0 rows");
    }
    // Callers cast both sizes to int.
    if (page->width > (uint32_t) INT_MAX
	    || page->height > (uint32_t) INT_MAX) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "TIFF image too large");
    }
    return TCL_OK;
}

namespace {

/* Words for the values of a tag; the ranges are the tags' own. */
struct TiffWord {
    int value;			/* Tag value. */
    const char *word;		/* Its word. */
};

const TiffWord tiffPhotometrics[] = {
    {PHOTOMETRIC_MINISWHITE, "miniswhite"},
    {PHOTOMETRIC_MINISBLACK, "minisblack"},
    {PHOTOMETRIC_RGB, "rgb"},
    {PHOTOMETRIC_PALETTE, "palette"},
    {PHOTOMETRIC_MASK, "mask"},
    {PHOTOMETRIC_SEPARATED, "separated"},
    {PHOTOMETRIC_YCBCR, "ycbcr"},
    {PHOTOMETRIC_CIELAB, "cielab"},
    {PHOTOMETRIC_ICCLAB, "icclab"},
    {PHOTOMETRIC_ITULAB, "itulab"},
    {PHOTOMETRIC_LOGL, "logl"},
    {PHOTOMETRIC_LOGLUV, "logluv"},
};

const TiffWord tiffCompressions[] = {
    {COMPRESSION_NONE, "none"},
    {COMPRESSION_CCITTRLE, "ccittrle"},
    {COMPRESSION_CCITTFAX3, "ccittfax3"},
    {COMPRESSION_CCITTFAX4, "ccittfax4"},
    {COMPRESSION_LZW, "lzw"},
    {COMPRESSION_OJPEG, "ojpeg"},
    {COMPRESSION_JPEG, "jpeg"},
    {COMPRESSION_ADOBE_DEFLATE, "deflate"},
    {COMPRESSION_DEFLATE, "deflate"},
    {COMPRESSION_PACKBITS, "packbits"},
    {COMPRESSION_CCITTRLEW, "ccittrlew"},
    {COMPRESSION_THUNDERSCAN, "thunderscan"},
    {COMPRESSION_NEXT, "next"},
    {COMPRESSION_PIXARLOG, "pixarlog"},
    {COMPRESSION_SGILOG, "sgilog"},
    {COMPRESSION_SGILOG24, "sgilog24"},
    {COMPRESSION_JBIG, "jbig"},
    {COMPRESSION_LZMA, "lzma"},
    {COMPRESSION_ZSTD, "zstd"},
    {COMPRESSION_WEBP, "webp"},
    {COMPRESSION_JXL, "jxl"},
};

// The result is either a constant word or buf itself, so buf must live as long as the result is
// used. Its 16 bytes hold any int: the longest, -2147483648, takes 12 with the terminator.
template <size_t N>
const char *
TiffWordOf(const TiffWord (&table)[N], int value, char *buf)
{
    for (const TiffWord &w : table) {
	if (w.value == value) {
	    return w.word;
	}
    }
    snprintf(buf, 16, "%d", value);
    return buf;
}

/* The read options, in the order of their table. */
const OrvOption tiffReadOptions[] = {
    OrvInteger("-index", 0, INT_MAX).Worded(ORV_WORDING_OWN,
	    "bad -index value", ": must be a page number from 0"),
    OrvBoolean("-orient"),
    {}
};
// These index both the option table and the parsed values, so their order must follow the table.
enum { TIFF_READ_INDEX, TIFF_READ_ORIENT };

} // namespace

const char *
TiffPhotometricName(int photometric, char *buf)
{
    return TiffWordOf(tiffPhotometrics, photometric, buf);
}

const char *
TiffCompressionName(int compression, char *buf)
{
    return TiffWordOf(tiffCompressions, compression, buf);
}

// Has two modes: without interp a quiet pass for the match, with interp the full parse with
// messages. An error can leave opts partly filled, so a caller that goes on must reset it.
int
TiffParseReadOptions(Tcl_Interp *interp, Tcl_Obj *format,
	TiffReadOptions *opts)
{
    opts->index = 0;
    opts->orient = 0;
    if (interp == nullptr) {
	/* The match: the words it knows with good values, quietly. */
	int objc;
	Tcl_Obj **objv;
	if (OrvBase_ListElements(nullptr, format, &objc, &objv) != TCL_OK) {
	    return TCL_ERROR;
	}
	// Word 0 is the format name; pairs follow. For "tiff -index 2" the loop runs once, with i = 1.
	for (int i = 1; i + 1 < objc; i += 2) {
	    int which;
	    // Tcl steps through the table by the size of OrvOption, reading a name at the start of
	    // each entry up to the empty one. Flags of 0 allow unique abbreviations such as "-i".
	    if (Tcl_GetIndexFromObjStruct(nullptr, objv[i], tiffReadOptions,
		    sizeof(OrvOption), "format option", 0, &which) != TCL_OK
		    || (which == TIFF_READ_INDEX
		    ? Tcl_GetIntFromObj(nullptr, objv[i + 1], &opts->index)
		    : Tcl_GetBooleanFromObj(nullptr, objv[i + 1],
			    &opts->orient)) != TCL_OK) {
		return TCL_ERROR;
	    }
	}
	// This path bypasses the range in the option table, so a negative index is refused here.
	return opts->index >= 0 ? TCL_OK : TCL_ERROR;
    }
    OrvOptionValue v[2];
    if (OrvParseOptions(interp, format, tiffReadOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    // An option not given keeps its default from above: the first page, not turned.
    if (v[TIFF_READ_INDEX].given) {
	opts->index = v[TIFF_READ_INDEX].integer;
    }
    if (v[TIFF_READ_ORIENT].given) {
	opts->orient = v[TIFF_READ_ORIENT].integer;
    }
    return TCL_OK;
}
