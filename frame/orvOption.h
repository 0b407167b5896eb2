/*
 * orvOption.h --
 *
 *	The one parser of format options, for readers and writers alike.  A
 *	format describes its options in a static table of OrvOption records
 *	(the name and the kind of value of each) and hands the format object
 *	to OrvParseOptions, which walks the words after the format name,
 *	looks each up with Tcl_GetIndexFromObjStruct under "format option"
 *	(so that unique abbreviations are accepted and Tcl words the
 *	complaint about an unknown one), takes and converts its value and
 *	stores it in the slot of that option.  A later word overrides an
 *	earlier one.  What the values mean is the format's business.
 *
 *	    const char *const modes[] = {"none", "rle", nullptr};
 *	    const OrvOption options[] = {
 *		OrvEnum("-compression", modes),
 *		OrvBoolean("-verbose"),
 *		{}
 *	    };
 *	    enum { OPT_COMPRESSION, OPT_VERBOSE };
 *	    OrvOptionValue v[2];
 *	    if (OrvParseOptions(interp, format, options, v) != TCL_OK) ...
 *	    if (v[OPT_VERBOSE].given) verbose = v[OPT_VERBOSE].integer;
 *
 *	With a null interpreter the parser leaves no message (for match
 *	procedures).  Messages: every failure has the error kind OPTION.  A word without a
 *	value fails with "No value for option \"WORD\"".  A value that its
 *	kind refuses fails with the one wording of the parser,
 *
 *	    bad -colors value "300": must be an integer from 2 to 256
 *
 *	(what follows "must be" is the kind's: "a boolean", "an integer",
 *	"an integer from A to B", "a number", "a number from A to B", "one of
 *	A, B or C"), unless the option's record asks for another: a format
 *	whose messages are fixed by its users' scripts names them in the
 *	record (see OrvOption::wording).
 */

#ifndef ORV_OPTION_H
#define ORV_OPTION_H

#include <stddef.h>

#include <tcl.h>

/* What an option takes. */
enum OrvOptionKind {
    ORV_OPT_FLAG,		/* No value: the word alone sets it. */
    ORV_OPT_BOOLEAN,		/* A boolean (Tcl_GetBoolean). */
    ORV_OPT_INTEGER,		/* An int, within [min, max] when min < max
				 * (Tcl_GetIntFromObj). */
    ORV_OPT_ENUM,		/* One of the words of `words`, exactly. */
    ORV_OPT_REAL,		/* A double, within [minReal, maxReal] when
				 * minReal < maxReal (Tcl_GetDoubleFromObj). */
    ORV_OPT_TEXT		/* Any value, taken as it is. */
};

/* How a refused value is reported. */
enum OrvOptionWording {
    ORV_WORDING_PARSER = 0,	/* The parser's one wording (above). */
    ORV_WORDING_TCL,		/* Tcl's complaint of the conversion alone
				 * ("expected integer but got ..."). */
    ORV_WORDING_AFTER_TCL,	/* Tcl's complaint, then what, " \"", the
				 * value, "\"", must. */
    ORV_WORDING_OWN		/* what, " \"", the value, "\"", must (no
				 * complaint of Tcl's before it). */
};

/*
 * One option of a format's table.  The name comes first, so that
 * Tcl_GetIndexFromObjStruct can walk a table of these; a record whose
 * name is null ends the table.
 */
typedef struct OrvOption {
    const char *name;		/* The option word, with its hyphen. */
    OrvOptionKind kind;		/* What it takes. */
    int min, max;		/* ORV_OPT_INTEGER: the range, when
				 * min < max. */
    const char *const *words;	/* ORV_OPT_ENUM: the words accepted, ending
				 * with null; the value's index is stored. */
    double minReal, maxReal;	/* ORV_OPT_REAL: the range, when
				 * minReal < maxReal. */
    OrvOptionWording wording;	/* How a refused value is reported. */
    const char *what;		/* ORV_WORDING_AFTER_TCL and _OWN: the text
				 * before the quoted value. */
    const char *must;		/* ORV_WORDING_AFTER_TCL and _OWN: the text
				 * after it. */

    /* The same option with the wording w of a refused value, and its
     * texts for ORV_WORDING_AFTER_TCL and ORV_WORDING_OWN. */
    constexpr OrvOption Worded(OrvOptionWording w,
	    const char *whatText = nullptr,
	    const char *mustText = nullptr) const {
	OrvOption o = *this;
	o.wording = w;
	o.what = whatText;
	o.must = mustText;
	return o;
    }
} OrvOption;

/* The records of a table, one kind each; {} ends the table. */
constexpr OrvOption
OrvFlag(const char *name)
{
    return {name, ORV_OPT_FLAG, 0, 0, nullptr, 0.0, 0.0, ORV_WORDING_PARSER,
	    nullptr, nullptr};
}

constexpr OrvOption
OrvBoolean(const char *name)
{
    return {name, ORV_OPT_BOOLEAN, 0, 0, nullptr, 0.0, 0.0,
	    ORV_WORDING_PARSER, nullptr, nullptr};
}

/* An integer, from min to max when min < max. */
constexpr OrvOption
OrvInteger(const char *name, int min = 0, int max = 0)
{
    return {name, ORV_OPT_INTEGER, min, max, nullptr, 0.0, 0.0,
	    ORV_WORDING_PARSER, nullptr, nullptr};
}

/* One of the words (ending with null); the value is its index. */
constexpr OrvOption
OrvEnum(const char *name, const char *const *words)
{
    return {name, ORV_OPT_ENUM, 0, 0, words, 0.0, 0.0, ORV_WORDING_PARSER,
	    nullptr, nullptr};
}

/* A number, from min to max when min < max. */
constexpr OrvOption
OrvReal(const char *name, double min = 0.0, double max = 0.0)
{
    return {name, ORV_OPT_REAL, 0, 0, nullptr, min, max, ORV_WORDING_PARSER,
	    nullptr, nullptr};
}

constexpr OrvOption
OrvText(const char *name)
{
    return {name, ORV_OPT_TEXT, 0, 0, nullptr, 0.0, 0.0, ORV_WORDING_PARSER,
	    nullptr, nullptr};
}

/* What the parser found for one option of the table. */
typedef struct OrvOptionValue {
    bool given;			/* The option was among the words (the
				 * fields below hold its last value). */
    int integer;		/* FLAG: 1; BOOLEAN: 0 or 1; INTEGER: the
				 * number; ENUM: the index in words. */
    double real;		/* REAL: the number. */
    Tcl_Obj *value;		/* The value as written (null for a flag);
				 * owned by the format object. */
} OrvOptionValue;

/*
 * The words that a table does not hold, for a format that lets them
 * through (the PNG writer's text chunks): with one, such a word and the
 * element after it go to `other` instead of failing, and option words
 * must be written in full (so that a key is never taken for an
 * abbreviation).  `other` returns TCL_OK, or TCL_ERROR with a message.
 */
typedef struct OrvOptionRest {
    int (*other)(void *clientData, Tcl_Interp *interp, Tcl_Obj *word,
	    Tcl_Obj *value);	/* Takes a pair that is not an option;
				 * value is null for a last, unpaired
				 * word. */
    void *clientData;		/* Handed to other. */
} OrvOptionRest;

/*
 * OrvParseOptionList --
 *	Parses the words from objv[first] on against the table of count
 *	options into values[count] (cleared first).  Returns TCL_OK, or
 *	TCL_ERROR with a message and the error kind OPTION.
 */
int OrvParseOptionList(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	int first, const OrvOption *table, int count, OrvOptionValue *values,
	const OrvOptionRest *rest);

/*
 * OrvParseOptions --
 *	Splits the format object (null: no options) and parses the words
 *	after the format name.  The table ends with a record whose name is
 *	null, and values has one slot for each record before it.  Returns
 *	TCL_OK, or TCL_ERROR with a message (Tcl's for a format object that
 *	is no list) and the error kind OPTION.
 */
int OrvParseFormatOptions(Tcl_Interp *interp, Tcl_Obj *format,
	const OrvOption *table, int count, OrvOptionValue *values,
	const OrvOptionRest *rest);

template <size_t N>
inline int
OrvParseOptions(Tcl_Interp *interp, Tcl_Obj *format,
	const OrvOption (&table)[N], OrvOptionValue (&values)[N - 1],
	const OrvOptionRest *rest = nullptr)
{
    return OrvParseFormatOptions(interp, format, table, (int) N - 1, values,
	    rest);
}

#endif /* ORV_OPTION_H */
