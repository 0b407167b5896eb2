/*
 * orvFrame.h --
 *
 *	The entry sequence shared by every plug-in.  A plug-in's entry file
 *	is its registration, ORV_PLUGIN (below): the OrvPlugin record of
 *	what it registers and the two exported entry points Tkorv<fmt>_Init
 *	and Tkorv<fmt>_SafeInit.
 */

#ifndef ORV_FRAME_H
#define ORV_FRAME_H

#include "orvBase.h"
#include "orvExport.h"

/* One photo format of a plug-in. */
typedef struct OrvPhotoEntry {
    Tk_PhotoImageFormat *format;/* The record registered with Tk; null
				 * ends a plug-in's list. */
    Tcl_ObjCmdProc *info;	/* Its header-facts command, created as
				 * orv::<format>::info with the record as
				 * client data; null for none. */
} OrvPhotoEntry;

/*
 * What a plug-in registers and provides.
 */

typedef struct OrvPlugin {
    const char *packageName;	/* Package provided, e.g. "orv::gif". */
    const OrvPhotoEntry *formats;
				/* Photo formats registered in this order,
				 * ended by an entry without a record. */
    Tk_ImageType *imageType;	/* Image type registered once per thread,
				 * or null. */
    int (*prepare)(Tcl_Interp *interp);
				/* The plug-in's own step after orv::base
				 * is bound and before anything is
				 * registered: binds its library package
				 * or sets its package variables; returns
				 * TCL_OK or TCL_ERROR.  Null for none. */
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

/* The same for a table of type Stubs, stored in *stubsPtr. */
template <typename Stubs>
inline int
OrvFrame_BindStubs(Tcl_Interp *interp, const char *name,
	const char *version, const Stubs **stubsPtr)
{
    const void *table = nullptr;
    if (OrvFrame_BindTable(interp, name, version, sizeof(Stubs), &table)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    *stubsPtr = (const Stubs *) table;
    return TCL_OK;
}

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
 * ORV_PLUGIN(fmt, prepare, imageType, formats...) --
 *	The registration of a plug-in: the package orv::<fmt> and its two
 *	entry points Tkorv<fmt>_Init and Tkorv<fmt>_SafeInit, which run the
 *	plug-in's step prepare (or nullptr; see OrvPlugin), register the image
 *	type (a Tk_ImageType *, or nullptr) once per process and the photo
 *	formats in their order, each with its info command when it has one.
 *	The formats are ORV_FORMAT(Traits) for a format on the skeleton of
 *	orvPhoto.h (ORV_FORMAT(Traits, ReadTraits) for one reading as
 *	another does), ORV_FORMAT_RECORD(record) for a record of one's own,
 *	or ORV_NO_FORMAT alone.  For example
 *
 *	    ORV_PLUGIN(gif, nullptr, nullptr, ORV_FORMAT(GifTraits))
 *	    ORV_PLUGIN(ps, PsPrepare, nullptr,
 *		    ORV_FORMAT(PsTraits, PsReadTraits),
 *		    ORV_FORMAT(PdfTraits, PsReadTraits))
 *	    ORV_PLUGIN(pixmap, nullptr, &pixmapImageType, ORV_NO_FORMAT)
 */

#define ORV_FORMAT(...)							\
    {&OrvPhotoRecord<__VA_ARGS__>::record, OrvPhotoRecord<__VA_ARGS__>::info}
#define ORV_FORMAT_RECORD(record) {&(record), nullptr}
#define ORV_NO_FORMAT {nullptr, nullptr}

#define ORV_PLUGIN(fmt, prepare, imageType, ...)			\
    namespace {								\
    const OrvPhotoEntry fmt##Formats[] = {				\
	__VA_ARGS__, {nullptr, nullptr}					\
    };									\
    const OrvPlugin fmt##Plugin = {					\
	"orv::" #fmt, fmt##Formats, imageType, prepare			\
    };									\
    }									\
    ORV_PLUGIN_ENTRY(fmt, fmt##Plugin)

#endif /* ORV_FRAME_H */
