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
 * The walk over the blocks of GIF data after the screen descriptor and
 * its colour table, written once for the reader and the info command
 * (gifBlocks.cpp): extensions are read or stepped over, and the walk
 * stops at each image descriptor.
 */

/* Where a step of the walk ended. */
enum GifWalkStep {
    GIF_WALK_OK,		/* The image's data was stepped over. */
    GIF_WALK_IMAGE,		/* An image descriptor was read. */
    GIF_WALK_TRAILER,		/* The trailer (";") was met. */
    GIF_WALK_END,		/* The data ended between blocks. */
    GIF_WALK_CUT_LABEL,		/* ... before an extension's label. */
    GIF_WALK_CUT_EXTENSION,	/* ... inside an extension. */
    GIF_WALK_CUT_DESCRIPTOR,	/* ... inside an image descriptor. */
    GIF_WALK_CUT_TABLE,		/* ... inside a local colour table. */
    GIF_WALK_CUT_CODE_SIZE,	/* ... before an image's code size. */
    GIF_WALK_BAD_CODE_SIZE	/* The code size lies above 12 (the data
				 * was stepped over all the same). */
};

/* One walk. */
struct GifWalk {
    OrvReader *in;		/* The data. */
    int transparent;		/* The transparent index that a graphic
				 * control extension gave the next image,
				 * or -1 for none. */
    int loop;			/* The repeat count of a NETSCAPE2.0
				 * extension (0 for ever), or -1 for
				 * none. */
    unsigned char descriptor[9];/* The last image descriptor: left, top,
				 * width, height (16 bits each, least
				 * significant byte first) and flags. */
    int delay;			/* The delay in hundredths of a second that
				 * a graphic control extension gave the
				 * next image, or 0. */
    int disposal;		/* Its disposal method (0 .. 7), or 0. */
    Tcl_DString *comment;	/* Where the text of comment extensions
				 * goes, joined with newlines (at most
				 * ORV_INFO_TEXT_MAX bytes), or null: they
				 * are stepped over. */
};

/* Starts a walk over in (transparent and loop -1, delay and disposal 0,
 * no comment kept). */
void GifWalkStart(GifWalk *w, OrvReader *in);

/*
 * GifWalkNext --
 *	Walks on to the next image descriptor or the trailer.  Returns
 *	GIF_WALK_IMAGE with the descriptor, GIF_WALK_TRAILER, or where the
 *	data ended.  Bytes between blocks that start none are stepped over.
 */
GifWalkStep GifWalkNext(GifWalk *w);

/*
 * GifWalkSkipImage --
 *	Steps over the data of the image whose descriptor was read last:
 *	its local colour table, its code size byte and its sub-blocks (a
 *	cut among them shows at the next step), and forgets the
 *	transparency, delay and disposal the image had.  Returns GIF_WALK_OK, or where the data
 *	ended or that its code size is wrong.
 */
GifWalkStep GifWalkSkipImage(GifWalk *w);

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

/*
 * The photo format "gif" (orvPhoto.h).  Its procedures (defined in
 * gif/):
 *
 * Header --
 *	Reads the signature, which must be "GIF87a" or "GIF89a", and the
 *	logical screen width and height.  Returns 1 with the size, or 0.
 * Read --
 *	Reads the image chosen by the format's index into the photo at its
 *	place in the logical screen, cut to the region.  Returns TCL_OK or
 *	TCL_ERROR with a message.
 * Info --
 *	The header facts of orv::gif::info: version (87a, 89a), width and
 *	height of the logical screen, palette (entries of the global
 *	colour table, 0 without), frames (images in the data), interlace
 *	and transparency of the first image (0 or 1), and loop (the repeat
 *	count of an animation, 0 for ever) when the data has one.  Returns
 *	TCL_OK, or TCL_ERROR with the reader's message (UNRECOGNIZED for
 *	data that is not GIF).
 * CheckWrite --
 *	Reads the write options of the format list ("-colors N", "-dither
 *	BOOLEAN", and the reader's index, which writing ignores), checks
 *	that the block fits a GIF (at most 65535 x 65535) and builds the
 *	colour table: the block's own colours, which must fit one table,
 *	or with -colors the reduced ones.  Returns TCL_OK, or TCL_ERROR
 *	with a message: a refused option (kind OPTION), the size message,
 *	"too many colors", or no memory for the tables.
 * Write --
 *	Writes the checked block as a single-image GIF.  Returns TCL_OK.
 */
struct GifTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "gif";
    static constexpr const char *errorName = "GIF";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = 'G';
    static constexpr const char *inlineName = "inline data";
    typedef GifReadState State;
    typedef GifWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_GIF_H */
