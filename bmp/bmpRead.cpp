/*
 * bmpRead.cpp --
 *
 *	The photo format "bmp", reading side: Windows and OS/2 bitmaps of
 *	every header size, 1 to 32 bits per pixel, uncompressed, run-length
 *	coded or with bit masks, bottom-up or top-down.  Opaque uncompressed
 *	rows go to the photo as they are read; run-length coded images and
 *	images with an alpha mask are decoded into one buffer of the region
 *	first (skipped pixels transparent, an alpha of 0 everywhere taken
 *	for no alpha).
 */

#include <stdio.h>
#include <string.h>

#include "bmp.h"
#include "orvHandOver.h"

int
BmpTraits::Header(State *st, Tcl_Obj *, int *widthPtr, int *heightPtr,
	Tcl_Interp *)
{
    BmpFile file;
    return BmpCheckHeader(&st->in, widthPtr, heightPtr, &file);
}

int
BmpCheckHeader(OrvReader *in, int *widthPtr, int *heightPtr, BmpFile *file)
{
    unsigned char h[BMP_FILE_HEADER + BMP_MAX_HEADER];
    if (!in->GetBytes(h, BMP_FILE_HEADER + 4) || h[0] != 'B' || h[1] != 'M') {
	return 0;
    }
    uint32_t size = BmpNumber32(h + BMP_FILE_HEADER);
    if (!BmpHeaderSizeKnown(size)
	    || !in->GetBytes(h + BMP_FILE_HEADER + 4, size - 4)) {
	return 0;
    }
    file->fileSize = BmpNumber32(h + 2);
    file->offset = BmpNumber32(h + 10);
    file->verdict = BmpParseDib(h + BMP_FILE_HEADER, (int) size, false,
	    &file->dib, &file->why);
    if (file->verdict == BMP_DIB_BAD) {
	return 0;
    }
    *widthPtr = file->dib.width;
    *heightPtr = file->dib.height;
    return 1;
}

namespace {

/*
 * BmpTruncated --
 *	Fails with the message of data that ends after rowsDone of the
 *	stored rows (under strict reading, the count of the rows that came).
 *	Returns TCL_ERROR.
 */

int
BmpTruncated(Tcl_Interp *interp, const char *name, int rowsDone,
	const BmpDib *dib)
{
    if (OrvDataEnded(interp, rowsDone, dib->height) != TCL_OK) {
	return TCL_ERROR;
    }
    char text[120];
    snprintf(text, sizeof(text), "\" ends after %d of its %d rows",
	    rowsDone < dib->height ? rowsDone : dib->height, dib->height);
    return OrvFail(interp, ORV_ERR_TRUNCATED, "BMP data in \"", name, text);
}

/*
 * BmpRawLayout --
 *	Whether the stored pixels can go to the photo as they stand: 24
 *	bits, or 32 bits of the usual masks without alpha (blue, green, red
 *	and a byte that is no alpha), with rows whose bytes fit a block's
 *	pitch.  Fills the block's pixel size and offsets when they can.
 */

bool
BmpRawLayout(const BmpDib *dib, Tk_PhotoImageBlock *block)
{
    const bool usual = dib->bits == 24 || (dib->bits == 32
	    && dib->mask[0] == 0xFF0000u && dib->mask[1] == 0xFF00u
	    && dib->mask[2] == 0xFFu && dib->mask[3] == 0);
    if (!usual || dib->rowBytes > (uint64_t) INT_MAX) {
	return false;
    }
    block->pixelSize = dib->bits / 8;
    block->offset[0] = 2;
    block->offset[1] = 1;
    block->offset[2] = 0;
    /* Beyond the pixel: no alpha. */
    block->offset[3] = block->pixelSize;
    return true;
}

/*
 * BmpPutRaw --
 *	Hands the region's rows of an image of BmpRawLayout to the photo as
 *	they are stored, a strip at a time, in place where the data is in
 *	memory and else through one buffer of a strip: bottom-up strips go
 *	as blocks whose pitch runs backwards.  For photos that take rows
 *	several at a time (OrvPhotoRows::Strips).  before is the count of
 *	stored rows before the region's first, already stepped over.
 *	Returns TCL_OK or TCL_ERROR with a message; rows handed over before
 *	the data ends stay.
 */

int
BmpPutRaw(Tcl_Interp *interp, OrvReader *in, const char *name,
	const BmpDib *dib, Tk_PhotoHandle photo, const OrvRegion *r,
	Tk_PhotoImageBlock *block, int capacity, int before)
{
    const size_t rowBytes = (size_t) dib->rowBytes;
    const size_t keep = ((size_t) (r->srcX + r->width) * dib->bits + 7) / 8;
    const int last = r->srcY + r->height - 1;
    OrvBuffer strip;
    block->width = r->width;
    for (int done = 0; done < r->height; ) {
	const int n = r->height - done < capacity ? r->height - done
		: capacity;
	const size_t need = (size_t) n * rowBytes;
	const unsigned char *base;
	size_t got;
	const bool inPlace = in->Available() >= need;
	if (inPlace) {
	    base = in->Data();
	    got = need;
	} else {
	    if (strip.Get() == nullptr
		    && !strip.Allocate((size_t) capacity * rowBytes, interp)) {
		return TCL_ERROR;
	    }
	    base = strip.Get();
	    got = BmpTake(in, strip.Get(), need);
	}
	int rows = (int) (got / rowBytes);
	/* The last stored row may lack its padding. */
	if (rows < n && got - rows * rowBytes >= keep
		&& before + done + rows + 1 == dib->height) {
	    rows++;
	}
	if (rows > 0) {
	    int y;
	    if (dib->topDown) {
		y = r->srcY + done;
		block->pixelPtr = (unsigned char *) base;
		block->pitch = (int) rowBytes;
	    } else {
		y = last - done - rows + 1;
		block->pixelPtr = (unsigned char *) base
			+ (size_t) (rows - 1) * rowBytes;
		block->pitch = -(int) rowBytes;
	    }
	    block->pixelPtr += (size_t) r->srcX * block->pixelSize;
	    block->height = rows;
	    if (Tk_PhotoPutBlock(interp, photo, block, r->destX,
		    r->destY + y - r->srcY, r->width, rows,
		    TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
		return TCL_ERROR;
	    }
	}
	if (inPlace) {
	    in->Consume(need);
	}
	if (rows < n) {
	    return BmpTruncated(interp, name, before + done + rows, dib);
	}
	done += n;
    }
    return TCL_OK;
}

/*
 * BmpStreamRows --
 *	Reads the rows of an opaque uncompressed image down to the region's
 *	last, handing the region's rows to the photo a few at a time (in
 *	the order of the image, whichever order they are stored in): as
 *	they are stored where their layout and the photo allow
 *	(BmpPutRaw), else turned into pixels of 4 bytes.  Returns TCL_OK or
 *	TCL_ERROR with a message; rows handed over before the data ends
 *	stay.
 */

int
BmpStreamRows(Tcl_Interp *interp, OrvReader *in, const char *name,
	const BmpDib *dib, Tk_PhotoHandle photo, const OrvRegion *r)
{
    BmpMaskTables tables;
    if (BmpPrepareTables(interp, dib, &tables) != TCL_OK) {
	return TCL_ERROR;
    }
    OrvPhotoRows out;
    if (out.Start(interp, photo, r, 4, 4 * r->width, 0, ORV_ROWS_OPAQUE)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    const size_t rowBytes = (size_t) dib->rowBytes;
    const int first = r->srcY, last = r->srcY + r->height - 1;
    /* Stored rows before the region's first. */
    const int before = dib->topDown ? first : dib->height - 1 - last;
    if (!in->Skip(rowBytes * (size_t) before)) {
	return BmpTruncated(interp, name, 0, dib);
    }
    Tk_PhotoImageBlock raw;
    if (out.Strips() && BmpRawLayout(dib, &raw)) {
	return BmpPutRaw(interp, in, name, dib, photo, r, &raw,
		out.Capacity(), before);
    }
    /* The bytes of the row up to the region's right edge; the rest is
     * stepped over. */
    const size_t keep = ((size_t) (r->srcX + r->width) * dib->bits + 7) / 8;
    OrvBuffer copy;
    const int capacity = out.Capacity();

    for (int done = 0; done < r->height; ) {
	const int n = r->height - done < capacity ? r->height - done
		: capacity;
	/* Image rows y0 .. y0 + n - 1 of this strip. */
	const int y0 = dib->topDown ? first + done : last - done - n + 1;
	for (int i = 0; i < n; i++) {
	    const int y = dib->topDown ? y0 + i : y0 + n - 1 - i;
	    const unsigned char *row;
	    bool whole = in->Available() >= keep
		    || (in->Fill() && in->Available() >= keep);
	    bool came = true;
	    if (whole) {
		row = in->Data();
	    } else {
		if (copy.Get() == nullptr && !copy.Allocate(keep, interp)) {
		    return TCL_ERROR;
		}
		row = copy.Get();
		came = in->GetBytes(copy.Get(), keep);
	    }
	    if (came) {
		BmpConvertRow(dib, &tables, row, r->srcX, r->width,
			out.Row(y - y0));
		if (whole) {
		    in->Consume(keep);
		}
	    }
	    /* The last stored row may lack its padding. */
	    const int stored = before + done + i + 1;
	    if (!came || (!in->Skip(rowBytes - keep)
		    && stored < dib->height)) {
		/* The rows of the strip that came, moved to its start. */
		int got = came ? i + 1 : i;
		int at = dib->topDown ? 0 : n - got;
		if (got > 0 && at > 0) {
		    memmove(out.Row(0), out.Row(at),
			    (size_t) got * 4 * (size_t) r->width);
		}
		int firstGot = dib->topDown ? y0 : y0 + n - got;
		if (got > 0 && out.Put(firstGot - r->srcY, got) != TCL_OK) {
		    return TCL_ERROR;
		}
		return BmpTruncated(interp, name, before + done + got, dib);
	    }
	}
	if (out.Put(y0 - r->srcY, n) != TCL_OK) {
	    return TCL_ERROR;
	}
	done += n;
    }
    return TCL_OK;
}

/*
 * BmpBufferRows --
 *	Decodes a run-length coded image, or one with an alpha mask, into a
 *	buffer of the region and hands what came to the photo: with alpha
 *	where a pixel is not opaque, and as opaque when the alpha mask gives
 *	0 everywhere.  Returns TCL_OK or TCL_ERROR with a message.
 */

int
BmpBufferRows(Tcl_Interp *interp, OrvReader *in, const char *name,
	const BmpDib *dib, Tk_PhotoHandle photo, const OrvRegion *r)
{
    int pitch;
    size_t size;
    OrvBuffer pixels;
    if (!OrvImageBytes(r->width, r->height, 4, &pitch, &size)) {
	return OrvNoMemory(interp);
    }
    if (!pixels.Allocate(size, interp)) {
	return TCL_ERROR;
    }
    pixels.AdviseLarge(size);
    BmpDecoded res;
    if (BmpDecodeToBuffer(interp, in, dib, r, pixels.Get(), &res)
	    != TCL_OK) {
	return TCL_ERROR;
    }

    /* The region's rows that came: all for run-length coding (what the
     * runs did not reach is transparent). */
    int top = 0, rows = r->height;
    const bool runs = dib->compression == BMP_RLE8
	    || dib->compression == BMP_RLE4;
    if (res.ended && !runs) {
	if (dib->topDown) {
	    rows = res.rowsDone - r->srcY;
	} else {
	    top = dib->height - res.rowsDone - r->srcY;
	    if (top < 0) {
		top = 0;
	    }
	    rows = r->height - top;
	}
    }
    if (rows > 0) {
	Tk_PhotoImageBlock block;
	OrvInitBlock(&block, pixels.Get() + (size_t) top * pitch, r->width,
		rows, 4);
	if (!res.transparent) {
	    block.offset[3] = 0;
	}
	if (Tk_PhotoPutBlock(interp, photo, &block, r->destX,
		r->destY + top, r->width, rows, TK_PHOTO_COMPOSITE_SET)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return res.ended ? BmpTruncated(interp, name, res.rowsDone, dib)
	    : TCL_OK;
}

} // namespace

int
BmpTraits::Read(Tcl_Interp *interp, State *st, const char *name, Tcl_Obj *,
	Tk_PhotoHandle photo, OrvRegion *r)
{
    OrvReader *in = &st->in;
    BmpFile file;
    int width, height;
    if (!BmpCheckHeader(in, &width, &height, &file)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read BMP header of \"",
		name, "\"");
    }
    if (file.verdict == BMP_DIB_UNSUPPORTED) {
	return OrvFail(interp, ORV_ERR_UNSUPPORTED, "BMP data in \"", name,
		"\" holds ", file.why, ", which this format does not read");
    }
    int status = OrvCutRegionAndGrow(interp, photo, width, height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    BmpDib *dib = &file.dib;

    /* The colour table runs up to the pixel data; an offset inside the
     * headers (0 where a writer left it unset) is no bound. */
    const uint64_t start = BMP_FILE_HEADER + (uint64_t) dib->headerSize;
    const uint64_t tableStart = start + (uint64_t) dib->maskBytes;
    uint64_t available = (uint64_t) -1;
    if (file.offset >= tableStart) {
	available = file.offset - start;
    }
    uint64_t used;
    if (BmpReadColours(interp, in, dib, available, &used) != TCL_OK) {
	return TCL_ERROR;
    }
    if (file.offset > start + used
	    && !in->Skip((size_t) (file.offset - start - used))) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "BMP data in \"", name,
		"\" ends before its pixel data");
    }
    if (BmpStreams(dib)) {
	return BmpStreamRows(interp, in, name, dib, photo, r);
    }
    return BmpBufferRows(interp, in, name, dib, photo, r);
}
