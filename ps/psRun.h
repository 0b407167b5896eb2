/*
 * psRun.h --
 *
 *	Running Ghostscript as a child process: its standard input fed with
 *	the document while its standard output is read, so that neither side
 *	can block the other; a time limit after which it is killed; and no
 *	process or scratch file left behind on any way out.
 */

#ifndef ORV_PS_RUN_H
#define ORV_PS_RUN_H

#include <sys/types.h>

#include "orvUtil.h"

/*
 * Where the bytes on Ghostscript's standard input come from.  Next()
 * hands out the next piece (valid until the following call) and returns
 * its length, or 0 once everything has been handed out.
 */

class PsInput {
public:
    virtual int Next(const unsigned char **piecePtr) = 0;

protected:
    ~PsInput() = default;
};

/* How the output of a run ended, when it ended early. */
enum {
    PS_RUN_OK = 0,		/* Still running, or output ended normally. */
    PS_RUN_TIMEOUT = 1,		/* The time limit passed; the child was
				 * killed. */
    PS_RUN_IOERROR = 2		/* Reading its output failed (errno in
				 * ErrorNumber()). */
};

/*
 * One run of a program with pipes on its standard input, output and
 * error.  The destructor ends the run (Finish()) if it is still going.
 */

class PsRun {
public:
    PsRun() = default;
    PsRun(const PsRun &) = delete;
    PsRun &operator=(const PsRun &) = delete;
    ~PsRun() { Finish(false); }

    /* Starts argv[0], found on the search path, with the arguments argv
     * (null-terminated) and a private scratch directory as TMPDIR; the
     * input is taken from input while output is waited for.  timeout is
     * the time limit in seconds from now (0: none).  Returns TCL_OK, or
     * TCL_ERROR with the message Tcl's own command pipelines give ("couldn't
     * execute ...", "couldn't create input pipe ..."). memoryBytes,
     * when above 0, limits the child's address space. */
    int Start(Tcl_Interp *interp, const char *const argv[], PsInput *input,
	    double timeout, double memoryBytes = 0);

    /* The next count bytes of output, contiguous in an internal buffer
     * that stays valid (and writable) until the next call.  Returns null
     * when fewer bytes come before the output ends: see Outcome(). */
    unsigned char *Fetch(int count);

    /* Bytes of output read but not yet fetched. */
    int Available() const { return end - pos; }

    /* The next byte of output, or -1 at its end (see Outcome()). */
    int GetByte() {
	if (pos < end) {
	    return buffer.Get()[pos++];
	}
	unsigned char *p = Fetch(1);
	return p != nullptr ? *p : -1;
    }

    /* Why the output ended: PS_RUN_OK (the child closed it),
     * PS_RUN_TIMEOUT or PS_RUN_IOERROR. */
    int Outcome() const { return status; }
    /* errno of a failed read, or of a failed Start(). */
    int ErrorNumber() const { return errorNumber; }
    /* The signal that ended the child, unless it was our own kill; 0
     * when it exited (or has not been reaped yet). */
    int ExitSignal() const { return exitSignal; }

    /* Ends the run: closes the pipes, kills the child unless it has
     * exited (when patient, after giving it a moment to exit by itself
     * and say why on its standard error), reaps it and removes its
     * scratch directory.  Safe to call more than once. */
    void Finish(bool patient = false);

    /* What the child wrote on its standard error (the first
     * PS_RUN_ERROR_KEEP bytes), collected until Finish(). */
    const char *ErrorText(int *lengthPtr) const {
	*lengthPtr = errLength;
	return errText;
    }

    enum { PS_RUN_ERROR_KEEP = 2000 };

private:
    bool Pump();
    void Feed();
    void DrainErrors();
    void CloseInput();
    void Kill();
    long long MillisecondsLeft() const;

    pid_t pid = -1;		/* The child, until it has been reaped. */
    int inFd = -1;		/* Our end of its standard input, or -1. */
    int outFd = -1;		/* Our end of its standard output, or -1. */
    int errFd = -1;		/* Our end of its standard error, or -1. */
    PsInput *input = nullptr;	/* Source of its input. */
    const unsigned char *piece = nullptr;
				/* Input handed out but not yet written... */
    int pieceLeft = 0;		/* ...and its length. */
    bool inputDone = false;	/* Everything has been handed out. */
    OrvBuffer buffer;		/* Output read but not yet fetched... */
    int capacity = 0;		/* ...its size, */
    int pos = 0, end = 0;	/* ...and the unfetched bytes in it. */
    int status = PS_RUN_OK;	/* See Outcome(). */
    int errorNumber = 0;	/* errno of a failed read or start. */
    bool killed = false;	/* We killed the child. */
    int exitSignal = 0;		/* See ExitSignal(). */
    bool limited = false;	/* A time limit applies... */
    long long deadline = 0;	/* ...ending at this monotonic time (ms). */
    char errText[PS_RUN_ERROR_KEEP + 1] = "";
				/* What it wrote on its standard error... */
    int errLength = 0;		/* ...and how much of it. */
    char scratch[4096] = "";	/* Its scratch directory, or empty. */
};

#endif /* ORV_PS_RUN_H */
