/*
 * orvRegion.h --
 *
 *	The region that Tk asks a reader to fill, its cut against the image
 *	(where the pixel limit applies, orvLimit.h), and the photo blocks
 *	that readers hand over and writers receive.
 */

#ifndef ORV_REGION_H
#define ORV_REGION_H

#include <limits.h>

#include <tk.h>

#include "orvError.h"
#include "orvLimit.h"
#include "orvUtil.h"

/* The region that Tk asks a reader to fill. */
typedef struct OrvRegion {
    int destX, destY;		/* Where the region goes in the photo. */
    int width, height;		/* Size of the region. */
    int srcX, srcY;		/* Where the region starts in the image. */
} OrvRegion;

/* Returned by the cuts when nothing of the region lies in the image. */
#define ORV_REGION_EMPTY (-1)

/*
 * OrvCutRegion --
 *	Applies the pixel limit to an image of the given (declared) size and
 *	cuts the region to it, without touching the photo (for readers that
 *	must check more before the photo grows).  Returns TCL_ERROR with the
 *	limit's message for an image above the limit, whatever the region;
 *	ORV_REGION_EMPTY when nothing of the region lies in the image; else
 *	TCL_OK with the region cut.  Cutting a region twice changes nothing
 *	more.
 */

inline int
OrvCutRegion(Tcl_Interp *interp, int imageWidth, int imageHeight,
	OrvRegion *r)
{
    if (OrvEnforceLimit(interp, imageWidth, imageHeight) != TCL_OK) {
	return TCL_ERROR;
    }
    if ((long long) r->srcX + r->width > imageWidth) {
	r->width = imageWidth - r->srcX;
    }
    if ((long long) r->srcY + r->height > imageHeight) {
	r->height = imageHeight - r->srcY;
    }
    return r->srcX < imageWidth && r->srcY < imageHeight
	    && r->width > 0 && r->height > 0 ? TCL_OK : ORV_REGION_EMPTY;
}

/*
 * OrvCutRegionAndGrow --
 *	Cuts the region as OrvCutRegion does and grows the photo to hold it.
 *	Returns ORV_REGION_EMPTY (the caller returns TCL_OK with the photo
 *	untouched) when the region lies outside the image, TCL_ERROR for an
 *	image above the pixel limit or when the photo cannot grow (or the
 *	region's end does not fit in an int, or the photo would grow past
 *	what Tk can address), else TCL_OK with region cut.
 */

inline int
OrvCutRegionAndGrow(Tcl_Interp *interp, Tk_PhotoHandle photo,
	int imageWidth, int imageHeight, OrvRegion *r)
{
    int status = OrvCutRegion(interp, imageWidth, imageHeight, r);
    if (status != TCL_OK) {
	return status;
    }
    if ((long long) r->destX + r->width > INT_MAX
	    || (long long) r->destY + r->height > INT_MAX) {
	return OrvFail(interp, ORV_ERR_TOOBIG, "image region too large");
    }
    /* Tk 8.6 addresses a photo's pixels (4 bytes each) with ints, but
     * grows a photo up to four times that far (from a size it already
     * had in the other direction, say): its copies then write outside
     * its memory.  Refused as Tk refuses a photo larger still. */
    int photoWidth, photoHeight;
    Tk_PhotoGetSize(photo, &photoWidth, &photoHeight);
    long long grownWidth = r->destX + r->width > photoWidth
	    ? (long long) r->destX + r->width : photoWidth;
    long long grownHeight = r->destY + r->height > photoHeight
	    ? (long long) r->destY + r->height : photoHeight;
    if (grownWidth * grownHeight > INT_MAX / 4) {
	return OrvNoMemory(interp);
    }
    if (Tk_PhotoExpand(interp, photo, r->destX + r->width,
	    r->destY + r->height) != TCL_OK) {
	OrvSetErrorKind(interp, ORV_ERR_NOMEM);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * OrvInitBlock --
 *	Fills a photo block over pixels with components in the order red,
 *	green, blue (and alpha when pixelSize is 4); pitch is
 *	pixelSize * width.
 */

inline void
OrvInitBlock(Tk_PhotoImageBlock *block, unsigned char *pixels, int width,
	int height, int pixelSize)
{
    block->pixelPtr = pixels;
    block->width = width;
    block->height = height;
    block->pitch = pixelSize * width;
    block->pixelSize = pixelSize;
    block->offset[0] = 0;
    block->offset[1] = 1;
    block->offset[2] = 2;
    block->offset[3] = pixelSize == 4 ? 3 : 0;
}

/*
 * OrvCheckWriteSides --
 *	Checks, before a writer opens anything, that both sides of the block
 *	lie from 1 to maxSide pixels, the most the format (named formatName,
 *	"ICO") can describe.  Returns TCL_OK, or TCL_ERROR with "can't write
 *	an image of W x H pixels as FMT: each side must be 1 to MAX" (TOOBIG).
 */

inline int
OrvCheckWriteSides(Tcl_Interp *interp, const Tk_PhotoImageBlock *block,
	int maxSide, const char *formatName)
{
    if (block->width >= 1 && block->height >= 1
	    && block->width <= maxSide && block->height <= maxSide) {
	return TCL_OK;
    }
    Tcl_Obj *msg = Tcl_ObjPrintf("can't write an image of %d x %d pixels"
	    " as %s: each side must be 1 to %d", block->width, block->height,
	    formatName, maxSide);
    Tcl_IncrRefCount(msg);
    int status = OrvFail(interp, ORV_ERR_TOOBIG, Tcl_GetString(msg));
    Tcl_DecrRefCount(msg);
    return status;
}

/*
 * OrvFindAlpha --
 *	Finds the alpha component of a block that Tk hands to a writer: the
 *	byte after the largest of the red, green and blue offsets, when that
 *	lies inside the pixel.  Returns its offset, or -1 for no alpha.
 */

inline int
OrvFindAlpha(const Tk_PhotoImageBlock *block)
{
    int a = block->offset[0];
    if (block->offset[1] > a) {
	a = block->offset[1];
    }
    if (block->offset[2] > a) {
	a = block->offset[2];
    }
    a++;
    return a < block->pixelSize ? a : -1;
}

#endif /* ORV_REGION_H */
