/*
 * orvBaseInt.h --
 *
 *	What the files of the base package share inside it (orvBase.h is
 *	its interface): base64 (orvBase64.cpp), the read-ahead that the
 *	table keeps for compatibility (orvReadAhead.cpp), and the pixel limit
 *	and the strict setting with their commands (orvLimitCmd.cpp).
 *	orvBase.cpp holds the streams, the table and the package's entry
 *	points.
 */

#ifndef ORV_BASE_INT_H
#define ORV_BASE_INT_H

#define ORV_BASE_IMPLEMENTATION
#include "orvBase.h"

namespace orvbase {

/*
 * ReadBase64 --
 *	Decodes up to count bytes of base64 text.  The stream's data and
 *	length walk the text; c holds decoded bytes not yet delivered (low
 *	16 bits) and their number (bits 16 and up).  Padding or a character
 *	outside the alphabet ends the data; a final group cut short yields
 *	the whole bytes it holds.  Returns the number of bytes delivered.
 */
int ReadBase64(OrvBase_Stream *s, unsigned char *dest, int count);

/*
 * WriteBase64 --
 *	Encodes count bytes into a writer stream.  state holds the number of
 *	bytes (0..2) carried in c from an earlier call.  Returns count, or
 *	the bytes taken before the string could not grow.
 */
int WriteBase64(OrvBase_Stream *s, const unsigned char *src, int count);

/*
 * FinishBase64 --
 *	Writes the last, padded group of a writer stream and leaves the
 *	dynamic string exactly the length of the output.
 */
void FinishBase64(OrvBase_Stream *s);

/*
 * ReadChannel --
 *	Reads up to count bytes from a channel, through the read-ahead
 *	buffer while it is on.  Returns the number of bytes delivered, which
 *	is short only at the end of the data or on an error.
 */
int ReadChannel(Tcl_Channel chan, char *dest, int count);

/* Slot 7: switches this thread's read-ahead on or off (off gives the
 * bytes read ahead back to their channel). */
void ReadBuffering(int onOff);

/* Slot 12: the pixel limit of the process, 0 for none. */
Tcl_WideInt PixelLimit();

/*
 * TakeLimitFromEnvironment --
 *	At the first load in the process: sets the limit from ORV_MAX_PIXELS
 *	when it is set and not empty.  Later loads leave the limit as scripts
 *	have set it.  Returns TCL_OK, or TCL_ERROR with a message naming the
 *	variable when its value is no limit.
 */
int TakeLimitFromEnvironment(Tcl_Interp *interp);

/*
 * LimitCmd --
 *	"orv::base::limit pixels ?N?": answers the pixel limit, after setting
 *	it to N when given (0: no limit).  A safe interpreter may read the
 *	limit but not change it, since it holds for the whole process.
 *	clientData is non-null in a safe interpreter.
 */
int LimitCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Slot 13: 1 when strict reading is on (orvBase.h), else 0. */
int Strict();

/*
 * StrictCmd --
 *	"orv::base::strict ?BOOLEAN?": answers the strict setting (0 or 1),
 *	after setting it when a value is given.  A safe interpreter may read
 *	it but not change it, since it holds for the whole process.
 *	clientData is non-null in a safe interpreter.
 */
int StrictCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

} // namespace orvbase

#endif /* ORV_BASE_INT_H */
