/*
 * orvFrame.h --
 *
 *	The entry sequence shared by every plug-in.  A plug-in's entry file
 *	describes itself in an OrvPlugin record and expands ORV_PLUGIN_ENTRY
 *	with its format name, which defines the two exported entry points
 *	Tkorv<fmt>_Init and Tkorv<fmt>_SafeInit.
 */

#ifndef ORV_FRAME_H
#define ORV_FRAME_H

#include "orvBase.h"
#include "orvExport.h"

/*
 * What a plug-in registers and provides.
 */

typedef struct OrvPlugin {
    const char *packageName;	/* Package provided, e.g. "orv::gif". */
    Tk_PhotoImageFormat *const *formats;
				/* Photo formats registered in this order,
				 * null-terminated; null for none. */
    Tk_ImageType *imageType;	/* Image type registered once per thread,
				 * or null. */
    int (*bindLibrary)(Tcl_Interp *interp);
				/* Binds the format's library package
				 * (after orv::base), returning TCL_OK or
				 * TCL_ERROR;
				 * null when the plug-in needs none. */
    Tcl_ObjCmdProc *const *infoProcs;
				/* The header-facts command of each of the
				 * formats, in their order, each null for
				 * none; created as orv::<format>::info with
				 * the format's record as client data.  Null
				 * when no format has one. */
} OrvPlugin;

/* The version of every plug-in package (orvVersion.h, made by CMake). */
#define ORV_PACKAGE_VERSION ORV_VERSION

/*
 * The flag of the calling thread, set to 1 once the plug-in's image type
 * has been registered with Tk in that thread, so that loading into a
 * second interpreter of the thread does not register it again (Tk keeps
 * image types per thread: every thread registers it once).
 */
int *OrvImageTypeRegistered();

/*
 * Binds the base package's table: requires "orv::base" at the given
 * version.  Returns the version found, or null (with Tcl's message, or
 * with none when the package has no table).
 */
const char *OrvBase_InitStubs(Tcl_Interp *interp, const char *version,
	int exact);

/*
 * Requires a package that hands out a table as its client data and
 * stores the table in *tablePtr.  Returns the version found, or null
 * (Tcl's message stays in the result; none is added for a missing table).
 */
const char *OrvFrame_RequireTable(Tcl_Interp *interp, const char *name,
	const char *version, int exact, const void **tablePtr);

/*
 * Binds a library package (orvpng, orvjpeg): requires it at the version
 * and checks that its table, whose first field is its size, has the size
 * this plug-in was built with.  Returns TCL_OK with the table in
 * *tablePtr, or TCL_ERROR (Tcl's message, none for a missing table,
 * "package NAME hands out a table of another layout").
 */
int OrvFrame_BindTable(Tcl_Interp *interp, const char *name,
	const char *version, size_t size, const void **tablePtr);

/*
 * Runs the entry sequence for one plug-in: binds Tcl, Tk, orv::base and
 * the plug-in's library, registers with Tk, provides the package.
 * Returns TCL_OK or TCL_ERROR.
 */
int OrvFrame_Init(Tcl_Interp *interp, const OrvPlugin *plugin);

#define ORV_PLUGIN_ENTRY(fmt, pluginRecord)				\
    extern "C" ORV_EXPORT int Tkorv##fmt##_Init(Tcl_Interp *interp)	\
    {									\
	return OrvFrame_Init(interp, &(pluginRecord));			\
    }									\
    extern "C" ORV_EXPORT int Tkorv##fmt##_SafeInit(Tcl_Interp *interp) \
    {									\
	return Tkorv##fmt##_Init(interp);				\
    }

/*
 * ORV_PHOTO_PLUGIN(fmt, Prefix, Traits, bindLibrary) --
 *	The whole plug-in of one photo format on the skeleton of orvPhoto.h
 *	(include it first): the six procedures PrefixFileMatch ... from the
 *	traits, the format record <fmt>Format named "fmt", the plug-in record
 *	providing orv::<fmt> (with the command orv::<fmt>::info when the
 *	traits have Info), and the two entry points.  bindLibrary is the
 *	plug-in's library step, or nullptr.
 */

#define ORV_PHOTO_PLUGIN(fmt, Prefix, Traits, bindLibrary)		\
    namespace {								\
    ORV_PHOTO_PROCS(Prefix, Traits)					\
    }									\
    ORV_PHOTO_FORMAT(fmt##Format, #fmt, Prefix);			\
    namespace {								\
    Tk_PhotoImageFormat *const fmt##Formats[] = {&fmt##Format, nullptr}; \
    Tcl_ObjCmdProc *const fmt##InfoProcs[] = {OrvInfoProcOf<Traits>::proc}; \
    const OrvPlugin fmt##Plugin = {					\
	"orv::" #fmt, fmt##Formats, nullptr, bindLibrary, fmt##InfoProcs \
    };									\
    }									\
    ORV_PLUGIN_ENTRY(fmt, fmt##Plugin)

#endif /* ORV_FRAME_H */
