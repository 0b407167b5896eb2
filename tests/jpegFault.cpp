/*
 * jpegFault.cpp --
 *
 *	Test-only stand-in for the package "orvjpeg": the same table as the
 *	real package, but misbehaving as the global variable ::orvjpegFault
 *	says when it is loaded, so that the plug-in's load-time check of the
 *	library can be seen to refuse it.  Built beside the tests, never
 *	installed or indexed.
 */

#define ORV_JPEG_IMPLEMENTATION
#include "orvJpeg.h"

#include <string.h>

#include <tcl.h>

#include "orvExport.h"

namespace {

const OrvJpegStubs orvJpegStubs = ORV_JPEG_TABLE;

/*
 * The faults, by the value of ::orvjpegFault:
 *   version	the library expects another interface version
 *   size	the library expects another size of the compression record
 *   guard	the library writes past the end of the compression record
 *   precision, optimize, dct, xdensity, ydensity, arithL, arithU, arithK
 *		jpeg_set_defaults leaves another value of that default (the
 *		last arithmetic-coding slot for the arith* faults)
 *   notable	the package is provided without a table
 *   layout	the table says it has another size
 *   (other)	none: the table of the normal build
 */

enum {
    FAULT_NONE, FAULT_VERSION, FAULT_SIZE, FAULT_GUARD, FAULT_PRECISION,
    FAULT_OPTIMIZE, FAULT_DCT, FAULT_XDENSITY, FAULT_YDENSITY,
    FAULT_ARITH_L, FAULT_ARITH_U, FAULT_ARITH_K, FAULT_NOTABLE, FAULT_LAYOUT
};

int fault = FAULT_NONE;		/* The fault chosen at load time. */

void
FaultCreateCompress(j_compress_ptr cinfo, int version, size_t structSize)
{
    switch (fault) {
    case FAULT_VERSION:
	jpeg_CreateCompress(cinfo, version + 1, structSize);
	break;
    case FAULT_SIZE:
	jpeg_CreateCompress(cinfo, version, structSize + 8);
	break;
    case FAULT_GUARD:
	jpeg_CreateCompress(cinfo, version, structSize);
	((unsigned char *) cinfo)[structSize] = 0;
	break;
    default:
	jpeg_CreateCompress(cinfo, version, structSize);
	break;
    }
}

void
FaultSetDefaults(j_compress_ptr cinfo)
{
    const int last = NUM_ARITH_TBLS - 1;
    jpeg_set_defaults(cinfo);
    switch (fault) {
    case FAULT_PRECISION:
	cinfo->data_precision = 12;
	break;
    case FAULT_OPTIMIZE:
	cinfo->optimize_coding = TRUE;
	break;
    case FAULT_DCT:
	cinfo->dct_method = JDCT_IFAST;
	break;
    case FAULT_XDENSITY:
	cinfo->X_density = 72;
	break;
    case FAULT_YDENSITY:
	cinfo->Y_density = 72;
	break;
    case FAULT_ARITH_L:
	cinfo->arith_dc_L[last] = 1;
	break;
    case FAULT_ARITH_U:
	cinfo->arith_dc_U[last] = 2;
	break;
    case FAULT_ARITH_K:
	cinfo->arith_ac_K[last] = 4;
	break;
    }
}

OrvJpegStubs faultStubs;

/* Picks the fault named by ::orvjpegFault and returns the table to hand
 * out (null for "notable"). */
const OrvJpegStubs *
FaultTable(Tcl_Interp *interp)
{
    static const char *const names[] = {
	"none", "version", "size", "guard", "precision", "optimize", "dct",
	"xdensity", "ydensity", "arithL", "arithU", "arithK", "notable",
	"layout", nullptr
    };
    const char *value = Tcl_GetVar(interp, "orvjpegFault", TCL_GLOBAL_ONLY);
    fault = FAULT_NONE;
    for (int i = 0; value != nullptr && names[i] != nullptr; i++) {
	if (strcmp(value, names[i]) == 0) {
	    fault = i;
	}
    }
    if (fault == FAULT_NOTABLE) {
	return nullptr;
    }
    if (fault == FAULT_LAYOUT) {
	faultStubs = orvJpegStubs;
	faultStubs.size += 8;
	return &faultStubs;
    }
    faultStubs = orvJpegStubs;
    faultStubs.CreateCompress = FaultCreateCompress;
    faultStubs.set_defaults = FaultSetDefaults;
    return &faultStubs;
}

} // namespace

extern "C" ORV_EXPORT int
Orvjpeg_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    return Tcl_PkgProvideEx(interp, ORV_JPEG_PACKAGE, ORV_JPEG_VERSION,
	    (void *) FaultTable(interp)) == TCL_OK ? TCL_OK : TCL_ERROR;
}

extern "C" ORV_EXPORT int
Orvjpeg_SafeInit(Tcl_Interp *interp)
{
    return Orvjpeg_Init(interp);
}
