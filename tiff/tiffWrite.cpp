/*
 * tiffWrite.cpp --
 *
 *	The write side of the photo format "tiff": one page of 8-bit RGB, or
 *	RGBA with unassociated alpha when some pixel is not opaque, in
 *	strips of libtiff's default size, compressed as "-compression" says
 *	(LZW by default; LZW and Deflate with the horizontal predictor).
 *	libtiff writes into memory, since it seeks back to link the
 *	directory; the file is then copied to the output.
 */

#include "orvOption.h"
#include "tiff.h"

namespace {

/* The words of "-compression" and their schemes. */
const char *const tiffCompressionWords[] = {
    "none", "lzw", "deflate", "packbits", "jpeg", nullptr
};
const int tiffCompressionSchemes[] = {
    COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
    COMPRESSION_PACKBITS, COMPRESSION_JPEG
};

/* The write options, in the order of their table. */
const OrvOption tiffWriteOptions[] = {
    OrvEnum("-compression", tiffCompressionWords),
    OrvInteger("-quality", 1, 100),
    {}
};
enum { TIFF_WRITE_COMPRESSION, TIFF_WRITE_QUALITY };

/* Whether a pixel of the block has an alpha other than 255. */
bool
TiffBlockHasAlpha(const Tk_PhotoImageBlock *block, int alphaOffset)
{
    for (int y = 0; y < block->height; y++) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch
		+ alphaOffset;
	for (int x = 0; x < block->width; x++, p += block->pixelSize) {
	    if (*p != 255) {
		return true;
	    }
	}
    }
    return false;
}

} // namespace

int
TiffTraits::CheckWrite(Tcl_Interp *interp, const char *, Tcl_Obj *format,
	Tk_PhotoImageBlock *block, WriteState *ws)
{
    OrvOptionValue v[2];
    if (OrvParseOptions(interp, format, tiffWriteOptions, v) != TCL_OK) {
	return TCL_ERROR;
    }
    ws->compression = v[TIFF_WRITE_COMPRESSION].given
	    ? tiffCompressionSchemes[v[TIFF_WRITE_COMPRESSION].integer]
	    : COMPRESSION_LZW;
    ws->quality = v[TIFF_WRITE_QUALITY].given
	    ? v[TIFF_WRITE_QUALITY].integer : 75;
    if (!TIFFIsCODECConfigured((uint16_t) ws->compression)) {
	return OrvFail(interp, ORV_ERR_UNSUPPORTED, "this libtiff cannot ",
		"write the compression asked for");
    }
    if (block->width <= 0 || block->height <= 0) {
	return OrvFail(interp, ORV_ERR_TOOBIG,
		"can't write an empty image as TIFF");
    }
    ws->alphaOffset = OrvFindAlpha(block);
    ws->alpha = ws->alphaOffset >= 0
	    && TiffBlockHasAlpha(block, ws->alphaOffset);
    return TCL_OK;
}

int
TiffTraits::Write(Tcl_Interp *interp, OrvWriter *out, const char *fileName,
	WriteState *ws, Tk_PhotoImageBlock *block)
{
    TiffFile file;
    if (file.OpenWrite(interp, OrvOutputName(fileName)) != TCL_OK) {
	return TCL_ERROR;
    }
    TIFF *tif = file.Handle();
    const int samples = ws->alpha ? 4 : 3;
    const bool jpeg = ws->compression == COMPRESSION_JPEG;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t) block->width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t) block->height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, ws->compression);
    if (ws->alpha) {
	uint16_t extra = EXTRASAMPLE_UNASSALPHA;
	TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (jpeg && !ws->alpha) {
	/* As JPEG files are: YCbCr, the library converting our RGB. */
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
	TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    if (jpeg) {
	TIFFSetField(tif, TIFFTAG_JPEGQUALITY, ws->quality);
    }
    if (ws->compression == COMPRESSION_LZW
	    || ws->compression == COMPRESSION_ADOBE_DEFLATE) {
	TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));

    OrvBuffer row;
    if (!row.Allocate((size_t) block->width * samples, interp)) {
	return TCL_ERROR;
    }
    const int *off = block->offset;
    for (int y = 0; y < block->height; y++) {
	const unsigned char *p = block->pixelPtr + (size_t) y * block->pitch;
	unsigned char *q = row.Get();
	for (int x = 0; x < block->width; x++, p += block->pixelSize,
		q += samples) {
	    q[0] = p[off[0]];
	    q[1] = p[off[1]];
	    q[2] = p[off[2]];
	    if (ws->alpha) {
		q[3] = p[ws->alphaOffset];
	    }
	}
	if (TIFFWriteScanline(tif, row.Get(), (uint32_t) y, 0) < 0) {
	    return file.Fail(interp, ORV_ERR_LIBTIFF,
		    "couldn't write TIFF data");
	}
    }
    if (!TIFFWriteDirectory(tif)) {
	return file.Fail(interp, ORV_ERR_LIBTIFF, "couldn't write TIFF data");
    }
    file.Close();
    out->Bytes(file.Output().Data(), file.Output().Size());
    return TCL_OK;
}
