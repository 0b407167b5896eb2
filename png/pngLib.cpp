/*
 * pngLib.cpp --
 *
 *	Between the PNG plug-in and libpng: the binding of the table of the
 *	package orvpng, and the error callbacks.
 */

#include "orvFrame.h"
#include "pngPlugin.h"

const OrvPngStubs *orvPngStubsPtr = nullptr;

int
PngBindLibrary(Tcl_Interp *interp)
{
    return OrvFrame_BindStubs(interp, ORV_PNG_PACKAGE, ORV_PNG_VERSION,
	    &orvPngStubsPtr);
}

void
PngErrorProc(png_structp png, png_const_charp message)
{
    PngErrorContext *ctx = (PngErrorContext *) png_get_error_ptr(png);
    Tcl_AppendResult(ctx->interp, message, (char *) nullptr);
    OrvSetErrorKind(ctx->interp,
	    ctx->kind != nullptr ? ctx->kind : ORV_ERR_LIBPNG);
    longjmp(ctx->jmpbuf, 1);
}

void
PngWarningProc(png_structp, png_const_charp)
{
}
