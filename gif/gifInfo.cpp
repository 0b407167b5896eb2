/*
 * gifInfo.cpp --
 *
 *	The header facts of GIF data for orv::gif::info: the logical screen
 *	descriptor, and a walk over the blocks that counts the images and
 *	reads the extensions, stepping over every image's data undecoded.
 */

#include <string.h>

#include "gif.h"

/*
 * GifReadComment --
 *	Reads the sub-blocks of a comment extension (after its label) and
 *	appends their bytes to comment, after a newline when it holds
 *	some already.  Returns false when the data ends inside them.
 */

static bool
GifReadComment(OrvReader *in, Tcl_DString *comment)
{
    unsigned char block[255];
    bool first = true;
    for (int n = in->GetByte(); n != 0; n = in->GetByte()) {
	if (n < 0 || !in->GetBytes(block, (size_t) n)) {
	    return false;
	}
	OrvInfoAppendText(comment, (const char *) block, n, first);
	first = false;
    }
    return true;
}

/*
 * GifInfo --
 *	(gif.h)  The data is read to the trailer or its end; a walk that
 *	ends early keeps the images counted so far.
 */

int
GifTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    unsigned char buf[13];	/* Signature and screen descriptor, then
				 * blocks' first bytes. */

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
    int pending = 0;		/* A graphic control block with the
				 * transparency flag precedes the next
				 * image. */
    int loop = -1;		/* Loop count of a NETSCAPE2.0 block, or
				 * -1 without one. */
    int delay = 0, disposal = 0;/* The graphic control block's delay and
				 * disposal for the next image. */
    Tcl_Obj *delays = Tcl_NewObj();	/* Per image. */
    Tcl_Obj *disposals = Tcl_NewObj();	/* Per image. */
    OrvDString comment;		/* The comments, joined with newlines. */
    for (int c = in->GetByte(); c >= 0 && c != ';'; c = in->GetByte()) {
	if (c == ',') {
	    if (!in->GetBytes(buf, 9)) {
		break;
	    }
	    if (frames++ == 0) {
		interlace = (buf[8] & 0x40) != 0;
		transparency = pending;
	    }
	    pending = 0;
	    Tcl_ListObjAppendElement(nullptr, delays, Tcl_NewIntObj(delay));
	    Tcl_ListObjAppendElement(nullptr, disposals,
		    Tcl_NewIntObj(disposal));
	    delay = disposal = 0;
	    const int local = (buf[8] & 0x80) ? 2 << (buf[8] & 7) : 0;
	    /* The local table, the code size byte and the data. */
	    if (!in->Skip((size_t) local * 3 + 1) || !GifSkipSubBlocks(in)) {
		break;
	    }
	} else if (c == '!') {
	    /* An extension: its label and first sub-block, which is all
	     * that is looked at, but for the loop count. */
	    int label = in->GetByte();
	    if (label == 0xFE) {
		if (!GifReadComment(in, comment.Get())) {
		    break;
		}
		continue;
	    }
	    int n = in->GetByte();
	    if (n < 0) {
		break;
	    }
	    if (n == 0) {
		continue;
	    }
	    size_t take = (size_t) n < sizeof(buf) ? (size_t) n : sizeof(buf);
	    if (!in->GetBytes(buf, take) || !in->Skip((size_t) n - take)) {
		break;
	    }
	    if (label == 0xF9 && n >= 4) {
		pending = buf[0] & 1;
		disposal = (buf[0] >> 2) & 7;
		delay = GifLittle16(buf + 1);
	    } else if (label == 0xFF && n == 11
		    && memcmp(buf, "NETSCAPE2.0", 11) == 0) {
		/* Sub-block 1 holds the loop count. */
		n = in->GetByte();
		if (n < 0) {
		    break;
		}
		if (n == 0) {
		    continue;
		}
		take = n < 3 ? (size_t) n : 3;
		if (!in->GetBytes(buf, take) || !in->Skip((size_t) n - take)) {
		    break;
		}
		if (take == 3 && buf[0] == 1) {
		    loop = GifLittle16(buf + 1);
		}
	    }
	    if (!GifSkipSubBlocks(in)) {
		break;
	    }
	}
	/* Other bytes between blocks are stepped over, as the reader
	 * does. */
    }
    OrvInfoInt(dict, "frames", frames);
    OrvInfoInt(dict, "interlace", interlace);
    OrvInfoInt(dict, "transparency", transparency);
    if (loop >= 0) {
	OrvInfoInt(dict, "loop", loop);
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("delays", -1), delays);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("disposal", -1),
	    disposals);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("comment", -1),
	    OrvNewTextObj("utf-8", Tcl_DStringValue(comment.Get()),
		    Tcl_DStringLength(comment.Get())));
    return TCL_OK;
}
