/*
 * gifInfo.cpp --
 *
 *	The header facts of GIF data for orv::gif::info: the logical screen
 *	descriptor, and the reader's walk over the blocks (gifBlocks.cpp),
 *	which counts the images, reads the extensions (the comments too) and
 *	steps over every image's data undecoded.
 */

#include <string.h>

#include "gif.h"

/*
 * GifTraits::Info --
 *	(gif.h)  The data is read to the trailer or its end; a walk that
 *	ends early keeps the images counted so far.
 */

int
GifTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    unsigned char buf[13];	/* Signature and screen descriptor. */

    if (!in->GetBytes(buf, 6) || (memcmp(buf, "GIF87a", 6) != 0
	    && memcmp(buf, "GIF89a", 6) != 0)) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not GIF data");
    }
    if (!in->GetBytes(buf + 6, 7)) {
	return OrvFail(interp, ORV_ERR_HEADER,
		"couldn't read GIF header from file \"", name, "\"");
    }
    const int width = GifLittle16(buf + 6), height = GifLittle16(buf + 8);
    if (width <= 0 || height <= 0) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "GIF image file \"", name,
		"\" has dimension(s) <= 0");
    }
    const int palette = (buf[10] & 0x80) ? 2 << (buf[10] & 7) : 0;
    OrvInfoText(dict, "version", buf[4] == '7' ? "87a" : "89a");
    OrvInfoInt(dict, "width", width);
    OrvInfoInt(dict, "height", height);
    OrvInfoInt(dict, "palette", palette);
    if (!in->Skip((size_t) palette * 3)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "error reading color map");
    }

    int frames = 0;		/* Image descriptors met. */
    int interlace = 0;		/* The first image is interlaced. */
    int transparency = 0;	/* The first image has a transparent
				 * index. */
    Tcl_Obj *delays = Tcl_NewObj();	/* Per image. */
    Tcl_Obj *disposals = Tcl_NewObj();	/* Per image. */
    OrvDString comment;			/* The comments. */
    GifWalk walk;
    GifWalkStart(&walk, in);
    walk.comment = comment.Get();
    while (GifWalkNext(&walk) == GIF_WALK_IMAGE) {
	if (frames++ == 0) {
	    interlace = (walk.descriptor[8] & 0x40) != 0;
	    transparency = walk.transparent >= 0;
	}
	Tcl_ListObjAppendElement(nullptr, delays, Tcl_NewIntObj(walk.delay));
	Tcl_ListObjAppendElement(nullptr, disposals,
		Tcl_NewIntObj(walk.disposal));
	GifWalkStep step = GifWalkSkipImage(&walk);
	if (step != GIF_WALK_OK && step != GIF_WALK_BAD_CODE_SIZE) {
	    break;
	}
    }
    OrvInfoInt(dict, "frames", frames);
    OrvInfoInt(dict, "interlace", interlace);
    OrvInfoInt(dict, "transparency", transparency);
    if (walk.loop >= 0) {
	OrvInfoInt(dict, "loop", walk.loop);
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("delays", -1), delays);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("disposal", -1),
	    disposals);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("comment", -1),
	    OrvNewTextObj("utf-8", Tcl_DStringValue(comment.Get()),
		    Tcl_DStringLength(comment.Get())));
    return TCL_OK;
}
