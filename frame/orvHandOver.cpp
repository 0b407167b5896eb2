/*
 * orvHandOver.cpp --
 *
 *	The hand-over of decoded rows to a photo (orvHandOver.h).
 */

#include "orvHandOver.h"

namespace {

/*
 * The least part of the photo that a region must cover for its rows to go
 * several at a time (after the look at the photo's alpha, which costs a
 * pass over every pixel of the photo).  Rows whose pixels Tk takes as its
 * own layout lose little when they go one at a time, so the look pays
 * only when they cover most of the photo; other rows lose more, and the
 * look pays sooner.  bench/handover.tcl measures the three costs.
 */
const double ORV_STRIPS_SHARE_4 = 2.0 / 3.0;
const double ORV_STRIPS_SHARE = 1.0 / 4.0;

#if defined(__GNUC__)
/* Sixteen bytes that the compiler works on at once where it can. */
typedef unsigned char OrvBytes16 __attribute__((vector_size(16)));
#endif

/*
 * OrvRowHasPartialAlpha --
 *	Whether one of count pixels of 4 bytes (alpha last) has an alpha
 *	other than 0 and 255.
 */

bool
OrvRowHasPartialAlpha(const unsigned char *p, size_t count)
{
    size_t i = 0;
#if defined(__GNUC__)
    /* Alpha + 1 is 1 for 0 and 0 for 255, above 1 for every other. */
    const OrvBytes16 alphaLanes = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF,
	0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    OrvBytes16 seen = {};
    for (; i + 16 <= count; i += 16) {
	OrvBytes16 a, b, c, d;
	memcpy(&a, p + 4 * i, 16);
	memcpy(&b, p + 4 * i + 16, 16);
	memcpy(&c, p + 4 * i + 32, 16);
	memcpy(&d, p + 4 * i + 48, 16);
	seen |= (OrvBytes16) ((OrvBytes16) ((OrvBytes16) (a + 1) > 1)
		| (OrvBytes16) ((OrvBytes16) (b + 1) > 1)
		| (OrvBytes16) ((OrvBytes16) (c + 1) > 1)
		| (OrvBytes16) ((OrvBytes16) (d + 1) > 1)) & alphaLanes;
    }
    uint64_t half[2];
    memcpy(half, &seen, sizeof(half));
    if ((half[0] | half[1]) != 0) {
	return true;
    }
#endif
    for (; i < count; i++) {
	unsigned char a = p[4 * i + 3];
	if (a != 0 && a != 255) {
	    return true;
	}
    }
    return false;
}

} // namespace

bool
OrvPhotoHasPartialAlpha(Tk_PhotoHandle photo)
{
    Tk_PhotoImageBlock b;
    Tk_PhotoGetImage(photo, &b);
    if (b.pixelPtr == nullptr || b.pixelSize != 4 || b.offset[3] != 3) {
	/* Not the layout Tk 8.6 keeps: assume the worst. */
	return true;
    }
    for (int y = 0; y < b.height; y++) {
	if (OrvRowHasPartialAlpha(b.pixelPtr + (size_t) y * b.pitch,
		(size_t) b.width)) {
	    return true;
	}
    }
    return false;
}

int
OrvPhotoRows::Start(Tcl_Interp *interp, Tk_PhotoHandle photo,
	const OrvRegion *r, int pixelSize, int rowBytes, int firstByte,
	int flags, int rule)
{
    this->interp = interp;
    this->photo = photo;
    region = *r;
    this->rowBytes = rowBytes;
    this->firstByte = firstByte;
    this->rule = rule;

    OrvInitBlock(&block, nullptr, r->width, 1, pixelSize);
    block.pitch = rowBytes;
    if (flags & ORV_ROWS_GREY) {
	block.offset[1] = block.offset[2] = 0;
    }
    alphaOffset = (flags & (ORV_ROWS_ALPHA | ORV_ROWS_OPAQUE))
	    ? pixelSize - 1 : 0;

    capacity = ORV_ROWS_BYTES / (rowBytes > 0 ? rowBytes : 1);
    if (capacity > ORV_ROWS_MAX) {
	capacity = ORV_ROWS_MAX;
    }
    if (capacity > r->height) {
	capacity = r->height;
    }
    if (capacity < 1) {
	capacity = 1;
    }
    if (!buffer.Allocate((size_t) capacity * (size_t) rowBytes, interp)) {
	return TCL_ERROR;
    }
    /*
     * The look at the photo's alpha costs a fraction of what Tk's copy of
     * as many pixels costs: it pays only when the region is a large part
     * of the photo (reading a small image into a large photo goes row by
     * row).  Rows of 4 bytes go one at a time nearly as fast as several
     * (Tk copies them as they are); others cost Tk a look at each row's
     * alpha in the photo when they go one at a time.
     */
    int photoWidth, photoHeight;
    Tk_PhotoGetSize(photo, &photoWidth, &photoHeight);
    const double photoPixels = (double) photoWidth * (double) photoHeight;
    const double share = (double) r->width * (double) r->height
	    / (photoPixels > 0.0 ? photoPixels : 1.0);
    const double worth = alphaOffset != 0 ? ORV_STRIPS_SHARE_4
	    : ORV_STRIPS_SHARE;
    strips = !(flags & ORV_ROWS_ALPHA) && share >= worth
	    && !OrvPhotoHasPartialAlpha(photo);
    return TCL_OK;
}

int
OrvPhotoRows::Put(int regionRow, int count)
{
    const int y = region.destY + regionRow;
    if (strips) {
	/* The alpha offset 0 tells Tk that there is no alpha. */
	block.pixelPtr = Row(0) + firstByte;
	block.height = count;
	block.offset[3] = 0;
	return Tk_PhotoPutBlock(interp, photo, &block, region.destX, y,
		region.width, count, rule);
    }
    block.height = 1;
    block.offset[3] = alphaOffset;
    for (int i = 0; i < count; i++) {
	block.pixelPtr = Row(i) + firstByte;
	if (Tk_PhotoPutBlock(interp, photo, &block, region.destX, y + i,
		region.width, 1, rule) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}
