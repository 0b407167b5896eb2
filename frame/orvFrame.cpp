/*
 * orvFrame.cpp --
 *
 *	The entry sequence compiled into every plug-in: binding of the Tcl,
 *	Tk and base stub tables, registration with Tk and the package
 *	announcement.
 */

#include <errno.h>
#include <sys/stat.h>

#include "orvFrame.h"
#include "orvPhoto.h"

// Runs a plug-in's entry sequence and supplies what its info commands share. OrvFrame_Init binds
// the stub tables in order, then registers formats, info commands and the image type, and provides
// the package last. Both the base table and library tables come through OrvFrame_RequireTable,
// which takes them from a package's client data. An info command later goes through
// OrvInfoCommand, which collects the facts in a dictionary from a channel or from inline data.
const OrvBaseStubs *orvBaseStubsPtr = nullptr;

/*
 * Whether this thread has registered the plug-in's image type: Tk keeps
 * image types per thread, so each thread that loads the plug-in
 * registers it once, in the first of its interpreters.
 */
static Tcl_ThreadDataKey imageTypeKey;

int *
OrvImageTypeRegistered()
{
    // Tcl zeroes the block at a thread's first use, so a fresh thread reads 0, meaning not
    // registered yet.
    return (int *) Tcl_GetThreadData(&imageTypeKey, (int) sizeof(int));
}

const char *
OrvFrame_RequireTable(Tcl_Interp *interp, const char *name,
	const char *version, int exact, const void **tablePtr)
{
    void *clientData = nullptr;
    const char *actual = Tcl_PkgRequireEx(interp, name, version, exact,
	    &clientData);
    // A package that loads but carries no client data counts as a failure too, and *tablePtr then
    // keeps its old value.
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
    // The table must begin with an unsigned int holding its own size. A difference means that the
    // package and this plug-in were built with different structs, so calls through it would pick
    // wrong slots.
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
	// Stored only on success, so a failed require leaves an earlier binding in place.
	orvBaseStubsPtr = (const OrvBaseStubs *) table;
    }
    return actual;
}

namespace {

/*
 * OrvFrame_CreateInfoCommand --
 *	Creates the command orv::<format>::info (and its namespace) in the
 *	interpreter, with the format's record as client data.
 */

void
OrvFrame_CreateInfoCommand(Tcl_Interp *interp, Tk_PhotoImageFormat *format,
	Tcl_ObjCmdProc *proc)
{
    Tcl_DString name;
    Tcl_DStringInit(&name);
    Tcl_DStringAppend(&name, "::orv::", -1);
    Tcl_DStringAppend(&name, format->name, -1);
    Tcl_DStringAppend(&name, "::info", -1);
    // The command keeps the bare record pointer and has no delete procedure, so the record must
    // outlive the interpreter's command. A format named "gif" gives ::orv::gif::info.
    Tcl_CreateObjCommand(interp, Tcl_DStringValue(&name), proc, format,
	    nullptr);
    Tcl_DStringFree(&name);
}

} // namespace

Tcl_Channel
OrvOpenForInfo(Tcl_Interp *interp, Tcl_Obj *path)
{
    Tcl_StatBuf *buf = Tcl_AllocStatBuf();
    // On Unix, opening a directory for reading can succeed and fail only at the first read, so
    // directories are refused here. A failed stat falls through, and the open below reports the
    // error.
    bool directory = Tcl_FSStat(path, buf) == 0
	    && S_ISDIR(Tcl_GetModeFromStat(buf));
    ckfree((char *) buf);
    if (directory) {
	Tcl_SetErrno(EISDIR);
	// Tcl_PosixError turns the errno set above into text and also sets a POSIX error code, which
	// OrvCompleteError later maps to IO.
	Tcl_AppendResult(interp, "couldn't read \"", Tcl_GetString(path),
		"\": ", Tcl_PosixError(interp), (char *) nullptr);
	return nullptr;
    }
    Tcl_Channel chan = Tcl_FSOpenFileChannel(interp, path, "r", 0);
    if (chan != nullptr
	    && Tcl_SetChannelOption(interp, chan, "-translation", "binary")
	    != TCL_OK) {
	// Closing without an interpreter keeps the option's error message in the result.
	Tcl_Close(nullptr, chan);
	return nullptr;
    }
    return chan;
}

int
OrvInfoCommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	const Tk_PhotoImageFormat *format, const char *errorName,
	const char *inlineName,
	int (*fromFile)(Tcl_Interp *, Tcl_Channel, const char *, Tcl_Obj *),
	int (*fromData)(Tcl_Interp *, Tcl_Obj *, const char *, Tcl_Obj *))
{
    static const char *const sources[] = {"-data", "-file", nullptr};
    OrvErrorScope scope(errorName);
    int which;
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "-file name | -data data");
	OrvSetErrorKind(interp, ORV_ERR_USAGE);
	return TCL_ERROR;
    }
    // Flags of 0 accept unique abbreviations: "-f" gives which = 1 and "-d" gives 0, the positions
    // in sources.
    if (Tcl_GetIndexFromObj(interp, objv[1], sources, "option", 0, &which)
	    != TCL_OK) {
	OrvSetErrorKind(interp, ORV_ERR_USAGE);
	return TCL_ERROR;
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_IncrRefCount(dict);
    OrvInfoText(dict, "format", format->name);
    const char *name;
    int result;
    if (which == 1) {
	name = Tcl_GetString(objv[2]);
	// Only the file branch is refused in a safe interpreter; -data touches no file and stays
	// available.
	if (Tcl_IsSafe(interp)) {
	    result = OrvFail(interp, ORV_ERR_SAFE, "can't read image file \"",
		    name, "\" in a safe interpreter");
	} else {
	    OrvChannel chan(OrvOpenForInfo(interp, objv[2]));
	    result = chan.Get() == nullptr ? TCL_ERROR
		    : fromFile(interp, chan.Get(), name, dict);
	}
    } else {
	name = inlineName;
	result = fromData(interp, objv[2], name, dict);
    }
    if (result == TCL_OK) {
	Tcl_SetObjResult(interp, dict);
    } else {
	// Runs while scope is still alive, so a code added here carries errorName. The partly filled
	// dictionary is dropped.
	OrvCompleteError(interp, "read", name);
    }
    Tcl_DecrRefCount(dict);
    return result;
}

int
OrvFrame_Init(Tcl_Interp *interp, const OrvPlugin *plugin)
{
    // Tcl comes first because the later steps call Tcl through its stub table.
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tk_InitStubs(interp, "8.6", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (OrvBase_InitStubs(interp, ORV_BASE_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    if (plugin->prepare != nullptr && plugin->prepare(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const OrvPhotoEntry *f = plugin->formats; f->format != nullptr;
	    f++) {
	Tk_CreatePhotoImageFormat(f->format);
	if (f->info != nullptr) {
	    OrvFrame_CreateInfoCommand(interp, f->format, f->info);
	}
    }
    // The flag is set per thread, so a second interpreter in the same thread skips this step but
    // still gets its info commands.
    if (plugin->imageType != nullptr && !*OrvImageTypeRegistered()) {
	Tk_CreateImageType(plugin->imageType);
	*OrvImageTypeRegistered() = 1;
    }
    // Comes last, so a failure in any earlier step leaves the package unprovided.
    return Tcl_PkgProvideEx(interp, plugin->packageName,
	    ORV_PACKAGE_VERSION, nullptr) == TCL_OK ? TCL_OK : TCL_ERROR;
}
