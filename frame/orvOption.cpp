/*
 * orvOption.cpp --
 *
 *	The parser of format options (orvOption.h).
 */

#include <stdio.h>
#include <string.h>

#include "orvBase.h"
#include "orvError.h"
#include "orvOption.h"

namespace {

/* Gives a failure the error kind OPTION (with an interpreter).  Returns
 * TCL_ERROR. */
int
OrvOptionFailed(Tcl_Interp *interp)
{
    if (interp != nullptr) {
	OrvSetErrorKind(interp, ORV_ERR_OPTION);
    }
    return TCL_ERROR;
}

/*
 * OrvDescribeRange --
 *	Writes "an integer from A to B" and the like into buf (of size
 *	bytes) for the parser's wording.  Returns buf.
 */

const char *
OrvDescribeRange(char *buf, size_t size, const char *noun, bool ranged,
	double low, double high, bool integral)
{
    if (!ranged) {
	snprintf(buf, size, "%s", noun);
    } else if (integral) {
	snprintf(buf, size, "%s from %.0f to %.0f", noun, low, high);
    } else {
	snprintf(buf, size, "%s from %g to %g", noun, low, high);
    }
    return buf;
}

/*
 * OrvRefuseValue --
 *	Reports a value that the option's kind refused, in the wording its
 *	record asks for.  Tcl's complaint is in the result already when the
 *	conversion was given the interpreter (the two wordings that keep
 *	it); the others start from an empty result.  Returns TCL_ERROR.
 */

int
OrvRefuseValue(Tcl_Interp *interp, const OrvOption *opt, Tcl_Obj *value)
{
    if (interp == nullptr) {
	return TCL_ERROR;
    }
    const char *text = Tcl_GetString(value);
    switch (opt->wording) {
    case ORV_WORDING_TCL:
	OrvSetErrorKind(interp, ORV_ERR_OPTION);
	return TCL_ERROR;
    case ORV_WORDING_AFTER_TCL:
    case ORV_WORDING_OWN:
	return OrvFail(interp, ORV_ERR_OPTION, opt->what, " \"", text, "\"",
		opt->must);
    case ORV_WORDING_PARSER:
	break;
    }
    char buf[96];
    const char *must = "";
    Tcl_Obj *words = nullptr;
    switch (opt->kind) {
    case ORV_OPT_BOOLEAN:
	must = "a boolean";
	break;
    case ORV_OPT_INTEGER:
	must = OrvDescribeRange(buf, sizeof(buf), "an integer",
		opt->min < opt->max, opt->min, opt->max, true);
	break;
    case ORV_OPT_REAL:
	must = OrvDescribeRange(buf, sizeof(buf), "a number",
		opt->minReal < opt->maxReal, opt->minReal, opt->maxReal,
		false);
	break;
    case ORV_OPT_ENUM:
	/* "one of a, b or c" */
	words = Tcl_NewStringObj("one of ", -1);
	for (int i = 0; opt->words[i] != nullptr; i++) {
	    if (i > 0) {
		Tcl_AppendToObj(words, opt->words[i + 1] == nullptr ? " or "
			: ", ", -1);
	    }
	    Tcl_AppendToObj(words, opt->words[i], -1);
	}
	Tcl_IncrRefCount(words);
	must = Tcl_GetString(words);
	break;
    case ORV_OPT_FLAG:
    case ORV_OPT_TEXT:
	break;
    }
    OrvFail(interp, ORV_ERR_OPTION, "bad ", opt->name, " value \"", text,
	    "\": must be ", must);
    if (words != nullptr) {
	Tcl_DecrRefCount(words);
    }
    return TCL_ERROR;
}

/*
 * OrvConvertValue --
 *	Converts the value of one option into *v.  Returns TCL_OK, or
 *	TCL_ERROR with the refusal's message.
 */

int
OrvConvertValue(Tcl_Interp *interp, const OrvOption *opt, Tcl_Obj *value,
	OrvOptionValue *v)
{
    /* Tcl words its complaint only where the record keeps it. */
    Tcl_Interp *complain = opt->wording == ORV_WORDING_TCL
	    || opt->wording == ORV_WORDING_AFTER_TCL ? interp : nullptr;
    int number;
    double real;
    switch (opt->kind) {
    case ORV_OPT_FLAG:
	v->integer = 1;
	return TCL_OK;
    case ORV_OPT_BOOLEAN:
	if (Tcl_GetBoolean(complain, Tcl_GetString(value), &number)
		!= TCL_OK) {
	    return OrvRefuseValue(interp, opt, value);
	}
	v->integer = number;
	return TCL_OK;
    case ORV_OPT_INTEGER:
	if (Tcl_GetIntFromObj(complain, value, &number) != TCL_OK
		|| (opt->min < opt->max
		    && (number < opt->min || number > opt->max))) {
	    return OrvRefuseValue(interp, opt, value);
	}
	v->integer = number;
	return TCL_OK;
    case ORV_OPT_REAL:
	if (Tcl_GetDouble(complain, Tcl_GetString(value), &real) != TCL_OK
		|| (opt->minReal < opt->maxReal
		    && !(real >= opt->minReal && real <= opt->maxReal))) {
	    return OrvRefuseValue(interp, opt, value);
	}
	v->real = real;
	return TCL_OK;
    case ORV_OPT_ENUM: {
	const char *text = Tcl_GetString(value);
	for (int i = 0; opt->words[i] != nullptr; i++) {
	    if (strcmp(text, opt->words[i]) == 0) {
		v->integer = i;
		return TCL_OK;
	    }
	}
	return OrvRefuseValue(interp, opt, value);
    }
    case ORV_OPT_TEXT:
	return TCL_OK;
    }
    return TCL_OK;
}

} // namespace

int
OrvParseOptionList(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	int first, const OrvOption *table, int count, OrvOptionValue *values,
	const OrvOptionRest *rest)
{
    for (int k = 0; k < count; k++) {
	values[k] = OrvOptionValue();
    }
    for (int i = first; i < objc; i++) {
	int index;
	if (rest != nullptr) {
	    /* Option words in full; the rest go to the format. */
	    if (Tcl_GetIndexFromObjStruct(nullptr, objv[i], table,
		    sizeof(OrvOption), "format option", TCL_EXACT, &index)
		    != TCL_OK) {
		Tcl_Obj *value = i + 1 < objc ? objv[i + 1] : nullptr;
		if (rest->other(rest->clientData, interp, objv[i], value)
			!= TCL_OK) {
		    return OrvOptionFailed(interp);
		}
		i++;
		continue;
	    }
	} else if (Tcl_GetIndexFromObjStruct(interp, objv[i], table,
		sizeof(OrvOption), "format option", 0, &index) != TCL_OK) {
	    return OrvOptionFailed(interp);
	}
	const OrvOption *opt = &table[index];
	OrvOptionValue *v = &values[index];
	Tcl_Obj *value = nullptr;
	if (opt->kind != ORV_OPT_FLAG) {
	    if (i + 1 >= objc) {
		if (interp != nullptr) {
		    Tcl_AppendResult(interp, "No value for option \"",
			    Tcl_GetString(objv[i]), "\"", (char *) nullptr);
		}
		return OrvOptionFailed(interp);
	    }
	    value = objv[++i];
	}
	if (OrvConvertValue(interp, opt, value, v) != TCL_OK) {
	    return TCL_ERROR;
	}
	v->given = true;
	v->value = value;
    }
    return TCL_OK;
}

int
OrvParseFormatOptions(Tcl_Interp *interp, Tcl_Obj *format,
	const OrvOption *table, int count, OrvOptionValue *values,
	const OrvOptionRest *rest)
{
    int objc;
    Tcl_Obj **objv;
    if (OrvBase_ListElements(interp, format, &objc, &objv) != TCL_OK) {
	return OrvOptionFailed(interp);
    }
    return OrvParseOptionList(interp, objc, objv, 1, table, count, values,
	    rest);
}
