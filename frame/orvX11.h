/*
 * orvX11.h --
 *
 *	What the plug-ins that talk to the X server themselves share: a trap
 *	for the X errors of a run of requests, so that a request the server
 *	refuses (a pixmap too large for its memory, a window that cannot be
 *	read) becomes a failure of the call instead of reaching Tk's default
 *	handler, which would end the application.
 */

#ifndef ORV_X11_H
#define ORV_X11_H

#include <X11/Xlib.h>

#include "orvBase.h"

/*
 * Traps every X error on a display for the lifetime of the object.  The
 * destructor waits for the server's answer to everything sent (so that
 * no error of ours reaches Tk's default handler later) before it takes
 * the handler away.
 */

class OrvXErrorTrap {
public:
    explicit OrvXErrorTrap(Display *d) : display(d) {
	handler = Tk_CreateErrorHandler(display, -1, -1, -1, Note, &failed);
    }
    OrvXErrorTrap(const OrvXErrorTrap &) = delete;
    OrvXErrorTrap &operator=(const OrvXErrorTrap &) = delete;
    ~OrvXErrorTrap() {
	XSync(display, False);
	Tk_DeleteErrorHandler(handler);
    }
    /* Waits for every answer; true when any request since the trap was
     * set up (or last reset) failed. */
    bool Failed() {
	XSync(display, False);
	return failed;
    }
    /* Forgets the errors that arrived so far. */
    void Reset() {
	XSync(display, False);
	failed = false;
    }

private:
    static int Note(ClientData clientData, XErrorEvent *) {
	*(bool *) clientData = true;
	return 0;
    }

    Display *display;		/* The display whose errors are trapped. */
    bool failed = false;	/* An error arrived. */
    Tk_ErrorHandler handler;	/* Tk's record of the trap. */
};

#endif /* ORV_X11_H */
