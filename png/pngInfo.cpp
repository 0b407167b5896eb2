/*
 * pngInfo.cpp --
 *
 *	The header facts of PNG data for orv::png::info: the IHDR chunk and
 *	the chunks after it up to IEND (the palette, transparency, text,
 *	gamma, colour profile, physical size and time), read without libpng.
 *	The walk steps over the image data without inflating it; only text
 *	and the start of a colour profile are inflated, text up to
 *	ORV_INFO_TEXT_MAX bytes.
 */

#include <stdio.h>
#include <string.h>

#include "pngPlugin.h"

namespace {

/* A 32-bit number, most significant byte first. */
inline png_uint_32
PngBig32(const unsigned char *p)
{
    return ((png_uint_32) p[0] << 24) | ((png_uint_32) p[1] << 16)
	    | ((png_uint_32) p[2] << 8) | p[3];
}

/*
 * The colour types, each with the bit depths it allows as a bit mask
 * (bit n set: depth n) and its name in the facts.
 */
struct PngColorType {
    int type;			/* IHDR colour type. */
    unsigned depths;		/* Allowed bit depths. */
    const char *name;		/* Name in the facts. */
};

const PngColorType pngColorTypes[] = {
    {0, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8) | (1u << 16), "gray"},
    {2, (1u << 8) | (1u << 16), "rgb"},
    {3, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8), "palette"},
    {4, (1u << 8) | (1u << 16), "gray-alpha"},
    {6, (1u << 8) | (1u << 16), "rgba"},
};

enum {
    PNG_KEYWORD_MAX = 80,	/* Most bytes of a keyword. */
    PNG_FIELD_MAX = 4096,	/* Most bytes of iTXt's language and
				 * translated keyword. */
    PNG_PIECE = 16384		/* Bytes of compressed data inflated at a
				 * time. */
};

/* The intents of sRGB, 0 .. 3. */
const char *const pngIntents[4] = {
    "perceptual", "relative", "saturation", "absolute"
};

/*
 * The data of one chunk, read through the reader with the bytes left in
 * the chunk counted.  A read past the end of the data sets ended; every
 * later read then fails.
 */
struct PngChunkData {
    OrvReader *in;		/* The data. */
    png_uint_32 left;		/* Bytes of the chunk's data not read. */
    bool ended;			/* The data ended inside the chunk. */

    /* The next byte of the chunk, or -1 at its end or the data's. */
    int Byte() {
	if (left == 0 || ended) {
	    return -1;
	}
	int c = in->GetByte();
	if (c < 0) {
	    ended = true;
	    return -1;
	}
	left--;
	return c;
    }

    /* Bytes up to a null byte (not kept) into ds, at most max of them.
     * Returns false when there is no null byte within max + 1 bytes. */
    bool Field(Tcl_DString *ds, int max) {
	for (int n = 0; n <= max; n++) {
	    int c = Byte();
	    if (c <= 0) {
		return c == 0;
	    }
	    char b = (char) c;
	    Tcl_DStringAppend(ds, &b, 1);
	}
	return false;
    }

    /* The rest of the chunk into ds, at most max bytes; more are
     * stepped over.  Returns false when the data ends. */
    bool Rest(Tcl_DString *ds, size_t max) {
	size_t n = left < max ? left : max;
	int have = Tcl_DStringLength(ds);
	Tcl_DStringSetLength(ds, have + (int) n);
	if (!Get(Tcl_DStringValue(ds) + have, n)) {
	    Tcl_DStringSetLength(ds, have);
	    return false;
	}
	return SkipRest();
    }

    /* count bytes of the chunk into dest (count <= left). */
    bool Get(void *dest, size_t count) {
	if (ended || !in->GetBytes(dest, count)) {
	    ended = true;
	    return false;
	}
	left -= (png_uint_32) count;
	return true;
    }

    /* Steps over the rest of the chunk and its CRC. */
    bool SkipRest() {
	if (ended || !in->Skip((size_t) left + 4)) {
	    ended = true;
	    return false;
	}
	left = 0;
	return true;
    }
};

/*
 * PngInflateRest --
 *	Inflates the rest of the chunk (zlib data) into ds, keeping at most
 *	max bytes: no more compressed data is taken once they are there, and
 *	the rest of the chunk is stepped over.  Returns 1 when the text is
 *	whole or cut at max, 0 when the compressed data is damaged (ds then
 *	holds what came out before), -1 when the data ends.
 */

int
PngInflateRest(PngChunkData *chunk, Tcl_DString *ds, int max)
{
    Tcl_ZlibStream zs;
    if (Tcl_ZlibStreamInit(nullptr, TCL_ZLIB_STREAM_INFLATE,
	    TCL_ZLIB_FORMAT_ZLIB, 0, nullptr, &zs) != TCL_OK) {
	return chunk->SkipRest() ? 0 : -1;
    }
    Tcl_Obj *out = Tcl_NewByteArrayObj(nullptr, 0);
    Tcl_IncrRefCount(out);
    unsigned char piece[PNG_PIECE];
    int status = 1;
    int got = 0;
    while (chunk->left > 0 && got < max && !Tcl_ZlibStreamEof(zs)) {
	size_t n = chunk->left < (size_t) PNG_PIECE ? chunk->left
		: (size_t) PNG_PIECE;
	if (!chunk->Get(piece, n)) {
	    status = -1;
	    break;
	}
	Tcl_Obj *in = Tcl_NewByteArrayObj(piece, (int) n);
	Tcl_IncrRefCount(in);
	int ok = Tcl_ZlibStreamPut(zs, in, TCL_ZLIB_NO_FLUSH);
	Tcl_DecrRefCount(in);
	if (ok != TCL_OK || Tcl_ZlibStreamGet(zs, out, max - got) != TCL_OK) {
	    status = 0;
	    break;
	}
	Tcl_GetByteArrayFromObj(out, &got);
    }
    Tcl_ZlibStreamClose(zs);
    int length;
    unsigned char *bytes = Tcl_GetByteArrayFromObj(out, &length);
    if (length > max) {
	length = max;
    }
    Tcl_DStringAppend(ds, (const char *) bytes, length);
    Tcl_DecrRefCount(out);
    if (status < 0 || !chunk->SkipRest()) {
	return -1;
    }
    return status;
}

/*
 * PngTextChunk --
 *	Reads a tEXt, zTXt or iTXt chunk (the walk is past its type) and
 *	puts its keyword and text into the dict text.  A chunk without a
 *	keyword, with a compression method other than 0 or with damaged
 *	compressed data is left out.  Returns false when the data ends.
 */

bool
PngTextChunk(PngChunkData *chunk, const unsigned char *type, Tcl_Obj *text)
{
    OrvDString keyword, value, field;
    bool international = memcmp(type, "iTXt", 4) == 0;
    bool compressed = memcmp(type, "zTXt", 4) == 0;
    if (!chunk->Field(keyword.Get(), PNG_KEYWORD_MAX)
	    || Tcl_DStringLength(keyword.Get()) == 0) {
	return chunk->SkipRest();
    }
    if (international) {
	int flag = chunk->Byte();
	int method = chunk->Byte();
	if (flag < 0 || method < 0 || !chunk->Field(field.Get(), PNG_FIELD_MAX)
		|| !chunk->Field(field.Get(), PNG_FIELD_MAX)
		|| (flag == 1 && method != 0) || flag > 1) {
	    return chunk->SkipRest();
	}
	compressed = flag == 1;
    } else if (compressed && chunk->Byte() != 0) {
	return chunk->SkipRest();
    }
    if (compressed) {
	int status = PngInflateRest(chunk, value.Get(), ORV_INFO_TEXT_MAX);
	if (status <= 0) {
	    return status == 0;
	}
    } else if (!chunk->Rest(value.Get(), ORV_INFO_TEXT_MAX)) {
	return false;
    }
    Tcl_DictObjPut(nullptr, text,
	    OrvNewTextObj("iso8859-1", Tcl_DStringValue(keyword.Get()),
		    Tcl_DStringLength(keyword.Get())),
	    OrvNewTextObj(international ? "utf-8" : "iso8859-1",
		    Tcl_DStringValue(value.Get()),
		    Tcl_DStringLength(value.Get())));
    return true;
}

/*
 * PngProfileSize --
 *	Reads an iCCP chunk (the walk is past its type) and returns the
 *	profile's size as the profile's header gives it (its first four
 *	bytes, once inflated), 0 when that cannot be read, or -1 when the
 *	data ends.
 */

Tcl_WideInt
PngProfileSize(PngChunkData *chunk)
{
    OrvDString name, start;
    if (!chunk->Field(name.Get(), PNG_KEYWORD_MAX) || chunk->Byte() != 0) {
	return chunk->SkipRest() ? 0 : -1;
    }
    int status = PngInflateRest(chunk, start.Get(), 4);
    if (status < 0) {
	return -1;
    }
    if (Tcl_DStringLength(start.Get()) < 4) {
	return 0;
    }
    return PngBig32((const unsigned char *) Tcl_DStringValue(start.Get()));
}

} // namespace

/*
 * PngInfo --
 *	(png.h)  Reads the signature, IHDR and every chunk after it up to
 *	IEND, stepping over the data of the chunks it does not look into.
 */

int
PngTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    OrvReader *in = &st->in;
    static const unsigned char signature[8] = {
	0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A
    };
    unsigned char buf[25];	/* Signature, then IHDR's length, type,
				 * 13 bytes of data and CRC. */

    if (!in->GetBytes(buf, 8) || memcmp(buf, signature, 8) != 0) {
	return OrvFail(interp, ORV_ERR_UNRECOGNIZED, "\"", name,
		"\" is not PNG data");
    }
    if (!in->GetBytes(buf, 25)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "PNG data in \"", name,
		"\" ends inside its header");
    }
    if (PngBig32(buf) != 13 || memcmp(buf + 4, "IHDR", 4) != 0) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "PNG data in \"", name,
		"\" does not begin with an IHDR chunk of 13 bytes");
    }
    const unsigned char *ihdr = buf + 8;
    png_uint_32 width = PngBig32(ihdr), height = PngBig32(ihdr + 4);
    int depth = ihdr[8], colorType = ihdr[9], interlace = ihdr[12];
    const PngColorType *type = nullptr;
    for (const PngColorType &t : pngColorTypes) {
	if (t.type == colorType) {
	    type = &t;
	}
    }
    if (width == 0 || height == 0 || width > (png_uint_32) INT_MAX
	    || height > (png_uint_32) INT_MAX || type == nullptr
	    || depth > 16 || !(type->depths & (1u << depth))
	    || ihdr[10] != 0 || ihdr[11] != 0 || interlace > 1) {
	return OrvFail(interp, ORV_ERR_MALFORMED, "PNG data in \"", name,
		"\" has an invalid IHDR chunk");
    }
    OrvInfoInt(dict, "width", width);
    OrvInfoInt(dict, "height", height);
    OrvInfoInt(dict, "depth", depth);
    OrvInfoText(dict, "color", type->name);
    OrvInfoText(dict, "interlace", interlace ? "adam7" : "none");

    /* The chunks up to IEND; the image data is stepped over.  A damaged
     * or short rest ends the walk (the reader reports it). */
    int palette = 0, transparency = 0;
    Tcl_Obj *text = Tcl_NewDictObj();
    Tcl_IncrRefCount(text);
    double gamma = 0.0;
    const char *srgb = "";
    Tcl_WideInt icc = 0;
    char time[32] = "";
    bool havePhys = false;	/* A pHYs chunk was read ... */
    unsigned char phys[9];	/* ... with this data. */
    unsigned char chunk[8];
    unsigned char data[9];
    while (in->GetBytes(chunk, 8)) {
	png_uint_32 length = PngBig32(chunk);
	const unsigned char *type = chunk + 4;
	if (length > (png_uint_32) INT_MAX || memcmp(type, "IEND", 4) == 0) {
	    break;
	}
	PngChunkData body = {in, length, false};
	bool whole = true;
	if (memcmp(type, "PLTE", 4) == 0) {
	    palette = (int) (length / 3);
	} else if (memcmp(type, "tRNS", 4) == 0) {
	    transparency = 1;
	} else if (memcmp(type, "tEXt", 4) == 0 || memcmp(type, "zTXt", 4) == 0
		|| memcmp(type, "iTXt", 4) == 0) {
	    if (!PngTextChunk(&body, type, text)) {
		break;
	    }
	    continue;
	} else if (memcmp(type, "iCCP", 4) == 0) {
	    icc = PngProfileSize(&body);
	    if (icc < 0) {
		break;
	    }
	    continue;
	} else if (memcmp(type, "gAMA", 4) == 0 && length == 4) {
	    whole = body.Get(data, 4);
	    gamma = PngBig32(data) / 100000.0;
	} else if (memcmp(type, "sRGB", 4) == 0 && length == 1) {
	    whole = body.Get(data, 1);
	    srgb = data[0] < 4 ? pngIntents[data[0]] : "unknown";
	} else if (memcmp(type, "pHYs", 4) == 0 && length == 9) {
	    whole = body.Get(data, 9);
	    if (whole) {
		memcpy(phys, data, 9);
		havePhys = true;
	    }
	} else if (memcmp(type, "tIME", 4) == 0 && length == 7) {
	    whole = body.Get(data, 7);
	    snprintf(time, sizeof(time), "%04d-%02d-%02d %02d:%02d:%02d",
		    (data[0] << 8) | data[1], data[2], data[3], data[4],
		    data[5], data[6]);
	}
	if (!whole || !body.SkipRest()) {
	    break;
	}
    }
    OrvInfoInt(dict, "palette", palette);
    OrvInfoInt(dict, "transparency", transparency);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("text", -1), text);
    Tcl_DecrRefCount(text);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("gamma", -1),
	    Tcl_NewDoubleObj(gamma));
    OrvInfoText(dict, "srgb", srgb);
    OrvInfoInt(dict, "icc", icc);
    OrvInfoText(dict, "time", time);
    if (havePhys) {
	Tcl_Obj *physical = Tcl_NewDictObj();
	OrvInfoText(physical, "units", phys[8] == 1 ? "meter" : "unknown");
	OrvInfoInt(physical, "x", PngBig32(phys));
	OrvInfoInt(physical, "y", PngBig32(phys + 4));
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("physical", -1),
		physical);
    }
    return TCL_OK;
}
