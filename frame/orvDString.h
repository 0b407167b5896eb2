/*
 * orvDString.h --
 *
 *	Growing a dynamic string without Tcl's panicking allocator, for the
 *	writers' output (the base library's base64 writer and the frame's
 *	text writer).  Depends on Tcl alone.
 */

#ifndef ORV_DSTRING_H
#define ORV_DSTRING_H

#include <limits.h>
#include <stddef.h>
#include <string.h>

#include <tcl.h>

/*
 * OrvDStringReserve --
 *	Makes room for extra more bytes (and the terminating NUL) after the
 *	current length of a dynamic string, with the attempt allocator; the
 *	space at least doubles, so that appending stays linear.  Returns
 *	false, leaving the string as it was, when the memory cannot be had
 *	or the string would pass INT_MAX bytes.
 */

inline bool
OrvDStringReserve(Tcl_DString *ds, size_t extra)
{
    size_t need = (size_t) ds->length + 1;
    if (extra > (size_t) INT_MAX - need) {
	return false;
    }
    need += extra;
    if (need <= (size_t) ds->spaceAvl) {
	return true;
    }
    size_t space = 2 * (size_t) ds->spaceAvl + 64;
    if (space < need) {
	space = need;
    }
    if (space > (size_t) INT_MAX) {
	space = (size_t) INT_MAX;
    }
    char *mem;
    if (ds->string == ds->staticSpace) {
	mem = (char *) attemptckalloc((unsigned) space);
	if (mem != nullptr) {
	    memcpy(mem, ds->string, (size_t) ds->length + 1);
	}
    } else {
	mem = (char *) attemptckrealloc(ds->string, (unsigned) space);
    }
    if (mem == nullptr) {
	return false;
    }
    ds->string = mem;
    ds->spaceAvl = (int) space;
    return true;
}

#endif /* ORV_DSTRING_H */
