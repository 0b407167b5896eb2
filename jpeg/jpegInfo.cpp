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

namespace {

enum {
    JPEG_MAX_COMPONENTS = 4	/* Components whose sampling is kept; more
				 * are counted only. */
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

} // namespace

/*
 * JpegTraits::Info --
 *	(jpeg.h)  Walks the marker segments as the match does, keeping what
 *	JFIF and Adobe segments say, up to the first frame header of any
 *	process.
 */

int
JpegTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    unsigned char buf[14];	/* A segment's first bytes. */
    JpegMarkers markers = {false, -1};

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
	if (c < 0) {
	    break;
	}
	if (c == 0xD9 || c == 0xDA) {
	    return OrvFail(interp, ORV_ERR_MALFORMED, "JPEG data in \"", name,
		    "\" has no frame header");
	}
	if (!in->GetBytes(buf, 2)) {
	    break;
	}
	int length = (buf[0] << 8) | buf[1];
	if (length < 2) {
	    return OrvFail(interp, ORV_ERR_MALFORMED, "JPEG data in \"", name,
		    "\" has a marker segment shorter than its length field");
	}
	length -= 2;
	if (c >= 0xC0 && c <= 0xCF && jpegProcess[c - 0xC0] != nullptr) {
	    /* The frame header: precision, height, width, components. */
	    if (!in->GetBytes(buf, 6)) {
		break;
	    }
	    int count = buf[5];
	    unsigned char ids[JPEG_MAX_COMPONENTS] = {0, 0, 0, 0};
	    unsigned char factors[JPEG_MAX_COMPONENTS] = {0, 0, 0, 0};
	    Tcl_Obj *sampling = Tcl_NewObj();
	    Tcl_IncrRefCount(sampling);
	    bool complete = true;
	    for (int i = 0; i < count && complete; i++) {
		unsigned char comp[3];	/* Identifier, factors, table. */
		complete = in->GetBytes(comp, 3);
		if (complete && i < JPEG_MAX_COMPONENTS) {
		    ids[i] = comp[0];
		    factors[i] = comp[1];
		}
		if (complete) {
		    char text[8];
		    snprintf(text, sizeof(text), "%s%dx%d", i > 0 ? "," : "",
			    comp[1] >> 4, comp[1] & 15);
		    Tcl_AppendToObj(sampling, text, -1);
		}
	    }
	    if (!complete) {
		Tcl_DecrRefCount(sampling);
		break;
	    }
	    OrvInfoInt(dict, "width", (buf[3] << 8) | buf[4]);
	    OrvInfoInt(dict, "height", (buf[1] << 8) | buf[2]);
	    OrvInfoInt(dict, "depth", buf[0]);
	    OrvInfoInt(dict, "components", count);
	    OrvInfoText(dict, "colorspace",
		    JpegColorSpace(&markers, count, ids));
	    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("sampling", -1),
		    sampling);
	    Tcl_DecrRefCount(sampling);
	    const char *subsampling =
		    count == 3 ? JpegSubsampling(factors) : nullptr;
	    if (subsampling != nullptr) {
		OrvInfoText(dict, "subsampling", subsampling);
	    }
	    OrvInfoText(dict, "process", jpegProcess[c - 0xC0]);
	    OrvInfoText(dict, "coding", c >= 0xC8 ? "arithmetic" : "huffman");
	    return TCL_OK;
	}

	/* Any other segment: JFIF and Adobe are looked at, the rest is
	 * stepped over. */
	int want = 0;
	if (c == 0xE0) {
	    want = 5;
	} else if (c == 0xEE) {
	    want = 12;
	}
	if (want > length) {
	    want = 0;
	}
	if (!in->GetBytes(buf, (size_t) want)) {
	    break;
	}
	if (c == 0xE0 && want == 5 && memcmp(buf, "JFIF", 5) == 0) {
	    markers.jfif = true;
	} else if (c == 0xEE && want == 12 && memcmp(buf, "Adobe", 5) == 0) {
	    markers.adobe = buf[11];
	}
	if (!in->Skip((size_t) (length - want))) {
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
    return OrvFail(interp, ORV_ERR_TRUNCATED, "JPEG data in \"", name,
	    "\" ends before its frame header");
}
