/*
 * tga.h --
 *
 *	What the files of the TGA plug-in share: the file header and what
 *	the reader makes of it, the options, and the workers that
 *	tgaEntry.cpp's traits hand to the skeleton.
 *
 *	A TGA file is an 18-byte header, an identification field of up to
 *	255 bytes, a colour map, the pixels (plain, or in run-length
 *	packets), and, in files of version 2.0, a developer area, an
 *	extension area and a 26-byte footer at the very end that points at
 *	them.  The format has no signature: the header's fields must agree
 *	with one another and with the length of the data for the match to
 *	claim it (TgaCheckHeader).
 */

#ifndef ORV_TGA_H
#define ORV_TGA_H

#include <stddef.h>
#include <stdint.h>

#include "orvPhoto.h"

enum {
    TGA_HEADER_SIZE = 18,	/* Bytes of the file header. */
    TGA_FOOTER_SIZE = 26,	/* Bytes of the 2.0 footer. */
    TGA_EXTENSION_SIZE = 495,	/* Bytes of the 2.0 extension area. */
    TGA_ATTRIBUTE_OFFSET = 494,	/* Its attribute-type byte. */
    TGA_MAX_SIDE = 65535,	/* Widest and tallest image (16 bits). */
    TGA_MAX_RUN = 128		/* Pixels of one run-length packet. */
};

/* Image types (header byte 2); 8 added means run-length coded. */
enum {
    TGA_TYPE_MAPPED = 1,	/* Colour-mapped. */
    TGA_TYPE_TRUE = 2,		/* True colour. */
    TGA_TYPE_GREY = 3,		/* Grey levels. */
    TGA_TYPE_RLE = 8		/* Flag of the run-length coded types. */
};

/* Descriptor bits (header byte 17). */
enum {
    TGA_DESC_ALPHA = 0x0F,	/* Attribute (alpha) bits per pixel. */
    TGA_DESC_RIGHT = 0x10,	/* Pixels of a row run right to left. */
    TGA_DESC_TOP = 0x20,	/* Rows run top to bottom. */
    TGA_DESC_INTERLEAVE = 0xC0	/* Interleaving of old files (0: none). */
};

/* Attribute types of the extension area (what the alpha bits hold). */
enum {
    TGA_ATTR_NONE = 0,		/* No alpha. */
    TGA_ATTR_IGNORE = 1,	/* Undefined bits, to be ignored. */
    TGA_ATTR_RETAIN = 2,	/* Undefined bits, to be kept. */
    TGA_ATTR_ALPHA = 3,		/* Alpha. */
    TGA_ATTR_PREMULTIPLIED = 4,	/* Alpha, the colours multiplied by it. */
    TGA_ATTR_ABSENT = -1	/* No extension area says. */
};

/*
 * The header and what follows from it, in host order, with what the end
 * of the data (footer, extension area) adds.
 */

struct TgaHeader {
    int idLength;		/* Bytes of the identification field. */
    int mapType;		/* 0: no colour map, 1: one follows. */
    int imageType;		/* TGA_TYPE_..., plus TGA_TYPE_RLE. */
    int mapFirst;		/* Index of the map's first entry. */
    int mapLength;		/* Entries of the map. */
    int mapBits;		/* Bits of a map entry: 15, 16, 24, 32. */
    int xOrigin, yOrigin;	/* Screen position; not looked at. */
    int width, height;		/* Image size, 1 .. 65535. */
    int depth;			/* Bits per pixel. */
    int descriptor;		/* Alpha bits and origin (TGA_DESC_...). */

    /* Derived. */
    int pixelBytes;		/* Bytes of one stored pixel: 1 .. 4. */
    int mapEntryBytes;		/* Bytes of one map entry (0: no map). */
    long long dataStart;	/* Offset of the pixels in the data. */

    /* From the end of the data (where it can be had). */
    long long dataSize;		/* Bytes of the whole data; -1: unknown
				 * (a channel that cannot seek). */
    int version;		/* 2 with the 2.0 footer, else 1. */
    long long extensionOffset;	/* Offset of the extension area, 0 none. */
    long long developerOffset;	/* Offset of the developer area, 0 none. */
    int attributeType;		/* TGA_ATTR_..., TGA_ATTR_ABSENT without
				 * an extension area. */
};

/* State of one match or read call. */
struct TgaReadState {
    OrvReader in;		/* The data. */
    OrvBuffer decoded;		/* Base64 data decoded in full, which the
				 * reader is then laid over: the footer
				 * lies at its end. */
};

/* Options of a write. */
struct TgaWriteState {
    int compression;		/* 1: rle (the default); 0: none. */
};

/*
 * TgaCheckHeader --
 *	Reads the header from the start of the data (after reading the
 *	footer at its end where the data lets it: see TgaReadEnd) and checks
 *	that it describes a TGA image this format reads: a known image type,
 *	colour-map fields consistent with it, a depth the type allows,
 *	non-zero sides, a consistent 2.0 footer where there is one, and data
 *	long enough for the image (uncompressed) or for one packet (run-
 *	length coded).  Returns 1 with the header in *h, or 0.  Leaves no
 *	message.
 */
int TgaCheckHeader(TgaReadState *st, TgaHeader *h);

/*
 * TgaParseOptions --
 *	Reads "-compression none|rle" from the option/value pairs after the
 *	format name (a later pair overrides an earlier one).  Returns TCL_OK
 *	with *compressionPtr 1 for rle (the default) or 0, or TCL_ERROR with
 *	a message.
 */
int TgaParseOptions(Tcl_Interp *interp, Tcl_Obj *format,
	int *compressionPtr);

/*
 * The format's description for the skeleton (orvPhoto.h):
 *   Header	  TgaCheckHeader (tgaRead.cpp)
 *   Read	  checks the options (the writer's: the file is followed),
 *		  reads the header again, cuts the region to the image,
 *		  grows the photo and reads the pixels into it; TCL_OK also
 *		  for a region outside the image, and for run-length data
 *		  that ends early (the rows that came stay); else TCL_ERROR
 *		  with a message (tgaRead.cpp)
 *   Info	  the header facts (tgaInfo.cpp)
 *   CheckWrite	  the options, and sides of 1 to 65535 pixels (tgaWrite.cpp)
 *   Write	  true colour with its origin at the top left: 24 bits when
 *		  every pixel is opaque, else 32 bits with 8 alpha bits;
 *		  run-length coded or plain as the options say; with the 2.0
 *		  footer (tgaWrite.cpp)
 */
struct TgaTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "tga";
    static constexpr const char *errorName = "TGA";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = ORV_NO_SIGNATURE;
    typedef TgaReadState State;
    typedef TgaWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_TGA_H */
