/*
 * orvTest.cpp --
 *
 *	Test-only package "orvtest": commands that reach what scripts cannot
 *	see otherwise, the exact RGBA bytes of a photo and the streams of the
 *	base package.  Built with the tests, never installed.
 *
 *	orvtest::photo NAME
 *		-> {width height rgba-bytes}
 *	orvtest::read DATA SIGNATURE ?CHUNK?
 *		-> {matched bytes}: reads DATA through a reader stream laid by
 *		   OrvBase_InitReader, CHUNK bytes per call (default 1).
 *	orvtest::readchannel CHANNEL COUNT BUFFERING
 *		-> the bytes: COUNT one-byte reads from CHANNEL through a
 *		   channel stream, read-ahead on when BUFFERING is true and
 *		   switched off afterwards.
 *	orvtest::write BYTES ?CHUNK? ?LAYOUT?
 *		-> the text of a writer stream fed BYTES, CHUNK bytes per call
 *		   (0: byte by byte with OrvBase_PutByte) and finished with
 *		   ORV_STREAM_DONE.  LAYOUT "self" lays the stream out by hand
 *		   instead of calling OrvBase_InitWriter.
 *	orvtest::slots
 *		-> the slot numbers of the base table that are filled.
 *	orvtest::littleendian
 *		-> OrvBase_IsLittleEndian's answer (0 or 1).
 */

#include <string.h>

#include "orvFrame.h"
#include "orvUtil.h"

namespace {

int
PhotoCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "photo");
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(objv[1]));
    if (photo == nullptr) {
	Tcl_AppendResult(interp, "no photo \"", Tcl_GetString(objv[1]), "\"",
		(char *) nullptr);
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock b;
    Tk_PhotoGetImage(photo, &b);
    Tcl_Obj *bytes = Tcl_NewByteArrayObj(nullptr, 0);
    unsigned char *out = Tcl_SetByteArrayLength(bytes, 4 * b.width * b.height);
    for (int y = 0; y < b.height; y++) {
	const unsigned char *p = b.pixelPtr + (size_t) y * b.pitch;
	for (int x = 0; x < b.width; x++, p += b.pixelSize) {
	    *out++ = p[b.offset[0]];
	    *out++ = p[b.offset[1]];
	    *out++ = p[b.offset[2]];
	    *out++ = b.offset[3] < b.pixelSize ? p[b.offset[3]] : 255;
	}
    }
    Tcl_Obj *items[3] = {Tcl_NewIntObj(b.width), Tcl_NewIntObj(b.height),
	bytes};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, items));
    return TCL_OK;
}

int
ReadCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int sig, chunk = 1;
    if (objc < 3 || objc > 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "data signature ?chunk?");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[2], &sig) != TCL_OK
	    || (objc == 4 && Tcl_GetIntFromObj(interp, objv[3], &chunk)
		    != TCL_OK)) {
	return TCL_ERROR;
    }
    if (chunk < 1) {
	chunk = 1;
    }
    OrvBase_Stream s{};
    int matched = OrvBase_InitReader(objv[1], (signed char) sig, &s) != 0;
    OrvDString out;
    char buf[256];
    if (chunk > (int) sizeof(buf)) {
	chunk = sizeof(buf);
    }
    int n;
    while ((n = OrvBase_ReadBytes(&s, buf, chunk)) > 0) {
	Tcl_DStringAppend(out.Get(), buf, n);
	if (n < chunk) {
	    break;
	}
    }
    Tcl_Obj *items[2] = {Tcl_NewIntObj(matched),
	Tcl_NewByteArrayObj((unsigned char *) Tcl_DStringValue(out.Get()),
		Tcl_DStringLength(out.Get()))};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, items));
    return TCL_OK;
}

int
ReadChannelCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int count, buffering, mode;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "channel count buffering");
	return TCL_ERROR;
    }
    Tcl_Channel chan = Tcl_GetChannel(interp, Tcl_GetString(objv[1]), &mode);
    if (chan == nullptr || Tcl_GetIntFromObj(interp, objv[2], &count)
	    != TCL_OK || Tcl_GetBooleanFromObj(interp, objv[3], &buffering)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    OrvBase_Stream s{};
    s.data = (unsigned char *) chan;
    s.state = ORV_STREAM_CHANNEL;
    OrvBase_ReadBuffering(buffering);
    Tcl_Obj *bytes = Tcl_NewByteArrayObj(nullptr, 0);
    int got = 0;
    char c;
    while (got < count && OrvBase_ReadBytes(&s, &c, 1) == 1) {
	unsigned char *p = Tcl_SetByteArrayLength(bytes, got + 1);
	p[got++] = (unsigned char) c;
    }
    OrvBase_ReadBuffering(0);
    Tcl_SetObjResult(interp, bytes);
    return TCL_OK;
}

int
WriteCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int chunk = 1, length;
    if (objc < 2 || objc > 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "bytes ?chunk? ?layout?");
	return TCL_ERROR;
    }
    if (objc >= 3 && Tcl_GetIntFromObj(interp, objv[2], &chunk) != TCL_OK) {
	return TCL_ERROR;
    }
    const unsigned char *src = Tcl_GetByteArrayFromObj(objv[1], &length);
    OrvDString ds;
    OrvBase_Stream s{};
    if (objc == 4 && strcmp(Tcl_GetString(objv[3]), "self") == 0) {
	Tcl_DStringSetLength(ds.Get(), ds.Get()->spaceAvl - 1);
	s.buffer = ds.Get();
	s.data = (unsigned char *) Tcl_DStringValue(ds.Get());
	s.state = 0;
	s.length = 0;
    } else {
	OrvBase_InitWriter(ds.Get(), &s);
    }
    for (int i = 0; i < length;) {
	if (chunk <= 0) {
	    OrvBase_PutByte(src[i++], &s);
	    continue;
	}
	int n = length - i < chunk ? length - i : chunk;
	if (OrvBase_WriteBytes(&s, (const char *) src + i, n) != n) {
	    Tcl_SetResult(interp, (char *) "short write", TCL_STATIC);
	    return TCL_ERROR;
	}
	i += n;
    }
    OrvBase_PutByte(ORV_STREAM_DONE, &s);
    ds.ToResult(interp);
    return TCL_OK;
}

int
SlotsCmd(void *, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    void *const *slot = (void *const *) orvBaseStubsPtr;
    for (size_t i = 0; i < sizeof(OrvBaseStubs) / sizeof(void *); i++) {
	if (slot[i] != nullptr) {
	    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj((int) i));
	}
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int
LittleEndianCmd(void *, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    Tcl_SetObjResult(interp, Tcl_NewIntObj(OrvBase_IsLittleEndian() != 0));
    return TCL_OK;
}

} // namespace

extern "C" ORV_EXPORT int
Orvtest_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.3", 0) == nullptr
	    || Tk_InitStubs(interp, "8.3", 0) == nullptr
	    || OrvBase_InitStubs(interp, ORV_BASE_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "orvtest::photo", PhotoCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "orvtest::read", ReadCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "orvtest::readchannel", ReadChannelCmd,
	    nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "orvtest::write", WriteCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "orvtest::slots", SlotsCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "orvtest::littleendian", LittleEndianCmd,
	    nullptr, nullptr);
    return Tcl_PkgProvideEx(interp, "orvtest", "1.0", nullptr);
}

extern "C" ORV_EXPORT int
Orvtest_SafeInit(Tcl_Interp *interp)
{
    return Orvtest_Init(interp);
}
