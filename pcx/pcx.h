/*
 * pcx.h --
 *
 *	What the files of the PCX plug-in share: the file header, the
 *	options, the run-length code, and the traits of the photo format
 *	"pcx".  The files: pcxHeader.cpp (the header, the options and the
 *	report, for both sides), pcxRle.h and pcxRle.cpp (the run-length
 *	code, read and written), pcxRead.cpp (the scanlines of each kind into the photo),
 *	pcxWrite.cpp, pcxInfo.cpp.
 */

#ifndef ORV_PCX_H
#define ORV_PCX_H

#include <stddef.h>
#include <stdint.h>

#include "orvPhoto.h"

enum {
    PCX_HEADER_SIZE = 128,	/* Bytes of the file header. */
    PCX_MANUFACTURER = 10,	/* First byte of every PCX file. */
    PCX_PALETTE_MARKER = 12,	/* Byte before a 256-colour palette. */
    PCX_PALETTE_SIZE = 768,	/* 256 entries of red, green, blue. */
    PCX_RUN_MARKER = 0xC0,	/* Bytes 0xC0..0xFF start a run whose
				 * count is the byte minus 0xC0. */
    PCX_MAX_RUN = 63,		/* Longest run one marker can give. */
    PCX_MAX_WIDTH = 65535,	/* Widest image the writer can describe
				 * (bytesPerLine is 16 bits). */
    PCX_MAX_HEIGHT = 65536	/* Tallest image (yMax is 16 bits). */
};

/*
 * The 128-byte file header, in the order of the file.  The 16-bit fields
 * are stored least significant byte first; PcxSwapHeader turns them
 * between file and host order.
 */

struct PcxHeader {
    uint8_t manufacturer;	/* Always PCX_MANUFACTURER. */
    uint8_t version;		/* Not looked at; 5 when written. */
    uint8_t encoding;		/* 0: plain; else run-length coded. */
    uint8_t bitsPerPixel;	/* Bits per pixel of one plane: 1, 2, 4
				 * or 8. */
    uint16_t xMin, yMin;	/* Top left corner. */
    uint16_t xMax, yMax;	/* Bottom right corner, inclusive. */
    uint16_t hDpi, vDpi;	/* Resolution; not looked at. */
    uint8_t colorMap[48];	/* 16 entries of red, green, blue: the
				 * colours of 2-bit, 4-bit and 4-plane
				 * images; all zero when written. */
    uint8_t reserved;		/* 0. */
    uint8_t planes;		/* Plane lines per scanline: 1, 3 or 4. */
    uint16_t bytesPerLine;	/* Bytes of one plane line (decoded). */
    uint16_t paletteInfo;	/* Not looked at; 1 when written. */
    uint8_t filler[58];		/* 0. */
};

static_assert(sizeof(PcxHeader) == PCX_HEADER_SIZE, "header size");
static_assert(offsetof(PcxHeader, colorMap) == 16, "colorMap offset");
static_assert(offsetof(PcxHeader, planes) == 65, "planes offset");
static_assert(offsetof(PcxHeader, bytesPerLine) == 66, "bytesPerLine offset");
static_assert(offsetof(PcxHeader, filler) == 70, "filler offset");

/* Options from the format object. */
struct PcxOptions {
    int compression;		/* 1: rle (the default); 0: none. */
    int verbose;		/* Nonzero: report the header on stdout. */
};

/* State of one match or read call. */
typedef OrvPlainState PcxReadState;

/* What the check of a write hands to the writer. */
struct PcxWriteState {
    PcxOptions opts;		/* The options. */
    PcxHeader header;		/* The header written (host order), for
				 * the report. */
};

/*
 * PcxSwapHeader --
 *	Turns the 16-bit fields of a header between file order (least
 *	significant byte first) and host order.  Does nothing on a
 *	little-endian host; the same call serves both directions.
 */
void PcxSwapHeader(PcxHeader *h);

/*
 * PcxParseOptions --
 *	Reads "-compression" and "-verbose" from the option/value pairs
 *	after the format name; a later pair overrides an earlier one.
 *	Returns TCL_OK with the options (defaults: rle, not verbose), or
 *	TCL_ERROR with a message.
 */
int PcxParseOptions(Tcl_Interp *interp, Tcl_Obj *format, PcxOptions *opts);

/*
 * PcxReportHeader --
 *	Prints the header report (a title line and five indented lines) on
 *	the interpreter's standard output channel, and flushes it.  Prints
 *	nothing when there is no standard output channel.
 */
void PcxReportHeader(const PcxHeader *h, const char *name,
	const char *title);

/*
 * PcxCheckHeader --
 *	Reads the 128-byte header.  Returns 1 when it is a PCX header of a
 *	kind this format knows of (manufacturer 10; 1 or 8 bits per plane in
 *	1, 3 or 4 planes, or 2 or 4 bits in 1 plane; a positive size), with
 *	the size in *widthPtr and *heightPtr and, when headerPtr is not
 *	null, the header in host order there; else 0.  Leaves no message.
 */
int PcxCheckHeader(OrvReader *in, int *widthPtr, int *heightPtr,
	PcxHeader *headerPtr);

/*
 * The run of a run-length coded image.  It carries over from one plane
 * line to the next and from one scanline to the next, and belongs to one
 * read alone.
 */

struct PcxRunState {
    uint8_t value;		/* The byte the run repeats. */
    uint8_t count;		/* Copies of value still to give; 0: none. */
};

/*
 * PcxEncodeRow --
 *	Run-length codes n bytes as one sequence: runs of 2 to 63 equal
 *	bytes as a marker and the value, single bytes below 0xC0 as
 *	themselves, single bytes from 0xC0 on as the marker 0xC1 and the
 *	byte.  Writes at most 2 * n bytes to out; returns how many.
 */
int PcxEncodeRow(const unsigned char *row, int n, unsigned char *out);

/*
 * The photo format "pcx" (orvPhoto.h).  Its procedures (defined in pcx/):
 *
 * Header --
 *	PcxCheckHeader without the header record.
 * Read --
 *	The reader: parses the options, reads the header again (the match
 *	procedure accepted it just before), prints the report when asked,
 *	cuts the region to the image, grows the photo and reads the pixels
 *	into it.  Returns TCL_OK (also when the region lies outside the
 *	image) or TCL_ERROR with a message; rows already handed over stay.
 * Info --
 *	The header facts of orv::pcx::info: version, width, height, bits
 *	(per pixel of a plane), planes, encoding (rle, none), bytesperline
 *	and palette (colour table entries that the kind implies: 2, 4, 16
 *	or 256, 0 for true colour).  Returns TCL_OK, or TCL_ERROR with a
 *	message (UNRECOGNIZED for data that is not PCX).
 * CheckWrite --
 *	Parses the write options and checks that the block's size fits a
 *	PCX header.  Returns TCL_OK, or TCL_ERROR with a message.
 * Write --
 *	Writes the checked block as a true-colour PCX image (header, then
 *	per photo row the red, green and blue plane lines of width bytes
 *	each, coded as the options say), and leaves the header written in
 *	ws->header (host order) for the report.  Returns TCL_OK, or
 *	TCL_ERROR with a message when a write fails.
 * Written --
 *	The report with -verbose, once the file is in place: never for a
 *	failed write.
 */
struct PcxTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "pcx";
    static constexpr const char *errorName = "PCX";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = PCX_MANUFACTURER;
    typedef PcxReadState State;
    typedef PcxWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
    static void Written(WriteState *ws, const char *fileName);
};

#endif /* ORV_PCX_H */
