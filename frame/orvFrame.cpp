/*
 * orvFrame.cpp --
 *
 *	The entry sequence compiled into every plug-in: binding of the Tcl,
 *	Tk and base stub tables, registration with Tk and the package
 *	announcement.
 */

#include "orvFrame.h"

const OrvBaseStubs *orvBaseStubsPtr = nullptr;
int orvImageTypeRegistered = 0;

const char *
OrvFrame_RequireTable(Tcl_Interp *interp, const char *name,
	const char *version, int exact, const void **tablePtr)
{
    void *clientData = nullptr;
    const char *actual = Tcl_PkgRequireEx(interp, name, version, exact,
	    &clientData);
    if (actual == nullptr || clientData == nullptr) {
	return nullptr;
    }
    *tablePtr = clientData;
    return actual;
}

int
OrvFrame_BindTable(Tcl_Interp *interp, const char *name,
	const char *version, size_t size, const void **tablePtr)
{
    const void *table = nullptr;
    if (OrvFrame_RequireTable(interp, name, version, 0, &table) == nullptr) {
	return TCL_ERROR;
    }
    if (*(const unsigned int *) table != size) {
	Tcl_AppendResult(interp, "package ", name, " hands out a table of "
		"another layout", (char *) nullptr);
	return TCL_ERROR;
    }
    *tablePtr = table;
    return TCL_OK;
}

const char *
OrvBase_InitStubs(Tcl_Interp *interp, const char *version, int exact)
{
    const void *table = nullptr;
    const char *actual = OrvFrame_RequireTable(interp, ORV_BASE_PACKAGE,
	    version, exact, &table);
    if (actual != nullptr) {
	orvBaseStubsPtr = (const OrvBaseStubs *) table;
    }
    return actual;
}

int
OrvFrame_Init(Tcl_Interp *interp, const OrvPlugin *plugin)
{
    if (Tcl_InitStubs(interp, "8.3", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tk_InitStubs(interp, "8.3", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (OrvBase_InitStubs(interp, ORV_BASE_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    if (plugin->bindLibrary != nullptr
	    && plugin->bindLibrary(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    if (plugin->formats != nullptr) {
	for (Tk_PhotoImageFormat *const *f = plugin->formats; *f; f++) {
	    Tk_CreatePhotoImageFormat(*f);
	}
    }
    if (plugin->imageType != nullptr && !orvImageTypeRegistered) {
	Tk_CreateImageType(plugin->imageType);
	orvImageTypeRegistered = 1;
    }
    return Tcl_PkgProvideEx(interp, plugin->packageName,
	    ORV_PACKAGE_VERSION, nullptr) == TCL_OK ? TCL_OK : TCL_ERROR;
}
