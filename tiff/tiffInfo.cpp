/*
 * tiffInfo.cpp --
 *
 *	The header facts of TIFF data for orv::tiff::info: the number of
 *	pages and the facts of each from its directory, read through libtiff
 *	without decoding any image data.
 */

#include "tiff.h"

namespace {

/* Most pages whose facts are listed; the count goes on. */
enum { TIFF_INFO_PAGES = 4096 };

/* The facts of the current page as a dictionary. */
Tcl_Obj *
TiffPageFacts(const TiffPage *p)
{
    char buf[16];
    Tcl_Obj *d = Tcl_NewDictObj();
    OrvInfoInt(d, "width", p->width);
    OrvInfoInt(d, "height", p->height);
    OrvInfoInt(d, "samples", p->samples);
    OrvInfoInt(d, "bits", p->bits);
    OrvInfoText(d, "photometric", TiffPhotometricName(p->photometric, buf));
    OrvInfoText(d, "compression", TiffCompressionName(p->compression, buf));
    OrvInfoText(d, "planar",
	    p->planar == PLANARCONFIG_SEPARATE ? "separate" : "contig");
    OrvInfoInt(d, "tiled", p->tiled ? 1 : 0);
    OrvInfoInt(d, "orientation", p->orientation);
    OrvInfoText(d, "alpha", p->alpha == EXTRASAMPLE_ASSOCALPHA ? "associated"
	    : p->alpha == EXTRASAMPLE_UNASSALPHA ? "unassociated" : "none");
    return d;
}

} // namespace

int
TiffTraits::Info(Tcl_Interp *interp, State *st, const char *name,
	Tcl_Obj *dict)
{
    TiffFile file;
    TiffPage page;
    if (file.OpenRead(interp, &st->in, name) != TCL_OK
	    || TiffGetPage(interp, &file, &page) != TCL_OK) {
	return TCL_ERROR;
    }
    OrvInfoInt(dict, "width", page.width);
    OrvInfoInt(dict, "height", page.height);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    /* Each directory in turn; one that libtiff cannot read ends the
     * walk. */
    Tcl_WideInt pages = 0;
    do {
	if (pages > 0 && TiffGetPage(nullptr, &file, &page) != TCL_OK) {
	    break;
	}
	if (pages < TIFF_INFO_PAGES) {
	    Tcl_ListObjAppendElement(nullptr, list, TiffPageFacts(&page));
	}
	pages++;
    } while (TIFFReadDirectory(file.Handle()));
    OrvInfoInt(dict, "pages", pages);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("page", -1), list);
    return TCL_OK;
}
