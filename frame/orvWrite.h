/*
 * orvWrite.h --
 *
 *	The one path that every writer's output takes.
 *
 *	OrvWriter is what a format's write worker writes to: Bytes(), Byte()
 *	and Text() are checked writes with a sticky failure flag, so a
 *	worker need not look at the result of each one; the skeleton checks
 *	the flag once when the worker returns (a worker may look earlier,
 *	with Failed(), to stop at once or to give a message of its own).
 *	Behind it lies one of:
 *	  - a file channel (binary writers: bytes unchanged; text writers: as
 *	    Tcl opens text files), through OrvBase_WriteBytes;
 *	  - the base library's writer stream, which turns the bytes of binary
 *	    formats into base64 text in a dynamic string grown with the
 *	    attempt allocator;
 *	  - a dynamic string that takes text writers' output as it is, also
 *	    grown with the attempt allocator.
 *	A string that cannot grow is a failure ("not enough free memory"),
 *	never Tcl's panic.
 *
 *	OrvFileTarget is where a file write goes.  A regular file (or a new
 *	one) is written as a new temporary file in the same directory, which
 *	replaces the target with rename() only once the whole image was
 *	written, flushed and closed without error; on any failure the
 *	temporary file is removed and an existing target keeps every byte.
 *	The new file takes the permission bits of the file it replaces (a
 *	new file gets 0644 less the umask).  A symbolic link is followed, so
 *	that the file it names is replaced and the link stays.  Targets that
 *	are not regular files (/dev/stdout, a FIFO, a character device) are
 *	written directly, as are files of a Tcl virtual file system.
 */

#ifndef ORV_WRITE_H
#define ORV_WRITE_H

#include <stddef.h>

#include "orvBase.h"
#include "orvDString.h"
#include "orvUtil.h"

class OrvWriter {
public:
    OrvWriter() = default;
    OrvWriter(const OrvWriter &) = delete;
    OrvWriter &operator=(const OrvWriter &) = delete;

    /* Writes to an OrvBase stream: a channel or a base64 writer. */
    void InitStream(OrvBase_Stream *s) {
	stream = s;
	text = nullptr;
    }
    /* Appends text as it is to ds (an initialised dynamic string). */
    void InitText(Tcl_DString *ds) {
	stream = nullptr;
	text = ds;
    }

    /* Writes count bytes (nothing once a write has failed). */
    void Bytes(const void *src, size_t count) {
	if (!failed && count > 0) {
	    Put(src, count);
	}
    }
    void Byte(int byte) {
	unsigned char b = (unsigned char) byte;
	Bytes(&b, 1);
    }
    /* Writes a NUL-terminated text, or length bytes of one. */
    void Text(const char *s);
    void Text(const char *s, size_t length) { Bytes(s, length); }
    /* A 16-bit number, least significant byte first. */
    void Little16(unsigned value) {
	unsigned char b[2] = {(unsigned char) value,
	    (unsigned char) (value >> 8)};
	Bytes(b, 2);
    }

    /* True once a write failed; then errno of the failure (0 for a
     * string that could not grow). */
    bool Failed() const { return failed; }
    int Errno() const { return errorNumber; }
    /* Bytes written so far. */
    size_t Written() const { return written; }

    /*
     * Leaves the message and error code of a failed write: for a file,
     * "error writing \"NAME\": " and the system's message (ORV WRITE IO
     * and the errno name); for a string, "not enough free memory for
     * image data" (ORV <FORMAT> NOMEM).  Returns TCL_ERROR.
     */
    int Report(Tcl_Interp *interp, const char *name) const;

private:
    void Put(const void *src, size_t count);

    OrvBase_Stream *stream = nullptr;	/* Binary output, or null. */
    Tcl_DString *text = nullptr;	/* Text output, or null. */
    bool failed = false;		/* A write failed. */
    int errorNumber = 0;		/* errno of the failure. */
    size_t written = 0;			/* Bytes taken so far. */
};

class OrvFileTarget {
public:
    OrvFileTarget() = default;
    OrvFileTarget(const OrvFileTarget &) = delete;
    OrvFileTarget &operator=(const OrvFileTarget &) = delete;
    /* Closes and removes a temporary file not committed. */
    ~OrvFileTarget() { Abort(); }

    /*
     * Opens the channel that the file's new contents go to: bytes
     * unchanged when binary, else as Tcl opens text files, with the
     * channel buffer size set to bufferSize (a decimal text) unless that
     * is null.  Returns TCL_OK, or TCL_ERROR with a message and the code
     * ORV WRITE IO.
     */
    int Open(Tcl_Interp *interp, const char *fileName, bool binary,
	    const char *bufferSize = nullptr);
    Tcl_Channel Channel() const { return chan.Get(); }

    /*
     * Flushes and closes the channel and puts the new file in place of
     * the target.  Returns TCL_OK, or TCL_ERROR with "error writing" and
     * the system's message (ORV WRITE IO), the target as it was.
     */
    int Commit(Tcl_Interp *interp, const char *fileName);

    /* Closes the channel and removes the temporary file, if any. */
    void Abort();

private:
    OrvChannel chan;		/* The channel written to. */
    OrvDString tempName;	/* Native name of the temporary file, empty
				 * for a direct write. */
    OrvDString finalName;	/* Native name of the file it replaces. */
};

#endif /* ORV_WRITE_H */
