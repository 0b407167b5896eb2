/*
 * gifBlocks.cpp --
 *
 *	The walk over the blocks of GIF data (gif.h), for the reader and the
 *	info command alike.
 */

#include <string.h>

#include "gif.h"
#include "gifLzw.h"

bool
GifSkipSubBlocks(OrvReader *in)
{
    for (;;) {
	int count = in->GetByte();
	if (count <= 0) {
	    return count == 0;
	}
	if (!in->Skip((size_t) count)) {
	    return false;
	}
    }
}

void
GifWalkStart(GifWalk *w, OrvReader *in)
{
    w->in = in;
    w->transparent = -1;
    w->loop = -1;
    memset(w->descriptor, 0, sizeof(w->descriptor));
    w->delay = 0;
    w->disposal = 0;
    w->comment = nullptr;
}

namespace {

/*
 * GifGraphicControl --
 *	Reads a graphic control extension after its label: the flags
 *	(disposal in bits 2 to 4, transparency in bit 0), the delay and the
 *	transparent index in bytes 0, 1 to 2 and 3 of its first sub-block.  A
 *	shorter first sub-block sets no transparency, and an empty one is
 *	the terminator itself.  Returns GIF_WALK_OK, or the step at which
 *	the data ended (a cut inside the first sub-block shows as the end of
 *	the data at the next step).
 */

GifWalkStep
GifGraphicControl(GifWalk *w)
{
    OrvReader *in = w->in;
    int n = in->GetByte();
    if (n <= 0) {
	return GIF_WALK_OK;
    }
    if (n >= 4) {
	unsigned char control[4];
	if (!in->GetBytes(control, 4)) {
	    return GIF_WALK_OK;
	}
	if (control[0] & 1) {
	    w->transparent = control[3];
	}
	w->disposal = (control[0] >> 2) & 7;
	w->delay = GifLittle16(control + 1);
	n -= 4;
    }
    if (!in->Skip((size_t) n)) {
	return GIF_WALK_OK;
    }
    return GifSkipSubBlocks(in) ? GIF_WALK_OK : GIF_WALK_CUT_EXTENSION;
}

/*
 * GifApplication --
 *	Reads an application extension after its label, taking the repeat
 *	count of a NETSCAPE2.0 one (sub-block 1 of its data: 1, then the
 *	count in 16 bits).  Returns GIF_WALK_OK or GIF_WALK_CUT_EXTENSION.
 */

GifWalkStep
GifApplication(GifWalk *w)
{
    OrvReader *in = w->in;
    int n = in->GetByte();
    if (n < 0) {
	return GIF_WALK_CUT_EXTENSION;
    }
    if (n == 0) {
	return GIF_WALK_OK;
    }
    unsigned char id[11];
    if (n != 11) {
	if (!in->Skip((size_t) n)) {
	    return GIF_WALK_CUT_EXTENSION;
	}
    } else {
	if (!in->GetBytes(id, 11)) {
	    return GIF_WALK_CUT_EXTENSION;
	}
	if (memcmp(id, "NETSCAPE2.0", 11) == 0) {
	    n = in->GetByte();
	    if (n < 0) {
		return GIF_WALK_CUT_EXTENSION;
	    }
	    if (n == 0) {
		return GIF_WALK_OK;
	    }
	    unsigned char sub[3];
	    size_t take = n < 3 ? (size_t) n : 3;
	    if (!in->GetBytes(sub, take) || !in->Skip((size_t) n - take)) {
		return GIF_WALK_CUT_EXTENSION;
	    }
	    if (take == 3 && sub[0] == 1) {
		w->loop = GifLittle16(sub + 1);
	    }
	}
    }
    return GifSkipSubBlocks(in) ? GIF_WALK_OK : GIF_WALK_CUT_EXTENSION;
}

/*
 * GifComment --
 *	Reads a comment extension after its label into the walk's comment
 *	(a newline before it when there is text already).  Returns
 *	GIF_WALK_OK or GIF_WALK_CUT_EXTENSION.
 */

GifWalkStep
GifComment(GifWalk *w)
{
    unsigned char block[255];
    bool first = true;
    for (int n = w->in->GetByte(); n != 0; n = w->in->GetByte()) {
	if (n < 0 || !w->in->GetBytes(block, (size_t) n)) {
	    return GIF_WALK_CUT_EXTENSION;
	}
	OrvInfoAppendText(w->comment, (const char *) block, n, first);
	first = false;
    }
    return GIF_WALK_OK;
}

} // namespace

GifWalkStep
GifWalkNext(GifWalk *w)
{
    OrvReader *in = w->in;
    for (;;) {
	int c = in->GetByte();
	if (c < 0) {
	    return GIF_WALK_END;
	}
	if (c == ';') {
	    return GIF_WALK_TRAILER;
	}
	if (c == ',') {
	    return in->GetBytes(w->descriptor, 9) ? GIF_WALK_IMAGE
		    : GIF_WALK_CUT_DESCRIPTOR;
	}
	if (c != '!') {
	    continue;
	}
	int label = in->GetByte();
	GifWalkStep step;
	if (label < 0) {
	    return GIF_WALK_CUT_LABEL;
	} else if (label == 0xF9) {
	    step = GifGraphicControl(w);
	} else if (label == 0xFF) {
	    step = GifApplication(w);
	} else if (label == 0xFE && w->comment != nullptr) {
	    step = GifComment(w);
	} else {
	    step = GifSkipSubBlocks(in) ? GIF_WALK_OK : GIF_WALK_CUT_EXTENSION;
	}
	if (step != GIF_WALK_OK) {
	    return step;
	}
    }
}

GifWalkStep
GifWalkSkipImage(GifWalk *w)
{
    const int flags = w->descriptor[8];
    if ((flags & 0x80) && !w->in->Skip((size_t) 3 << ((flags & 7) + 1))) {
	return GIF_WALK_CUT_TABLE;
    }
    int codeBits = w->in->GetByte();
    if (codeBits < 0) {
	return GIF_WALK_CUT_CODE_SIZE;
    }
    GifSkipSubBlocks(w->in);
    w->transparent = -1;
    w->delay = 0;
    w->disposal = 0;
    return codeBits > GIF_MAX_CODE_SIZE ? GIF_WALK_BAD_CODE_SIZE
	    : GIF_WALK_OK;
}
