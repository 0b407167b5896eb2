/*
 * orvBinding.h --
 *
 *	The entry points of a library package (orvpng, orvjpeg, orvtiff,
 *	orvwebp), written once: each binds Tcl, lets the package check the
 *	library that was loaded with it, and provides the package with its
 *	table of the library's functions as the announcement's client data.
 *	A package states its entry points with
 *
 *	    ORV_BINDING_PACKAGE(Orvpng, ORV_PNG_PACKAGE, ORV_PNG_VERSION,
 *		    orvPngStubs, PngCheckLoaded)
 *
 *	where the check (or nullptr) returns TCL_OK, or TCL_ERROR with a
 *	message saying which library was found.
 */

#ifndef ORV_BINDING_H
#define ORV_BINDING_H

#include <tcl.h>

#include "orvExport.h"

/*
 * OrvProvideBinding --
 *	Binds Tcl (8.6 and later), runs check when there is one and provides
 *	package at version with table.  Returns TCL_OK, or TCL_ERROR with a
 *	message in the interpreter's result.
 */

inline int
OrvProvideBinding(Tcl_Interp *interp, const char *package,
	const char *version, const void *table, int (*check)(Tcl_Interp *))
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (check != nullptr && check(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    return Tcl_PkgProvideEx(interp, package, version, (void *) table)
	    == TCL_OK ? TCL_OK : TCL_ERROR;
}

/* Prefix_Init and Prefix_SafeInit of a library package (the same: the
 * package only hands out a table). */
#define ORV_BINDING_PACKAGE(Prefix, package, version, table, check)	\
    extern "C" ORV_EXPORT int						\
    Prefix##_Init(Tcl_Interp *interp)					\
    {									\
	return OrvProvideBinding(interp, package, version, &(table),	\
		check);							\
    }									\
    extern "C" ORV_EXPORT int						\
    Prefix##_SafeInit(Tcl_Interp *interp)				\
    {									\
	return Prefix##_Init(interp);					\
    }

#endif /* ORV_BINDING_H */
