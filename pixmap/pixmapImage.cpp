/*
 * pixmapImage.cpp --
 *
 *	The pixmap image and its command: the type record, the options
 *	-data and -file, creation and deletion, the command words cget,
 *	configure and refcount, and reconfiguration (loading the XPM text,
 *	checking it, and passing the change on to the instances and to Tk).
 *	A configuration that fails after the options were stored gives -data
 *	and -file back their previous values, and the image keeps showing
 *	its previous picture.
 */

#include <errno.h>
#include <string.h>

#include "pixmap.h"

namespace {

int PixmapCreate(Tcl_Interp *interp, const char *name, int objc,
	Tcl_Obj *const objv[], const Tk_ImageType *typePtr,
	Tk_ImageMaster tkMaster, ClientData *clientDataPtr);
void PixmapDelete(ClientData clientData);

/* The options, handled by Tk's configuration procedures. */
Tk_ConfigSpec pixmapConfigSpecs[] = {
    {TK_CONFIG_STRING, "-data", nullptr, nullptr, nullptr,
	Tk_Offset(PixmapMaster, dataString), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-file", nullptr, nullptr, nullptr,
	Tk_Offset(PixmapMaster, fileString), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr}
};

/*
 * The values of -data and -file before a configuration, copied (with the
 * attempt allocator: -data may be large), so that a failed configuration
 * can put them back.  What is not put back is freed with the object.
 */

class PixmapSavedOptions {
public:
    explicit PixmapSavedOptions(const PixmapMaster *masterPtr)
	: data(Copy(masterPtr->dataString, &failed)),
	  file(Copy(masterPtr->fileString, &failed))
    {}
    /* True when a value could not be copied. */
    bool Failed() const { return failed; }
    PixmapSavedOptions(const PixmapSavedOptions &) = delete;
    PixmapSavedOptions &operator=(const PixmapSavedOptions &) = delete;
    ~PixmapSavedOptions() {
	Free(data);
	Free(file);
    }
    /* Releases the values stored since and puts the saved ones back. */
    void Restore(PixmapMaster *masterPtr) {
	Free(masterPtr->dataString);
	Free(masterPtr->fileString);
	masterPtr->dataString = data;
	masterPtr->fileString = file;
	data = file = nullptr;
    }

private:
    static void Free(char *value) {
	if (value != nullptr) {
	    ckfree(value);
	}
    }
    /* A copy of value (null for none); sets *failedPtr when memory for
     * it cannot be had. */
    static char *Copy(const char *value, bool *failedPtr) {
	if (value == nullptr) {
	    return nullptr;
	}
	size_t length = strlen(value);
	char *copy = length < UINT_MAX
		? (char *) attemptckalloc((unsigned) length + 1) : nullptr;
	if (copy == nullptr) {
	    *failedPtr = true;
	    return nullptr;
	}
	memcpy(copy, value, length + 1);
	return copy;
    }

    bool failed = false;	/* A value could not be copied.  (Set
				 * before data and file are.) */
    char *data;			/* The previous -data, or null. */
    char *file;			/* The previous -file, or null. */
};

/*
 * PixmapReadFile --
 *	Reads the whole file named by -file into buffer, followed by a zero
 *	byte.  Returns TCL_OK with the text in *textPtr (a static empty text
 *	for an empty file), or TCL_ERROR with a message: a safe interpreter,
 *	a file that cannot be opened, closed, sized or read.
 */

int
PixmapReadFile(Tcl_Interp *interp, const char *fileName, OrvBuffer &buffer,
	char **textPtr)
{
    static char emptyText[1];	/* Text of an empty file. */

    if (Tcl_IsSafe(interp)) {
	Tcl_AppendResult(interp, "can't get image from a file in a",
		" safe interpreter", (char *) nullptr);
	PixmapErrorCode(interp, ORV_ERR_SAFE);
	return TCL_ERROR;
    }
    Tcl_Channel chan = OrvBase_OpenChannel(interp, fileName, 0);
    if (chan == nullptr) {
	PixmapErrorCode(interp, ORV_ERR_IO);
	return TCL_ERROR;
    }
    OrvChannel owner(chan);
    Tcl_WideInt size = Tcl_Seek(chan, 0, SEEK_END);
    int failure = size < 0 ? Tcl_GetErrno() : 0;	/* errno of a failed
							 * seek or read. */
    int got = 0;
    if (size >= INT_MAX) {
	/* Too large for a text, or not a file at all (a directory seeks
	 * to the end of the offsets): a read tells which. */
	char byte;
	if (Tcl_Seek(chan, 0, SEEK_SET) < 0 || Tcl_Read(chan, &byte, 1) < 0) {
	    failure = Tcl_GetErrno();
	    size = -1;
	} else {
	    Tcl_AppendResult(interp, "not enough free memory for image buffer",
		    (char *) nullptr);
	    PixmapErrorCode(interp, ORV_ERR_NOMEM);
	    return TCL_ERROR;
	}
    }
    if (size > 0) {
	if (Tcl_Seek(chan, 0, SEEK_SET) < 0) {
	    failure = Tcl_GetErrno();
	    size = -1;
	} else if (!buffer.Allocate((size_t) size + 1, interp)) {
	    PixmapErrorCode(interp, ORV_ERR_NOMEM);
	    return TCL_ERROR;
	} else {
	    got = Tcl_Read(chan, (char *) buffer.Get(), (int) size);
	    failure = got < 0 ? Tcl_GetErrno() : 0;
	}
    }
    if (owner.Close(interp) != TCL_OK) {
	PixmapErrorCode(interp, ORV_ERR_IO);
	return TCL_ERROR;
    }
    if (size < 0 || got < 0) {
	Tcl_SetErrno(failure);
	Tcl_AppendResult(interp, fileName, ": ", Tcl_PosixError(interp),
		(char *) nullptr);
	PixmapErrorCode(interp, ORV_ERR_IO);
	return TCL_ERROR;
    }
    if (size == 0) {
	*textPtr = emptyText;
	return TCL_OK;
    }
    buffer.Get()[got] = '\0';
    *textPtr = (char *) buffer.Get();
    return TCL_OK;
}

/*
 * PixmapLoadStrings --
 *	Splits the image's source into its XPM strings: the file when -file
 *	is set (even with -data set as well), else -data, which is
 *	normalised in place.  Returns the string list and its count, or null
 *	with a message.
 */

char **
PixmapLoadStrings(PixmapMaster *masterPtr, int *countPtr)
{
    Tcl_Interp *interp = masterPtr->interp;
    if (masterPtr->fileString != nullptr) {
	OrvBuffer buffer;
	char *text;
	if (PixmapReadFile(interp, masterPtr->fileString, buffer, &text)
		!= TCL_OK) {
	    return nullptr;
	}
	return PixmapParseText(interp, text, countPtr);
    }
    if (masterPtr->dataString != nullptr) {
	return PixmapParseText(interp, masterPtr->dataString, countPtr);
    }
    Tcl_AppendResult(interp, "must specify one of -data or -file",
	    (char *) nullptr);
    PixmapErrorCode(interp, ORV_ERR_OPTION);
    return nullptr;
}

/*
 * PixmapConfigureMaster --
 *	Stores the option values of argv, loads and checks the XPM strings,
 *	and on success makes them the image's, rebuilds every instance and
 *	tells Tk.  Returns TCL_OK, or TCL_ERROR with a message: Tk's for a
 *	bad option (the values stored before it stay), the loader's or the
 *	parser's (-data and -file then get their previous values back and
 *	the image keeps its picture), or the platform's when an instance
 *	cannot be built (the new picture is the image's all the same).
 */

int
PixmapConfigureMaster(PixmapMaster *masterPtr, int argc, const char **argv,
	int flags)
{
    Tcl_Interp *interp = masterPtr->interp;
    Tk_Window mainWin = Tk_MainWindow(interp);
    if (mainWin == nullptr) {
	return TCL_ERROR;	/* Tk's message is in the result. */
    }
    PixmapSavedOptions saved(masterPtr);
    if (saved.Failed()) {
	Tcl_AppendResult(interp, "not enough free memory for image buffer",
		(char *) nullptr);
	PixmapErrorCode(interp, ORV_ERR_NOMEM);
	return TCL_ERROR;
    }
    if (Tk_ConfigureWidget(interp, mainWin, pixmapConfigSpecs, argc, argv,
	    (char *) masterPtr, flags) != TCL_OK) {
	PixmapErrorCode(interp, ORV_ERR_OPTION);
	return TCL_ERROR;
    }

    int count, width, height, ncolors, cpp;
    char **strings = PixmapLoadStrings(masterPtr, &count);
    if (strings == nullptr) {
	saved.Restore(masterPtr);
	return TCL_ERROR;
    }
    const char *source = masterPtr->fileString != nullptr
	    ? masterPtr->fileString : ORV_INLINE_NAME;
    if (PixmapParseHeader(interp, source, strings, count, &width, &height,
	    &ncolors, &cpp) != TCL_OK) {
	Tcl_Free((char *) strings);
	saved.Restore(masterPtr);
	return TCL_ERROR;
    }

    if (masterPtr->isDataAlloced && masterPtr->data != nullptr) {
	Tcl_Free((char *) masterPtr->data);
    }
    masterPtr->width = width;
    masterPtr->height = height;
    masterPtr->ncolors = ncolors;
    masterPtr->cpp = cpp;
    masterPtr->data = strings;
    masterPtr->isDataAlloced = 1;

    /* Only the first failure is reported; every instance is rebuilt. */
    int status = TCL_OK;
    for (PixmapInstance *inst = masterPtr->instancePtr; inst != nullptr;
	    inst = inst->nextPtr) {
	if (PixmapConfigureInstance(inst,
		status == TCL_OK ? interp : nullptr) != TCL_OK) {
	    status = TCL_ERROR;
	}
    }
    Tk_ImageChanged(masterPtr->tkMaster, 0, 0, width, height, width,
	    height);
    return status;
}

/* Appends the wrong-arguments message "wrong # args: should be "CMD
 * REST"" with its error code; returns TCL_ERROR. */
int
PixmapWrongArgs(Tcl_Interp *interp, const char *cmd, const char *rest)
{
    Tcl_AppendResult(interp, "wrong # args: should be ", "\"", cmd, rest,
	    "\"", (char *) nullptr);
    PixmapErrorCode(interp, ORV_ERR_USAGE);
    return TCL_ERROR;
}

/* Gives a failure of Tk's configuration procedures our error code. */
int
PixmapOptionStatus(Tcl_Interp *interp, int status)
{
    if (status != TCL_OK) {
	PixmapErrorCode(interp, ORV_ERR_OPTION);
    }
    return status;
}

/*
 * PixmapCmd --
 *	The image's command: "cget option", "configure ?option? ?value
 *	option value ...?" (cget from "cg", configure from "co"), and
 *	"refcount" (any prefix), which only fails.  Returns TCL_OK or
 *	TCL_ERROR.
 */

int
PixmapCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[])
{
    PixmapMaster *masterPtr = (PixmapMaster *) clientData;
    if (argc < 2) {
	return PixmapWrongArgs(interp, argv[0], " option ?arg arg ...?");
    }
    const char *word = argv[1];
    size_t length = strlen(word);
    Tk_Window mainWin = Tk_MainWindow(interp);
    if (word[0] == 'c' && length >= 2) {
	if (strncmp(word, "cget", length) == 0) {
	    if (argc != 3) {
		return PixmapWrongArgs(interp, argv[0], " cget option");
	    }
	    return PixmapOptionStatus(interp, Tk_ConfigureValue(interp,
		    mainWin, pixmapConfigSpecs, (char *) masterPtr, argv[2],
		    0));
	}
	if (strncmp(word, "configure", length) == 0) {
	    if (argc <= 3) {
		return PixmapOptionStatus(interp, Tk_ConfigureInfo(interp,
			mainWin, pixmapConfigSpecs, (char *) masterPtr,
			argc == 3 ? argv[2] : nullptr, 0));
	    }
	    return PixmapConfigureMaster(masterPtr, argc - 2, argv + 2,
		    TK_CONFIG_ARGV_ONLY);
	}
    } else if (word[0] == 'r' && strncmp(word, "refcount", length) == 0) {
	return PixmapWrongArgs(interp, argv[0], "");
    }
    Tcl_AppendResult(interp, "bad option ", "\"", word, "\"",
	    ": must be cget, configure or refcount", (char *) nullptr);
    PixmapErrorCode(interp, ORV_ERR_USAGE);
    return TCL_ERROR;
}

/*
 * PixmapCmdDeletedProc --
 *	Called when the image's command is deleted (also by renaming it to
 *	the empty name): deletes the image too, unless its deletion is what
 *	deleted the command.
 */

void
PixmapCmdDeletedProc(ClientData clientData)
{
    PixmapMaster *masterPtr = (PixmapMaster *) clientData;
    masterPtr->imageCmd = nullptr;
    if (masterPtr->tkMaster != nullptr) {
	Tk_DeleteImage(masterPtr->interp, Tk_NameOfImage(masterPtr->tkMaster));
    }
}

/*
 * PixmapCreate --
 *	Tk's create procedure: makes the master and its command and
 *	configures it from the options.  Returns TCL_OK with the master in
 *	*clientDataPtr, or TCL_ERROR (nothing of the image remains).
 */

int
PixmapCreate(Tcl_Interp *interp, const char *name, int objc,
	Tcl_Obj *const objv[], const Tk_ImageType *, Tk_ImageMaster tkMaster,
	ClientData *clientDataPtr)
{
    enum { PIXMAP_LOCAL_ARGS = 10 };
    const char *localArgv[PIXMAP_LOCAL_ARGS];
    const char **argv = objc <= PIXMAP_LOCAL_ARGS ? localArgv
	    : (const char **) ckalloc(sizeof(char *) * (size_t) objc);
    for (int i = 0; i < objc; i++) {
	argv[i] = OrvBase_GetString(objv[i], nullptr);
    }

    PixmapMaster *masterPtr = (PixmapMaster *) ckalloc(sizeof(PixmapMaster));
    masterPtr->tkMaster = tkMaster;
    masterPtr->interp = interp;
    masterPtr->imageCmd = Tcl_CreateCommand(interp, name, PixmapCmd,
	    masterPtr, PixmapCmdDeletedProc);
    masterPtr->fileString = nullptr;
    masterPtr->dataString = nullptr;
    masterPtr->width = masterPtr->height = 0;
    masterPtr->ncolors = masterPtr->cpp = 0;
    masterPtr->data = nullptr;
    masterPtr->isDataAlloced = 0;
    masterPtr->instancePtr = nullptr;

    int status = PixmapConfigureMaster(masterPtr, objc, argv, 0);
    if (argv != localArgv) {
	ckfree((char *) argv);
    }
    if (status != TCL_OK) {
	PixmapDelete(masterPtr);
	return TCL_ERROR;
    }
    *clientDataPtr = masterPtr;
    return TCL_OK;
}

/*
 * PixmapDelete --
 *	Tk's delete procedure, called once every instance is freed: deletes
 *	the image's command (unless it is gone already) and frees the
 *	strings, the option values and the master.
 */

void
PixmapDelete(ClientData clientData)
{
    PixmapMaster *masterPtr = (PixmapMaster *) clientData;
    if (masterPtr->instancePtr != nullptr) {
	Tcl_Panic("tried to delete pixmap image when instances still exist");
    }
    masterPtr->tkMaster = nullptr;
    if (masterPtr->imageCmd != nullptr) {
	/* By its token: the command may have been renamed, even into
	 * another namespace. */
	Tcl_DeleteCommandFromToken(masterPtr->interp, masterPtr->imageCmd);
    }
    if (masterPtr->isDataAlloced && masterPtr->data != nullptr) {
	Tcl_Free((char *) masterPtr->data);
	masterPtr->data = nullptr;
    }
    Tk_FreeOptions(pixmapConfigSpecs, (char *) masterPtr, nullptr, 0);
    ckfree((char *) masterPtr);
}

} // namespace

Tk_ImageType pixmapImageType = {
    "pixmap",			/* name */
    PixmapCreate,		/* createProc */
    PixmapGet,			/* getProc */
    PixmapDisplay,		/* displayProc */
    PixmapFree,			/* freeProc */
    PixmapDelete,		/* deleteProc */
    nullptr,			/* postscriptProc */
    nullptr,			/* nextPtr */
    nullptr			/* reserved */
};
