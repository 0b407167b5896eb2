/*
 * pngInfo.cpp --
 *
 *	The header facts of PNG data for orv::png::info: the IHDR chunk and
 *	the chunks before the first image data (the palette, transparency),
 *	read without libpng and without touching the image data.
 */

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

} // namespace

/*
 * PngInfo --
 *	(png.h)  Reads the signature, IHDR and the chunk headers up to the
 *	first IDAT (or IEND), stepping over the chunks' data.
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

    /* The chunks before the image data; a damaged or short rest of the
     * header ends the walk (the reader reports it). */
    int palette = 0, transparency = 0;
    unsigned char chunk[8];
    while (in->GetBytes(chunk, 8)) {
	png_uint_32 length = PngBig32(chunk);
	if (length > (png_uint_32) INT_MAX || memcmp(chunk + 4, "IDAT", 4) == 0
		|| memcmp(chunk + 4, "IEND", 4) == 0) {
	    break;
	}
	if (memcmp(chunk + 4, "PLTE", 4) == 0) {
	    palette = (int) (length / 3);
	} else if (memcmp(chunk + 4, "tRNS", 4) == 0) {
	    transparency = 1;
	}
	if (!in->Skip((size_t) length + 4)) {
	    break;
	}
    }
    OrvInfoInt(dict, "palette", palette);
    OrvInfoInt(dict, "transparency", transparency);
    return TCL_OK;
}
