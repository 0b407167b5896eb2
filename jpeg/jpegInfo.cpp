/*
 * jpegInfo.cpp --
 *
 *	The header facts of JPEG data for orv::jpeg::info: the marker
 *	segments up to the first frame header, read without libjpeg.  The
 *	colour space is the one libjpeg assumes from the same markers (JFIF,
 *	Adobe's transform, the component identifiers).
 */

#include <stdio.h>
#include <string.h>

#include "jpeg.h"
#include "jpegExif.h"

namespace {

enum {
    JPEG_MAX_COMPONENTS = 4,	/* Components whose sampling is kept; more
				 * are counted only. */
    JPEG_TEXT_MAX = 1 << 20	/* Most bytes of comment text kept. */
};

/* What the marker segments before the frame header say. */
struct JpegMarkers {
    bool jfif;			/* An APP0 segment starting "JFIF\0". */
    int adobe;			/* Adobe's colour transform (APP14
				 * "Adobe"), 0..255, or -1 without one. */
};

/* The coding process of each frame marker 0xC0 .. 0xCF (null: not a
 * frame marker: DHT 0xC4, JPG 0xC8, DAC 0xCC). */
const char *const jpegProcess[16] = {
    "baseline", "extended", "progressive", "lossless",
    nullptr, "hierarchical", "hierarchical", "hierarchical",
    nullptr, "extended", "progressive", "lossless",
    nullptr, "hierarchical", "hierarchical", "hierarchical"
};

/*
 * JpegColorSpace --
 *	The colour space that libjpeg takes the components to be in.
 */

const char *
JpegColorSpace(const JpegMarkers *m, int count, const unsigned char *ids)
{
    switch (count) {
    case 1:
	return "gray";
    case 3:
	if (m->jfif) {
	    return "ycbcr";
	}
	if (m->adobe >= 0) {
	    return m->adobe == 0 ? "rgb" : "ycbcr";
	}
	if (ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B') {
	    return "rgb";
	}
	return "ycbcr";
    case 4:
	return m->adobe == 2 ? "ycck" : "cmyk";
    default:
	return "unknown";
    }
}

/*
 * JpegSubsampling --
 *	The usual name of a three-component image's chroma subsampling
 *	("4:2:0" ...), when both chroma components have the same factors
 *	and the ratio has a name; else null.
 */

const char *
JpegSubsampling(const unsigned char *factors)
{
    static const struct {
	int h, v;		/* Luma factor over chroma factor. */
	const char *name;
    } names[] = {
	{1, 1, "4:4:4"}, {2, 1, "4:2:2"}, {2, 2, "4:2:0"}, {1, 2, "4:4:0"},
	{4, 1, "4:1:1"}, {4, 2, "4:1:0"}
    };
    int h0 = factors[0] >> 4, v0 = factors[0] & 15;
    int h1 = factors[1] >> 4, v1 = factors[1] & 15;
    if (factors[1] != factors[2] || h1 == 0 || v1 == 0 || h0 % h1 != 0
	    || v0 % v1 != 0) {
	return nullptr;
    }
    for (const auto &n : names) {
	if (n.h == h0 / h1 && n.v == v0 / v1) {
	    return n.name;
	}
    }
    return nullptr;
}

/* The frame header's facts, kept until the walk ends. */
struct JpegFrame {
    bool found;			/* A frame header was read. */
    int code;			/* Its marker code, 0xC0 .. 0xCF. */
    int width, height, depth;	/* Its size and sample precision. */
    int count;			/* Components. */
    unsigned char ids[JPEG_MAX_COMPONENTS];
				/* The first components' identifiers ... */
    unsigned char factors[JPEG_MAX_COMPONENTS];
				/* ... and sampling factors. */
};

/* What an info walk collects besides the frame header. */
struct JpegFacts {
    JpegMarkers markers;	/* JFIF and Adobe. */
    int densityUnits;		/* JFIF's units (0 none, 1 inch, 2 cm), or
				 * -1 without a JFIF segment. */
    int densityX, densityY;	/* JFIF's densities. */
    bool haveExif;		/* An EXIF block was read ... */
    JpegExif exif;		/* ... and said this. */
    Tcl_WideInt icc;		/* Bytes of ICC profile data. */
    OrvDString comment;		/* The comments' bytes, joined with
				 * newlines, up to ORV_INFO_TEXT_MAX. */
};

/*
 * JpegReadFrame --
 *	Reads a frame header of the given length (after the length field)
 *	into *f.  Returns false when the data ends inside it.
 */

bool
JpegReadFrame(OrvReader *in, int code, int length, JpegFrame *f,
	Tcl_Obj *sampling)
{
    unsigned char buf[6];
    if (length < 6 || !in->GetBytes(buf, 6)) {
	return false;
    }
    f->code = code;
    f->depth = buf[0];
    f->height = (buf[1] << 8) | buf[2];
    f->width = (buf[3] << 8) | buf[4];
    f->count = buf[5];
    memset(f->ids, 0, sizeof(f->ids));
    memset(f->factors, 0, sizeof(f->factors));
    for (int i = 0; i < f->count; i++) {
	unsigned char comp[3];	/* Identifier, factors, table. */
	if (!in->GetBytes(comp, 3)) {
	    return false;
	}
	if (i < JPEG_MAX_COMPONENTS) {
	    f->ids[i] = comp[0];
	    f->factors[i] = comp[1];
	}
	char text[8];
	snprintf(text, sizeof(text), "%s%dx%d", i > 0 ? "," : "",
		comp[1] >> 4, comp[1] & 15);
	Tcl_AppendToObj(sampling, text, -1);
    }
    long rest = (long) length - 6 - 3L * f->count;
    return rest <= 0 || in->Skip((size_t) rest);
}

/*
 * JpegReadSegment --
 *	Reads or steps over a segment other than a frame header (length
 *	bytes after the length field), keeping what *facts wants of it.
 *	Returns false when the data ends inside it.
 */

bool
JpegReadSegment(OrvReader *in, int code, int length, JpegFacts *facts)
{
    static const char iccName[] = "ICC_PROFILE";	/* With its null. */
    unsigned char buf[14];
    int want = 0;		/* Bytes of the segment's start looked at. */
    switch (code) {
    case 0xE0:
	want = 14;		/* "JFIF\0", version, units, densities. */
	break;
    case 0xE2:
	want = 14;		/* "ICC_PROFILE\0", sequence, count. */
	break;
    case 0xEE:
	want = 12;		/* "Adobe", version, flags, transform. */
	break;
    case 0xE1:
	if (!facts->haveExif && length <= 65533) {
	    OrvBuffer segment;
	    if (!segment.Allocate((size_t) length)
		    || !in->GetBytes(segment.Get(), (size_t) length)) {
		return false;
	    }
	    if (JpegIsExif(segment.Get(), (size_t) length)) {
		facts->haveExif = true;
		JpegParseExif(segment.Get(), (size_t) length, &facts->exif);
	    }
	    return true;
	}
	break;
    case 0xFE: {
	/* A comment: at most 65533 bytes. */
	OrvBuffer text;
	if (!text.Allocate((size_t) length)
		|| !in->GetBytes(text.Get(), (size_t) length)) {
	    return false;
	}
	OrvInfoAppendText(facts->comment.Get(), (const char *) text.Get(),
		length, true);
	return true;
    }
    default:
	break;
    }
    if (want > length) {
	want = 0;
    }
    if (!in->GetBytes(buf, (size_t) want)) {
	return false;
    }
    if (code == 0xE0 && want == 14 && memcmp(buf, "JFIF", 5) == 0) {
	facts->markers.jfif = true;
	facts->densityUnits = buf[7];
	facts->densityX = (buf[8] << 8) | buf[9];
	facts->densityY = (buf[10] << 8) | buf[11];
    } else if (code == 0xE2 && want == 14
	    && memcmp(buf, iccName, sizeof(iccName)) == 0) {
	facts->icc += length - 14;
    } else if (code == 0xEE && want == 12 && memcmp(buf, "Adobe", 5) == 0) {
	facts->markers.adobe = buf[11];
    }
    return in->Skip((size_t) (length - want));
}

/*
 * JpegPutFacts --
 *	Puts the frame header's and the segments' facts into the dict.
 */

void
JpegPutFacts(Tcl_Obj *dict, const JpegFrame *f, JpegFacts *facts,
	Tcl_Obj *sampling)
{
    OrvInfoInt(dict, "width", f->width);
    OrvInfoInt(dict, "height", f->height);
    OrvInfoInt(dict, "depth", f->depth);
    OrvInfoInt(dict, "components", f->count);
    OrvInfoText(dict, "colorspace",
	    JpegColorSpace(&facts->markers, f->count, f->ids));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("sampling", -1),
	    sampling);
    const char *subsampling =
	    f->count == 3 ? JpegSubsampling(f->factors) : nullptr;
    if (subsampling != nullptr) {
	OrvInfoText(dict, "subsampling", subsampling);
    }
    OrvInfoText(dict, "process", jpegProcess[f->code - 0xC0]);
    OrvInfoText(dict, "coding", f->code >= 0xC8 ? "arithmetic" : "huffman");
    OrvInfoInt(dict, "progressive", (f->code & 3) == 2);

    OrvInfoInt(dict, "orientation",
	    facts->haveExif ? facts->exif.orientation : 1);
    Tcl_Obj *exif = Tcl_NewDictObj();
    if (facts->haveExif) {
	for (int i = 0; i < JPEG_EXIF_TAGS; i++) {
	    if (facts->exif.present[i]) {
		OrvInfoText(exif, jpegExifTagNames[i], facts->exif.text[i]);
	    }
	}
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("exif", -1), exif);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("comment", -1),
	    OrvNewTextObj("utf-8", Tcl_DStringValue(facts->comment.Get()),
		    Tcl_DStringLength(facts->comment.Get())));
    OrvInfoInt(dict, "icc", facts->icc);
    if (facts->densityUnits >= 0) {
	static const char *const units[] = {"none", "inch", "cm"};
	Tcl_Obj *density = Tcl_NewDictObj();
	OrvInfoText(density, "units",
		facts->densityUnits <= 2 ? units[facts->densityUnits]
		: "unknown");
	OrvInfoInt(density, "x", facts->densityX);
	OrvInfoInt(density, "y", facts->densityY);
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("density", -1),
		density);
    }
}

} // namespace

/*
 * JpegTraits::Info --
 *	(jpeg.h)  Walks the marker segments as the match does, keeping the
 *	first frame header and what JFIF, EXIF, ICC, Adobe and comment
 *	segments say, up to the first scan (or the data's end after a frame
 *	header).  Entropy-coded data is never read.
 */

int
JpegTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    unsigned char buf[2];
    JpegFrame frame = JpegFrame();
    JpegFacts facts;
    facts.markers = JpegMarkers{false, -1};
    facts.densityUnits = -1;
    facts.densityX = facts.densityY = 0;
    facts.haveExif = false;
    facts.icc = 0;
    Tcl_Obj *sampling = Tcl_NewObj();
    Tcl_IncrRefCount(sampling);
    struct Release {
	Tcl_Obj *obj;
	~Release() { Tcl_DecrRefCount(obj); }
    } release = {sampling};

    if (!in->GetBytes(buf, 2) || buf[0] != 0xFF || buf[1] != 0xD8) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not JPEG data");
    }
    int c = in->GetByte();
    if (c >= 0 && c != 0xFF) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "JPEG data in \"", name,
		"\" has no marker after its start");
    }
    for (;;) {
	/* Fill bytes, then the marker code. */
	while (c == 0xFF) {
	    c = in->GetByte();
	}
	if (c < 0 || c == 0xD9 || c == 0xDA) {
	    break;
	}
	if (!in->GetBytes(buf, 2)) {
	    break;
	}
	int length = (buf[0] << 8) | buf[1];
	if (length < 2) {
	    if (frame.found) {
		break;
	    }
	    return OrvFail(interp, ORV_ERR_MALFORMED, "JPEG data in \"", name,
		    "\" has a marker segment shorter than its length field");
	}
	length -= 2;
	bool whole;
	if (c >= 0xC0 && c <= 0xCF && jpegProcess[c - 0xC0] != nullptr) {
	    if (frame.found) {
		whole = in->Skip((size_t) length);
	    } else {
		frame.found = JpegReadFrame(in, c, length, &frame, sampling);
		whole = frame.found;
	    }
	} else {
	    whole = JpegReadSegment(in, c, length, &facts);
	}
	if (!whole) {
	    break;
	}
	/* Bytes up to the next marker are stepped over, as libjpeg does. */
	do {
	    c = in->GetByte();
	} while (c >= 0 && c != 0xFF);
	if (c < 0) {
	    break;
	}
    }
    if (frame.found) {
	JpegPutFacts(dict, &frame, &facts, sampling);
	return TCL_OK;
    }
    if (c == 0xD9 || c == 0xDA) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "JPEG data in \"", name,
		"\" has no frame header");
    }
    return OrvFail(interp, ORV_ERR_TRUNCATED, "JPEG data in \"", name,
	    "\" ends before its frame header");
}
