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
 *
 *	The other setting of orv::base that readers apply is strictness
 *	("orv::base::strict", off by default).  A reader that finds its data
 *	ending before the image does hands over the rows that came and then
 *	calls OrvDataEnded, once, with the number of whole rows that came:
 *
 *	    if (OrvDataEnded(interp, rowsDone, imageHeight) != TCL_OK) {
 *		return TCL_ERROR;
 *	    }
 *
 *	When strict reading is off it returns TCL_OK and the reader goes on
 *	as it always did (a lenient reader returns TCL_OK with the rest of
 *	the image left blank, one that refuses such data fails with its own
 *	message); when it is on it fails with the same message and error
 *	code {ORV <FORMAT> TRUNCATED STRICT} in every format.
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

/*
 * OrvStrictReads --
 *	Whether strict reading is on.
 */

inline bool
OrvStrictReads()
{
    /* A base library without the slot knows no strictness. */
    return OrvBase_Strict != nullptr && OrvBase_Strict() != 0;
}

/*
 * OrvDataEnded --
 *	Called by a reader whose data ended before the image did, after it
 *	handed over what it decoded: rows is the number of the image's rows
 *	(from its top, or in the order the data gives them) that came whole,
 *	height the image's height.  Returns TCL_OK when strict reading is
 *	off; otherwise TCL_ERROR with "image data of "NAME" ends early: R of
 *	H rows came" and the error code {ORV <FORMAT> TRUNCATED STRICT}
 *	(the detail tells that the rows that came are in the photo), NAME
 *	being the source of the current error scope.
 */

/* The detail of the error code of a strict read's failure. */
#define ORV_STRICT_DETAIL "STRICT"

int OrvDataEnded(Tcl_Interp *interp, long long rows, long long height);

#endif /* ORV_LIMIT_H */
