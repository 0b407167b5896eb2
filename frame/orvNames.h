/*
 * orvNames.h --
 *
 *	The names that writers give their output: the source name of a
 *	string, and the identifiers that text formats derive from a file
 *	name.
 */

#ifndef ORV_NAMES_H
#define ORV_NAMES_H

#include <string.h>

#include <tcl.h>

#include "orvUtil.h"

/*
 * OrvBaseName --
 *	The name that text writers derive from a file name for the
 *	identifiers they write: the part after the last slash, backslash and
 *	colon, up to its first full stop.  Returns its start within name and
 *	stores its length (which may be 0).
 */

inline const char *
OrvBaseName(const char *name, int *lengthPtr)
{
    static const char separators[] = {'/', '\\', ':'};
    const char *base = name;
    for (char sep : separators) {
	const char *p = strrchr(base, sep);
	if (p != nullptr) {
	    base = p + 1;
	}
    }
    const char *dot = strchr(base, '.');
    *lengthPtr = dot ? (int) (dot - base) : (int) strlen(base);
    return base;
}

/*
 * OrvIdentifier --
 *	The C identifier that text writers name their arrays and macros
 *	with: the OrvBaseName of name with every character that cannot stand
 *	in an identifier (all but the ASCII letters, digits and "_"; a
 *	character of several UTF-8 bytes counts once) made "_", and "_" put
 *	before a leading digit.  So "my-file.xbm" gives my_file and
 *	"9lives.xpm" _9lives.  An empty base name stays empty.  Fills ident
 *	(emptied first) and returns its text.
 */

inline const char *
OrvIdentifier(const char *name, Tcl_DString *ident)
{
    int length;
    const char *base = OrvBaseName(name, &length);
    Tcl_DStringSetLength(ident, 0);
    if (length > 0 && base[0] >= '0' && base[0] <= '9') {
	Tcl_DStringAppend(ident, "_", 1);
    }
    for (int i = 0; i < length; i++) {
	unsigned char c = (unsigned char) base[i];
	bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
		|| (c >= '0' && c <= '9') || c == '_';
	if (keep) {
	    Tcl_DStringAppend(ident, base + i, 1);
	} else if ((c & 0xC0) != 0x80) {
	    /* A character's first byte; the bytes after it are dropped. */
	    Tcl_DStringAppend(ident, "_", 1);
	}
    }
    return Tcl_DStringValue(ident);
}

/*
 * OrvOutputName --
 *	The name a writer uses for its output: the file name, or
 *	"InlineData" when writing into a string (fileName null).
 */

inline const char *
OrvOutputName(const char *fileName)
{
    return fileName != nullptr ? fileName : ORV_INLINE_NAME;
}

#endif /* ORV_NAMES_H */
