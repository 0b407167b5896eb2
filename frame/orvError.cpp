/*
 * orvError.cpp --
 *
 *	Error codes of the read and write procedures, compiled into every
 *	plug-in.  See orvError.h.
 */

#include <string.h>

#include "orvError.h"

namespace {

/*
 * The format word and the source of the innermost scope on this thread,
 * in Tcl's thread data: the plug-ins keep no thread-local storage of
 * their own (a process that loads many modules with such storage
 * confuses the leak checker of the sanitizer build).
 */
struct OrvScopeData {
    const char *word;		/* Format word, or null outside a scope. */
    const char *source;		/* Source name, or null. */
};
Tcl_ThreadDataKey orvScopeKey;

/* This thread's scope data (zeroed at its first use). */
OrvScopeData *
OrvScope()
{
    return (OrvScopeData *) Tcl_GetThreadData(&orvScopeKey,
	    (int) sizeof(OrvScopeData));
}

/* The first element of a failure's -errorcode (null when it has none),
 * and its second in *secondPtr. */
Tcl_Obj *
OrvCurrentCode(Tcl_Interp *interp, Tcl_Obj **secondPtr)
{
    *secondPtr = nullptr;
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *code = nullptr, *first = nullptr;
    int count = 0;
    Tcl_Obj **elements;
    if (Tcl_DictObjGet(nullptr, options, key, &code) == TCL_OK
	    && code != nullptr && Tcl_ListObjGetElements(nullptr, code,
		    &count, &elements) == TCL_OK && count > 0) {
	first = elements[0];
	Tcl_IncrRefCount(first);
	if (count > 1) {
	    *secondPtr = elements[1];
	    Tcl_IncrRefCount(*secondPtr);
	}
    }
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return first;
}

} // namespace

OrvErrorScope::OrvErrorScope(const char *word, const char *source)
{
    OrvScopeData *scope = OrvScope();
    savedWord = scope->word;
    savedSource = scope->source;
    scope->word = word;
    if (source != nullptr) {
	scope->source = source;
    }
}

OrvErrorScope::~OrvErrorScope()
{
    OrvScopeData *scope = OrvScope();
    scope->word = savedWord;
    scope->source = savedSource;
}

const char *
OrvErrorSource()
{
    const char *source = OrvScope()->source;
    return source != nullptr ? source : "image data";
}

const char *
OrvErrorWord()
{
    const char *word = OrvScope()->word;
    return word != nullptr ? word : "ORV";
}

void
OrvSetErrorCodeFor(Tcl_Interp *interp, const char *word, const char *kind,
	const char *detail)
{
    Tcl_SetErrorCode(interp, "ORV", word, kind, detail, (char *) nullptr);
}

void
OrvSetErrorKind(Tcl_Interp *interp, const char *kind, const char *detail)
{
    OrvSetErrorCodeFor(interp, OrvErrorWord(), kind, detail);
}

void
OrvCompleteError(Tcl_Interp *interp, const char *action,
	const char *sourceName)
{
    int length = 0;
    Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
    if (length == 0) {
	Tcl_AppendResult(interp, "couldn't ", action, " ", OrvErrorWord(),
		" data ", strcmp(action, "write") == 0 ? "to" : "from",
		" \"", sourceName, "\"", (char *) nullptr);
    }
    Tcl_Obj *second;
    Tcl_Obj *first = OrvCurrentCode(interp, &second);
    const char *head = first != nullptr ? Tcl_GetString(first) : "";
    const char *next = second != nullptr ? Tcl_GetString(second) : "";
    if (strcmp(head, "ORV") != 0) {
	if (strcmp(head, "TCL") == 0) {
	    OrvSetErrorKind(interp, ORV_ERR_OPTION);
	} else if (strcmp(head, "TK") == 0 && strcmp(next, "MALLOC") == 0) {
	    OrvSetErrorKind(interp, ORV_ERR_NOMEM);
	} else if (strcmp(head, "TK") == 0) {
	    OrvSetErrorKind(interp, ORV_ERR_TK);
	} else if (strcmp(head, "POSIX") == 0) {
	    OrvSetErrorKind(interp, ORV_ERR_IO, next);
	} else {
	    OrvSetErrorKind(interp, ORV_ERR_FAILED);
	}
    }
    if (first != nullptr) {
	Tcl_DecrRefCount(first);
    }
    if (second != nullptr) {
	Tcl_DecrRefCount(second);
    }
}
