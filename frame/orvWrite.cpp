/*
 * orvWrite.cpp --
 *
 *	The writers' output path, compiled into every plug-in: checked
 *	writes (OrvWriter) and file targets that are replaced only by a
 *	complete new file (OrvFileTarget).  See orvWrite.h.
 */

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvError.h"
#include "orvWrite.h"

/* --- OrvWriter ------------------------------------------------------- */

void
OrvWriter::Text(const char *s)
{
    Bytes(s, strlen(s));
}

void
OrvWriter::Put(const void *src, size_t count)
{
    if (text != nullptr) {
	if (!OrvDStringReserve(text, count)) {
	    failed = true;
	    errorNumber = 0;
	    return;
	}
	memcpy(text->string + text->length, src, count);
	text->length += (int) count;
	text->string[text->length] = '\0';
	written += count;
	return;
    }
    const char *p = (const char *) src;
    while (count > 0) {
	int n = count > (size_t) (1 << 30) ? 1 << 30 : (int) count;
	Tcl_SetErrno(0);
	int got = OrvBase_WriteBytes(stream, p, n);
	if (got > 0) {
	    written += (size_t) got;
	}
	if (got != n) {
	    failed = true;
	    errorNumber = 0;
	    if (stream->state == ORV_STREAM_CHANNEL) {
		errorNumber = Tcl_GetErrno() != 0 ? Tcl_GetErrno() : EIO;
	    }
	    return;
	}
	p += n;
	count -= (size_t) n;
    }
}

/*
 * OrvWriteIoError --
 *	Leaves "error writing \"NAME\": " and the system's message for the
 *	error number, with the code ORV WRITE IO <errno name>.  Returns
 *	TCL_ERROR.
 */

static int
OrvWriteIoError(Tcl_Interp *interp, const char *name, int errorNumber)
{
    Tcl_SetErrno(errorNumber);
    Tcl_AppendResult(interp, "error writing \"", name, "\": ",
	    Tcl_ErrnoMsg(errorNumber), (char *) nullptr);
    OrvSetErrorCodeFor(interp, ORV_WRITE_WORD, ORV_ERR_IO, Tcl_ErrnoId());
    return TCL_ERROR;
}

int
OrvWriter::Report(Tcl_Interp *interp, const char *name) const
{
    if (stream != nullptr && stream->state == ORV_STREAM_CHANNEL) {
	return OrvWriteIoError(interp, name, errorNumber);
    }
    return OrvFail(interp, ORV_ERR_NOMEM,
	    "not enough free memory for image data");
}

/* --- OrvFileTarget --------------------------------------------------- */

/*
 * OrvOpenIoError --
 *	Leaves what, " \"NAME\": ", why and the system's message for errno,
 *	with the code ORV WRITE IO <errno name>.  Returns TCL_ERROR.
 */

static int
OrvOpenIoError(Tcl_Interp *interp, const char *what, const char *name,
	const char *why = "")
{
    int errorNumber = errno;
    Tcl_SetErrno(errorNumber);
    Tcl_AppendResult(interp, what, " \"", name, "\": ", why,
	    Tcl_ErrnoMsg(errorNumber), (char *) nullptr);
    OrvSetErrorCodeFor(interp, ORV_WRITE_WORD, ORV_ERR_IO, Tcl_ErrnoId());
    return TCL_ERROR;
}

/*
 * OrvDirectChannel --
 *	Opens the file itself for writing, as Tcl opens files (0644 when it
 *	is created).  Returns the channel, or null with Tcl's message and
 *	the code ORV WRITE IO.
 */

static Tcl_Channel
OrvDirectChannel(Tcl_Interp *interp, const char *fileName, bool binary)
{
    Tcl_Channel c = binary ? OrvBase_OpenChannel(interp, fileName, 0644)
	    : Tcl_OpenFileChannel(interp, fileName, "w", 0644);
    if (c == nullptr) {
	OrvSetErrorCodeFor(interp, ORV_WRITE_WORD, ORV_ERR_IO,
		Tcl_GetErrno() != 0 ? Tcl_ErrnoId() : nullptr);
    }
    return c;
}

int
OrvFileTarget::Open(Tcl_Interp *interp, const char *fileName, bool binary,
	const char *bufferSize)
{
    Abort();
    Tcl_Obj *path = Tcl_NewStringObj(fileName, -1);
    Tcl_IncrRefCount(path);
    const char *native = (const char *) Tcl_FSGetNativePath(path);
    Tcl_DStringSetLength(finalName.Get(), 0);
    if (native != nullptr) {
	Tcl_DStringAppend(finalName.Get(), native, -1);
    }
    Tcl_DecrRefCount(path);

    /*
     * Where the new contents go: a file of the native file system that
     * exists as a regular file (through any symbolic links) or does not
     * exist yet gets a temporary file beside it; anything else is
     * written directly.
     */
    bool direct = native == nullptr;
    struct stat st;
    bool exists = false;
    if (!direct) {
	char *real = realpath(Tcl_DStringValue(finalName.Get()), nullptr);
	if (real != nullptr) {
	    Tcl_DStringSetLength(finalName.Get(), 0);
	    Tcl_DStringAppend(finalName.Get(), real, -1);
	    free(real);
	    exists = stat(Tcl_DStringValue(finalName.Get()), &st) == 0;
	    direct = !exists || !S_ISREG(st.st_mode);
	} else if (lstat(Tcl_DStringValue(finalName.Get()), &st) == 0) {
	    /* A link to nothing (or a path realpath cannot follow): there
	     * is no file to keep. */
	    direct = true;
	}
    }
    if (!direct && exists
	    && access(Tcl_DStringValue(finalName.Get()), W_OK) != 0) {
	return OrvOpenIoError(interp, "couldn't open", fileName);
    }

    Tcl_Channel c;
    if (direct) {
	c = OrvDirectChannel(interp, fileName, binary);
	if (c == nullptr) {
	    return TCL_ERROR;
	}
    } else {
	/* ".NAME.orv-XXXXXX" in the target's directory. */
	const char *target = Tcl_DStringValue(finalName.Get());
	const char *slash = strrchr(target, '/');
	const char *base = slash != nullptr ? slash + 1 : target;
	int baseLength = (int) strlen(base);
	if (baseLength > 200) {
	    baseLength = 200;
	}
	Tcl_DString *temp = tempName.Get();
	Tcl_DStringSetLength(temp, 0);
	if (slash != nullptr) {
	    Tcl_DStringAppend(temp, target, (int) (base - target));
	}
	Tcl_DStringAppend(temp, ".", 1);
	Tcl_DStringAppend(temp, base, baseLength);
	Tcl_DStringAppend(temp, ".orv-XXXXXX", -1);
	int fd = mkostemp(Tcl_DStringValue(temp), O_CLOEXEC);
	if (fd < 0) {
	    Tcl_DStringSetLength(temp, 0);
	    if (exists) {
		return OrvOpenIoError(interp, "couldn't write", fileName,
			"can't create a new file in its directory: ");
	    }
	    return OrvOpenIoError(interp, "couldn't open", fileName);
	}
	mode_t mode;
	if (exists) {
	    /* Owner and group where allowed (the mode is set after, since
	     * a change of owner clears the set-id bits). */
	    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
		/* Kept as this user's file. */
	    }
	    mode = st.st_mode & 07777;
	} else {
	    mode_t mask = umask(0);
	    umask(mask);
	    mode = 0644 & ~mask;
	}
	if (fchmod(fd, mode) != 0) {
	    /* A file system without modes: the file is written as is. */
	}
	c = Tcl_MakeFileChannel((ClientData) (intptr_t) fd, TCL_WRITABLE);
	if (c == nullptr) {
	    close(fd);
	    unlink(Tcl_DStringValue(temp));
	    Tcl_DStringSetLength(temp, 0);
	    errno = EMFILE;
	    return OrvOpenIoError(interp, "couldn't open", fileName);
	}
	if (binary && Tcl_SetChannelOption(interp, c, "-translation",
		"binary") != TCL_OK) {
	    chan.Reset(c);
	    Abort();
	    OrvSetErrorCodeFor(interp, ORV_WRITE_WORD, ORV_ERR_IO);
	    return TCL_ERROR;
	}
    }
    chan.Reset(c);
    if (bufferSize != nullptr && Tcl_SetChannelOption(interp, c,
	    "-buffersize", bufferSize) != TCL_OK) {
	Abort();
	OrvSetErrorCodeFor(interp, ORV_WRITE_WORD, ORV_ERR_IO);
	return TCL_ERROR;
    }
    return TCL_OK;
}

int
OrvFileTarget::Commit(Tcl_Interp *interp, const char *fileName)
{
    Tcl_SetErrno(0);
    if (chan.Close(nullptr) != TCL_OK) {
	int errorNumber = Tcl_GetErrno() != 0 ? Tcl_GetErrno() : EIO;
	Abort();
	return OrvWriteIoError(interp, fileName, errorNumber);
    }
    if (Tcl_DStringLength(tempName.Get()) == 0) {
	return TCL_OK;
    }
    if (rename(Tcl_DStringValue(tempName.Get()),
	    Tcl_DStringValue(finalName.Get())) != 0) {
	int errorNumber = errno;
	Abort();
	return OrvWriteIoError(interp, fileName, errorNumber);
    }
    Tcl_DStringSetLength(tempName.Get(), 0);
    return TCL_OK;
}

void
OrvFileTarget::Abort()
{
    chan.Reset(nullptr);
    if (Tcl_DStringLength(tempName.Get()) > 0) {
	unlink(Tcl_DStringValue(tempName.Get()));
	Tcl_DStringSetLength(tempName.Get(), 0);
    }
}
