/*
 * orvLimit.h --
 *
 *	The pixel limit as every reader applies it.  orv::base holds one
 *	limit for the process (orvBase.h); a declared image size above it is
 *	refused before anything of that size exists:
 *
 *	- the match procedures of the skeleton (orvPhoto.h) report such an
 *	  image as 0 x 0, so that Tk makes the photo no larger;
 *	- OrvCutRegion (and OrvCutRegionAndGrow, which calls it) fails with the
 *	  limit's message whatever region is asked, so every reader that
 *	  cuts its region against the size its header declares applies it;
 *	- sizes declared besides the image's own (a GIF image descriptor)
 *	  go through OrvEnforceLimit directly.
 */

#ifndef ORV_LIMIT_H
#define ORV_LIMIT_H

#include "orvBase.h"
#include "orvError.h"

/* The kind word of an image over the limit. */
#define ORV_ERR_LIMIT "LIMIT"

/* The command that reads and sets the limit, for messages. */
#define ORV_LIMIT_COMMAND "orv::base::limit pixels"

/*
 * OrvPixelLimit --
 *	The largest number of pixels an image may declare, 0 for none.
 */

inline Tcl_WideInt
OrvPixelLimit()
{
    /* A base library without the slot: its own default. */
    return OrvBase_PixelLimit != nullptr ? OrvBase_PixelLimit()
	    : ORV_DEFAULT_PIXEL_LIMIT;
}

/*
 * OrvExceedsLimit --
 *	Tells whether an image of width x height pixels (multiplied without
 *	overflow) lies above the given limit (0: none).  A size below 1 is
 *	above nothing.
 */

inline bool
OrvExceedsLimit(Tcl_WideInt limit, long long width, long long height)
{
    if (limit <= 0 || width <= 0 || height <= 0) {
	return false;
    }
    return width > limit || height > limit / width;
}

/* OrvAbovePixelLimit -- OrvExceedsLimit for the current pixel limit. */

inline bool
OrvAbovePixelLimit(long long width, long long height)
{
    return OrvExceedsLimit(OrvPixelLimit(), width, height);
}

/*
 * OrvEnforceLimit --
 *	Returns TCL_OK for a size within the limit; otherwise TCL_ERROR with
 *	"image "NAME" is W x H pixels, above the limit of L (orv::base::limit
 *	pixels)" and the error code {ORV <FORMAT> LIMIT}.  NAME is the source
 *	of the current error scope unless name is given.
 */

int OrvEnforceLimit(Tcl_Interp *interp, long long width, long long height,
	const char *name = nullptr);

#endif /* ORV_LIMIT_H */
