/*
 * gif.h --
 *
 *	What the files of the GIF plug-in share: the read and write states
 *	and the traits of the photo format "gif".
 */

#ifndef ORV_GIF_H
#define ORV_GIF_H

#include "orvPhoto.h"
#include "gifQuantize.h"

/* State of one match or read call (zeroed when the call starts). */
struct GifReadState {
    OrvReader in;		/* The data. */
};

/* An unsigned 16-bit number, least significant byte first. */
inline int
GifLittle16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

/*
 * GifSkipSubBlocks --
 *	Steps over data sub-blocks (a count byte and that many bytes) up to
 *	and including the terminator (a count of 0).  Returns false when the
 *	data ends first.
 */
bool GifSkipSubBlocks(OrvReader *in);




/*
 * What the check of a write hands to the writer: the options, the colour
 * table made from the block (or the reduced colours with -colors) and the
 * compressor's storage (gifWrite.cpp), the large tables in memory of
 * their own since they are too large for the C stack of every caller.
 */
struct GifWriteState {
    OrvBuffer mem;		/* The writer's tables (GifWriteStorage). */
    GifQuantizer quantizer;	/* The reduced colours, with -colors. */
    OrvBuffer row;		/* One row of their entries, with -colors. */
    bool reduced;		/* -colors was given: the entries come from
				 * the quantizer. */
    bool alpha;			/* The block has an alpha channel (the
				 * GIF89a signature). */
    bool transparent;		/* The table has a transparent entry 0 and
				 * the image a graphic control extension. */
    int res;			/* Bits per colour table index, 1..8. */
};

/* The photo format "gif" (orvPhoto.h). */
struct GifTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "gif";
    static constexpr const char *errorName = "GIF";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = 'G';
    static constexpr const char *inlineName = "inline data";
    static const bool hasInfo = true;
    typedef GifReadState State;
    typedef GifWriteState WriteState;

    /*
     * Header --
     *	Reads the signature, which must be "GIF87a" or "GIF89a", and the
     *	logical screen width and height.  Returns 1 with the size, or 0.
     */
    static int Header(State *st, Tcl_Obj *format, int *widthPtr,
	    int *heightPtr, Tcl_Interp *interp);

    /*
     * Read --
     *	Reads the image chosen by the format's index into the photo at its
     *	place in the logical screen, cut to the region.  Returns TCL_OK or
     *	TCL_ERROR with a message.
     */
    static int Read(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r);

    /*
     * Info --
     *	The header facts of orv::gif::info: version (87a, 89a), width and
     *	height of the logical screen, palette (entries of the global
     *	colour table, 0 without), frames (images in the data), interlace
     *	and transparency of the first image (0 or 1), and loop (the repeat
     *	count of an animation, 0 for ever) when the data has one.  Returns
     *	TCL_OK, or TCL_ERROR with the reader's message (UNRECOGNIZED for
     *	data that is not GIF).
     */
    static int Info(Tcl_Interp *interp, State *st, const char *name,
	    Tcl_Obj *dict);

    /*
     * CheckWrite --
     *	Reads the write options of the format list ("-colors N", "-dither
     *	BOOLEAN", and the reader's index, which writing ignores), checks
     *	that the block fits a GIF (at most 65535 x 65535) and builds the
     *	colour table: the block's own colours, which must fit one table,
     *	or with -colors the reduced ones.  Returns TCL_OK, or TCL_ERROR
     *	with a message: a refused option (kind OPTION), the size message,
     *	"too many colors", or no memory for the tables.
     */
    static int CheckWrite(Tcl_Interp *interp, const char *fileName,
	    Tcl_Obj *format, Tk_PhotoImageBlock *block, WriteState *ws);

    /*
     * Write --
     *	Writes the checked block as a single-image GIF.  Returns TCL_OK.
     */
    static int Write(Tcl_Interp *interp, OrvWriter *out,
	    const char *fileName, WriteState *ws, Tk_PhotoImageBlock *block);
};

#endif /* ORV_GIF_H */
