/*
 * orvError.h --
 *
 *	Failures of the read and write procedures: every one leaves a
 *	message in the interpreter result and an error code, the list
 *
 *	    ORV <FORMAT> <KIND> ?detail ...?
 *
 *	where FORMAT is the format's word in capitals (GIF, PNG, ...; WRITE
 *	for failures of the shared file-writing path itself) and KIND one of
 *	the kind words below, the same in every format.  doc/errors.md lists
 *	them with what each means.
 *
 *	A format fails with OrvFail(interp, ORV_ERR_..., message pieces...),
 *	or appends its message itself and calls OrvSetErrorKind.  The format
 *	word comes from the procedure that Tk called: the skeleton of
 *	orvPhoto.h opens an OrvErrorScope with the traits' errorName for the
 *	length of every read and write procedure.  The skeleton also makes
 *	sure, once a procedure fails, that the result has a message and an
 *	ORV code (OrvCompleteError), so that failures reported by Tcl, Tk or
 *	a library without a code of ours get one.
 */

#ifndef ORV_ERROR_H
#define ORV_ERROR_H

#include <tcl.h>

/* The kind words. */
#define ORV_ERR_OPTION	    "OPTION"	  /* bad format option or value */
#define ORV_ERR_HEADER	    "HEADER"	  /* header missing or unreadable */
#define ORV_ERR_UNRECOGNIZED "UNRECOGNIZED" /* not this format's data at
					   * all (info commands) */
#define ORV_ERR_TRUNCATED   "TRUNCATED"	  /* data ends early */
#define ORV_ERR_MALFORMED   "MALFORMED"	  /* data breaks the format's rules */
#define ORV_ERR_UNSUPPORTED "UNSUPPORTED" /* a variant this format lacks */
#define ORV_ERR_NOIMAGE	    "NOIMAGE"	  /* no image with that index */
#define ORV_ERR_TOOBIG	    "TOOBIG"	  /* size the format cannot hold */
#define ORV_ERR_COLORS	    "COLORS"	  /* more colours than it holds */
#define ORV_ERR_NOMEM	    "NOMEM"	  /* memory could not be had */
#define ORV_ERR_IO	    "IO"	  /* a read, write, open or close
					   * of a file failed */
#define ORV_ERR_TK	    "TK"	  /* Tk refused (no main window) */
#define ORV_ERR_LIBPNG	    "LIBPNG"	  /* libpng reported an error */
#define ORV_ERR_LIBJPEG	    "LIBJPEG"	  /* libjpeg reported an error */
/* Words of the window format and the pixmap image type alone (SAFE also
 * of the PostScript and PDF formats). */
#define ORV_ERR_NOTFOUND    "NOTFOUND"	  /* no window of that name */
#define ORV_ERR_NOTMAPPED   "NOTMAPPED"	  /* the window is not on screen */
#define ORV_ERR_GRAB	    "GRAB"	  /* the screen cannot be copied */
#define ORV_ERR_DISPLAY	    "DISPLAY"	  /* the X server refused */
#define ORV_ERR_USAGE	    "USAGE"	  /* wrong words to an image
					   * command */
#define ORV_ERR_SAFE	    "SAFE"	  /* not allowed in a safe
					   * interpreter */
/* Words of the PostScript and PDF formats alone (and SAFE above). */
#define ORV_ERR_EXEC	    "EXEC"	  /* Ghostscript cannot be started */
#define ORV_ERR_GS	    "GS"	  /* Ghostscript reported an error */
#define ORV_ERR_TIMEOUT	    "TIMEOUT"	  /* rendering passed the time
					   * limit */
#define ORV_ERR_MEMORY	    "MEMORY"	  /* rendering passed the memory
					   * limit */
#define ORV_ERR_FAILED	    "FAILED"	  /* anything else */

/* The format word of failures of the shared file-writing path. */
#define ORV_WRITE_WORD "WRITE"

/*
 * OrvErrorScope --
 *	Names the format whose procedure runs, for the error codes set while
 *	the object lives (on this thread), and the source it reads (a file
 *	name, "InlineData"), for messages that name it; a scope without a
 *	source keeps that of the enclosing one.  Scopes nest.
 */

class OrvErrorScope {
public:
    explicit OrvErrorScope(const char *word, const char *source = nullptr);
    OrvErrorScope(const OrvErrorScope &) = delete;
    OrvErrorScope &operator=(const OrvErrorScope &) = delete;
    ~OrvErrorScope();

private:
    const char *savedWord;	/* The word of the enclosing scope. */
    const char *savedSource;	/* The source of the enclosing scope. */
};

/* The format word of the innermost scope ("ORV" outside any). */
const char *OrvErrorWord();

/* The source of the innermost scope that names one ("image data"
 * outside any). */
const char *OrvErrorSource();

/*
 * OrvSetErrorKind --
 *	Sets the error code {ORV <word> <kind>} (with detail as a fourth
 *	element unless it is null), for the format of the current scope or
 *	for the given word.
 */
void OrvSetErrorKind(Tcl_Interp *interp, const char *kind,
	const char *detail = nullptr);
void OrvSetErrorCodeFor(Tcl_Interp *interp, const char *word,
	const char *kind, const char *detail = nullptr);

/*
 * OrvFail --
 *	Appends the message pieces to the interpreter result, sets the error
 *	code of the kind and returns TCL_ERROR.
 */

template <typename... Pieces>
inline int
OrvFail(Tcl_Interp *interp, const char *kind, Pieces... pieces)
{
    Tcl_AppendResult(interp, pieces..., (char *) nullptr);
    OrvSetErrorKind(interp, kind);
    return TCL_ERROR;
}

/*
 * OrvCompleteError --
 *	Called by the skeleton when a read or write procedure failed: gives
 *	a failure that left no message one that names the source and the
 *	action ("couldn't read GIF data from \"a.gif\""), and a failure
 *	without an ORV error code the code that fits what Tcl or Tk left
 *	(an option's value or list: OPTION, Tk's memory message: NOMEM, a
 *	system error: IO, else FAILED).
 */
void OrvCompleteError(Tcl_Interp *interp, const char *action,
	const char *sourceName);

#endif /* ORV_ERROR_H */
