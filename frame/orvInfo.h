/*
 * orvInfo.h --
 *
 *	What the info commands (orv::<format>::info) share besides their
 *	template in orvPhoto.h: the facts put into the dictionary, texts
 *	kept within bounds, the file opened, and the command's words.
 */

#ifndef ORV_INFO_H
#define ORV_INFO_H

#include <tcl.h>
#include <tk.h>

/*
 * OrvInfoInt, OrvInfoText --
 *	Put one header fact into the dictionary of an info command: a
 *	number or a word.
 */

inline void
OrvInfoInt(Tcl_Obj *dict, const char *key, Tcl_WideInt value)
{
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1),
	    Tcl_NewWideIntObj(value));
}

inline void
OrvInfoText(Tcl_Obj *dict, const char *key, const char *value)
{
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1),
	    Tcl_NewStringObj(value, -1));
}

/* Most bytes of one text (a comment, a text chunk) that an info command
 * keeps; inflating compressed text stops there too. */
enum { ORV_INFO_TEXT_MAX = 1 << 20 };

/*
 * OrvNewTextObj --
 *	A new Tcl string of length bytes in the named encoding: "utf-8"
 *	(where bytes that do not form UTF-8 are taken as Latin-1, as Tcl's
 *	decoder does) or "iso8859-1".
 */

inline Tcl_Obj *
OrvNewTextObj(const char *encoding, const char *bytes, int length)
{
    Tcl_Encoding e = Tcl_GetEncoding(nullptr, encoding);
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(e, bytes, length, &ds);
    Tcl_FreeEncoding(e);
    Tcl_Obj *text = Tcl_NewStringObj(Tcl_DStringValue(&ds),
	    Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return text;
}

/*
 * OrvInfoAppendText --
 *	Appends length bytes of text to ds, after a newline when ds is not
 *	empty, keeping ds within ORV_INFO_TEXT_MAX bytes.  Returns the
 *	number of the bytes kept.
 */

inline int
OrvInfoAppendText(Tcl_DString *ds, const char *bytes, int length,
	bool newline)
{
    int have = Tcl_DStringLength(ds);
    if (newline && have > 0 && have < ORV_INFO_TEXT_MAX) {
	Tcl_DStringAppend(ds, "\n", 1);
	have++;
    }
    int keep = length < ORV_INFO_TEXT_MAX - have ? length
	    : ORV_INFO_TEXT_MAX - have;
    if (keep > 0) {
	Tcl_DStringAppend(ds, bytes, keep);
	return keep;
    }
    return 0;
}

/*
 * OrvOpenForInfo --
 *	Opens a file for an info command: read-only, binary.  Returns the
 *	channel, or null with Tcl's message and a POSIX error code (a
 *	directory fails here with EISDIR rather than at its first read).
 */
Tcl_Channel OrvOpenForInfo(Tcl_Interp *interp, Tcl_Obj *path);

/*
 * OrvInfoCommand --
 *	The part of orv::<format>::info -file NAME | -data DATA that knows no
 *	format: checks the words, opens the file (refused in a safe
 *	interpreter, which may not open files), runs fromFile or fromData
 *	with a dictionary holding "format", and completes a failure's
 *	message.  Returns the dictionary as the result, or TCL_ERROR with a
 *	message and an ORV error code as the readers leave them.
 */
int OrvInfoCommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	const Tk_PhotoImageFormat *format, const char *errorName,
	const char *inlineName,
	int (*fromFile)(Tcl_Interp *, Tcl_Channel, const char *, Tcl_Obj *),
	int (*fromData)(Tcl_Interp *, Tcl_Obj *, const char *, Tcl_Obj *));

#endif /* ORV_INFO_H */
