/*
 * xpmHelper.cpp --
 *
 *	Test-only package "xpmtest", built beside the tests and never
 *	installed: reaches the XPM colour-entry rules with display facts that
 *	no test display offers, and the XPM writer with blocks that Tk never
 *	hands over.
 *
 *	xpmtest::nextkey TEXT
 *		-> {kind rest}: XpmNextKey's kind (1 .. 6) and the text after
 *		   the key ("" for XPM_KEY_END).
 *	xpmtest::choose TEXT DEPTH GREY
 *		-> {1 value} or {0 {}}: XpmChooseValue for a display of that
 *		   depth, grey when GREY is true.
 *	xpmtest::write WIDTH HEIGHT PIXELSIZE OFFSETS PITCH BYTES
 *		-> the XPM text that the format's string writer makes of a
 *		   block over BYTES with the four OFFSETS.
 *	xpmtest::table LENGTH KEYS PROBES
 *		-> {inserted found}: an XpmTable for keys of LENGTH bytes
 *		   gets the KEYS (byte strings) in turn, each with its value
 *		   set to its place in KEYS when new; inserted lists the
 *		   entry number and isNew of each insertion, found the entry
 *		   number (-1: none) and value of each of PROBES.
 */

#include "orvFrame.h"
#include "orvTestModule.h"
#include "xpm.h"
#include "xpmColor.h"

namespace {

int
NextKeyCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "text");
	return TCL_ERROR;
    }
    int kind;
    const char *rest = XpmNextKey(Tcl_GetString(objv[1]), &kind);
    Tcl_Obj *items[2] = {Tcl_NewIntObj(kind),
	Tcl_NewStringObj(rest != nullptr ? rest : "", -1)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, items));
    return TCL_OK;
}

int
ChooseCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    XpmDisplayFacts facts;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "text depth grey");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[2], &facts.depth) != TCL_OK
	    || Tcl_GetBooleanFromObj(interp, objv[3], &facts.grey) != TCL_OK) {
	return TCL_ERROR;
    }
    const char *value = "";
    int length = 0;
    int chosen = XpmChooseValue(Tcl_GetString(objv[1]), &facts, &value,
	    &length);
    Tcl_Obj *items[2] = {Tcl_NewIntObj(chosen),
	Tcl_NewStringObj(value, length)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, items));
    return TCL_OK;
}

int
WriteCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tk_PhotoImageBlock block;
    Tcl_Obj **offsets;
    int count, length;
    if (objc != 7) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"width height pixelSize offsets pitch bytes");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[1], &block.width) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[2], &block.height) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &block.pixelSize) != TCL_OK
	    || Tcl_ListObjGetElements(interp, objv[4], &count, &offsets)
		    != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[5], &block.pitch) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count != 4) {
	Tcl_SetResult(interp, (char *) "need four offsets", TCL_STATIC);
	return TCL_ERROR;
    }
    for (int i = 0; i < 4; i++) {
	if (Tcl_GetIntFromObj(interp, offsets[i], &block.offset[i]) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    block.pixelPtr = Tcl_GetByteArrayFromObj(objv[6], &length);
    if (block.height > 0 && length < (block.height - 1) * block.pitch
	    + block.width * block.pixelSize) {
	Tcl_SetResult(interp, (char *) "too few bytes", TCL_STATIC);
	return TCL_ERROR;
    }
    return OrvPhotoWriters<XpmTraits>::StringWrite(interp, nullptr, &block);
}

/* The LENGTH bytes of a key; null (with a message) for another length. */
const unsigned char *
TableKey(Tcl_Interp *interp, Tcl_Obj *obj, int length)
{
    int have;
    const unsigned char *key = Tcl_GetByteArrayFromObj(obj, &have);
    if (have != length) {
	Tcl_SetResult(interp, (char *) "key of another length", TCL_STATIC);
	return nullptr;
    }
    return key;
}

int
TableCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int length, nkeys, nprobes;
    Tcl_Obj **keys, **probes;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "length keys probes");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[1], &length) != TCL_OK
	    || Tcl_ListObjGetElements(interp, objv[2], &nkeys, &keys) != TCL_OK
	    || Tcl_ListObjGetElements(interp, objv[3], &nprobes, &probes)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    if (length < 1) {
	Tcl_SetResult(interp, (char *) "bad length", TCL_STATIC);
	return TCL_ERROR;
    }
    XpmTable table;
    if (!table.Init((size_t) length, interp)) {
	return TCL_ERROR;
    }
    Tcl_Obj *inserted = Tcl_NewListObj(0, nullptr);
    Tcl_Obj *found = Tcl_NewListObj(0, nullptr);
    Tcl_Obj *result[2] = {inserted, found};
    Tcl_Obj *list = Tcl_NewListObj(2, result);
    Tcl_IncrRefCount(list);
    int status = TCL_OK;
    for (int i = 0; i < nkeys && status == TCL_OK; i++) {
	const unsigned char *key = TableKey(interp, keys[i], length);
	bool isNew;
	long entry = key != nullptr ? table.Insert(key, &isNew, interp) : -1;
	if (entry < 0) {
	    status = TCL_ERROR;
	    break;
	}
	if (isNew) {
	    table.SetValue(entry, (uint32_t) i);
	}
	Tcl_ListObjAppendElement(nullptr, inserted, Tcl_NewLongObj(entry));
	Tcl_ListObjAppendElement(nullptr, inserted, Tcl_NewIntObj(isNew));
    }
    for (int i = 0; i < nprobes && status == TCL_OK; i++) {
	const unsigned char *key = TableKey(interp, probes[i], length);
	if (key == nullptr) {
	    status = TCL_ERROR;
	    break;
	}
	long entry = table.Find(key);
	Tcl_ListObjAppendElement(nullptr, found, Tcl_NewLongObj(entry));
	Tcl_ListObjAppendElement(nullptr, found, Tcl_NewLongObj(
		entry >= 0 ? (long) table.Value(entry) : -1));
    }
    if (status == TCL_OK) {
	Tcl_SetObjResult(interp, list);
    }
    Tcl_DecrRefCount(list);
    return status;
}

/* The commands of the module. */
const OrvTestCommand xpmtestCommands[] = {
    {"xpmtest::nextkey", NextKeyCmd},
    {"xpmtest::choose", ChooseCmd},
    {"xpmtest::write", WriteCmd},
    {"xpmtest::table", TableCmd},
};

} // namespace

ORV_TEST_MODULE(Xpmtest, "xpmtest", xpmtestCommands, nullptr)
