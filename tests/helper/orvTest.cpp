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
 *	orvtest::paintpixels WINDOW COLOURS ROWS
 *		-> {microseconds {width height rgba-bytes}}: paints a pixmap
 *		   of the window's depth the plain way, pixel by pixel in
 *		   scan order, each with a graphics context of its own
 *		   (Tk_GetGC, XDrawRectangle of 1 x 1, Tk_FreeGC); ROWS are
 *		   lists of indices into COLOURS (colour names), -1 for a
 *		   pixel left unpainted.  Returns the time of the painting
 *		   (with the server's answer) and the pixmap's contents.
 *	orvtest::redraw IMAGE WINDOW COUNT
 *		-> microseconds per redraw: draws the whole image into the
 *		   window COUNT times with Tk_RedrawImage (through an instance
 *		   for the window, shared with the window's other uses), with
 *		   the server's answer.
 *	orvtest::xresources
 *		-> {type count ...}: the server's count of this client's
 *		   resources by type (PIXMAP, GC, ...), from the X-Resource
 *		   extension.
 *	orvtest::handover PHOTO MODE COUNT
 *		-> milliseconds, the fastest of COUNT: opaque rows of the
 *		   photo's width handed to the whole photo as the readers may
 *		   hand them: "readers" through OrvPhotoRows (its look at the
 *		   photo's alpha included), "strips" several rows at a time
 *		   without alpha, "rows" one row at a time with alpha; "scan"
 *		   is OrvPhotoHasPartialAlpha alone.  For the benchmarks.
 *	orvtest::options FORMAT ?rest?
 *		-> {option value ...}: FORMAT parsed by the option parser
 *		   against a table of every kind and wording (see
 *		   testOptions), the options given with their values as
 *		   converted; with "rest", the words the table does not hold
 *		   are taken as pairs and listed after "rest".
 */

#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include "orvFrame.h"
#include "orvTestModule.h"
#include "orvHandOver.h"
#include "orvOption.h"
#include "orvUtil.h"
#include "orvX11.h"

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

/* Scales a pixel's field under mask to 0 .. 255. */
unsigned
FieldOf(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
	return 0;
    }
    int shift = 0;
    while (!(mask & 1)) {
	mask >>= 1;
	shift++;
    }
    return (unsigned) (((pixel >> shift) & mask) * 255 / mask);
}

/*
 * ImageDump --
 *	The colours of an XImage of the window's visual as a dump {width
 *	height rgba}: through the masks of a true-colour visual, else through
 *	the window's colormap (so that a DirectColor window reads right).
 */

Tcl_Obj *
ImageDump(Tk_Window tkwin, XImage *image)
{
    Visual *visual = Tk_Visual(tkwin);
    bool trueColor = visual->c_class == TrueColor;
    Tcl_Obj *bytes = Tcl_NewByteArrayObj(nullptr, 0);
    unsigned char *out = Tcl_SetByteArrayLength(bytes,
	    4 * image->width * image->height);
    for (int y = 0; y < image->height; y++) {
	for (int x = 0; x < image->width; x++) {
	    unsigned long pixel = XGetPixel(image, x, y);
	    if (trueColor) {
		*out++ = (unsigned char) FieldOf(pixel, visual->red_mask);
		*out++ = (unsigned char) FieldOf(pixel, visual->green_mask);
		*out++ = (unsigned char) FieldOf(pixel, visual->blue_mask);
	    } else {
		XColor c;
		c.pixel = pixel;
		XQueryColor(Tk_Display(tkwin), Tk_Colormap(tkwin), &c);
		*out++ = (unsigned char) (c.red >> 8);
		*out++ = (unsigned char) (c.green >> 8);
		*out++ = (unsigned char) (c.blue >> 8);
	    }
	    *out++ = 255;
	}
    }
    Tcl_Obj *items[3] = {Tcl_NewIntObj(image->width),
	Tcl_NewIntObj(image->height), bytes};
    return Tcl_NewListObj(3, items);
}

/* Reads width x height at x, y of a drawable as a dump {width height
 * rgba} (alpha 255), or fails with a message when the server refuses. */
int
GrabDrawable(Tcl_Interp *interp, Tk_Window tkwin, Drawable d, int x, int y,
	int width, int height)
{
    Display *display = Tk_Display(tkwin);
    OrvXErrorTrap trap(display);
    XImage *image = XGetImage(display, d, x, y, (unsigned) width,
	    (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr || trap.Failed()) {
	if (image != nullptr) {
	    XDestroyImage(image);
	}
	Tcl_SetResult(interp, (char *) "XGetImage failed", TCL_STATIC);
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, ImageDump(tkwin, image));
    XDestroyImage(image);
    return TCL_OK;
}

int
PaintPixelsCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj **names, **rows;
    int ncolors, height;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "window colours rows");
	return TCL_ERROR;
    }
    Tk_Window tkwin = Tk_NameToWindow(interp, Tcl_GetString(objv[1]),
	    Tk_MainWindow(interp));
    if (tkwin == nullptr
	    || Tcl_ListObjGetElements(interp, objv[2], &ncolors, &names)
		    != TCL_OK
	    || Tcl_ListObjGetElements(interp, objv[3], &height, &rows)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    int width = 0;
    if (height > 0 && Tcl_ListObjLength(interp, rows[0], &width) != TCL_OK) {
	return TCL_ERROR;
    }
    if (width == 0 || height == 0) {
	Tcl_SetResult(interp, (char *) "empty picture", TCL_STATIC);
	return TCL_ERROR;
    }
    XColor **colors = (XColor **) ckalloc(sizeof(XColor *) * ncolors);
    for (int i = 0; i < ncolors; i++) {
	colors[i] = Tk_GetColor(interp, tkwin,
		Tk_GetUid(Tcl_GetString(names[i])));
	if (colors[i] == nullptr) {
	    for (int k = 0; k < i; k++) {
		Tk_FreeColor(colors[k]);
	    }
	    ckfree((char *) colors);
	    return TCL_ERROR;
	}
    }
    /* The indices first, so that only the painting is timed. */
    int *index = (int *) ckalloc(sizeof(int) * width * height);
    int status = TCL_OK;
    for (int y = 0; y < height && status == TCL_OK; y++) {
	Tcl_Obj **cells;
	int n;
	status = Tcl_ListObjGetElements(interp, rows[y], &n, &cells);
	for (int x = 0; x < width && status == TCL_OK; x++) {
	    status = x < n ? Tcl_GetIntFromObj(interp, cells[x],
		    &index[y * width + x]) : TCL_ERROR;
	}
    }
    Tk_MakeWindowExist(tkwin);
    Display *display = Tk_Display(tkwin);
    Pixmap pixmap = None;
    if (status == TCL_OK) {
	pixmap = Tk_GetPixmap(display, Tk_WindowId(tkwin), width, height,
		Tk_Depth(tkwin));
	Tcl_Time start, end;
	Tcl_GetTime(&start);
	for (int y = 0; y < height; y++) {
	    for (int x = 0; x < width; x++) {
		int i = index[y * width + x];
		if (i < 0 || i >= ncolors) {
		    continue;
		}
		XGCValues values;
		values.foreground = colors[i]->pixel;
		GC gc = Tk_GetGC(tkwin, GCForeground, &values);
		XDrawRectangle(display, pixmap, gc, x, y, 1, 1);
		Tk_FreeGC(display, gc);
	    }
	}
	XSync(display, False);
	Tcl_GetTime(&end);
	long long us = (long long) (end.sec - start.sec) * 1000000
		+ (end.usec - start.usec);
	status = GrabDrawable(interp, tkwin, pixmap, 0, 0, width, height);
	if (status == TCL_OK) {
	    Tcl_Obj *items[2] = {Tcl_NewWideIntObj(us),
		Tcl_GetObjResult(interp)};
	    Tcl_SetObjResult(interp, Tcl_NewListObj(2, items));
	}
	Tk_FreePixmap(display, pixmap);
    }
    for (int i = 0; i < ncolors; i++) {
	Tk_FreeColor(colors[i]);
    }
    ckfree((char *) colors);
    ckfree((char *) index);
    return status;
}

void
NoChange(ClientData, int, int, int, int, int, int)
{
}

int
RedrawCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int count;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "image window count");
	return TCL_ERROR;
    }
    Tk_Window tkwin = Tk_NameToWindow(interp, Tcl_GetString(objv[2]),
	    Tk_MainWindow(interp));
    if (tkwin == nullptr
	    || Tcl_GetIntFromObj(interp, objv[3], &count) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_Image image = Tk_GetImage(interp, tkwin, Tcl_GetString(objv[1]),
	    NoChange, nullptr);
    if (image == nullptr) {
	return TCL_ERROR;
    }
    Tk_MakeWindowExist(tkwin);
    int width, height;
    Tk_SizeOfImage(image, &width, &height);
    Display *display = Tk_Display(tkwin);
    XSync(display, False);
    Tcl_Time start, end;
    Tcl_GetTime(&start);
    for (int i = 0; i < count; i++) {
	Tk_RedrawImage(image, 0, 0, width, height, Tk_WindowId(tkwin), 0, 0);
    }
    XSync(display, False);
    Tcl_GetTime(&end);
    Tk_FreeImage(image);
    double us = ((double) (end.sec - start.sec) * 1e6
	    + (end.usec - start.usec)) / (count > 0 ? count : 1);
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(us));
    return TCL_OK;
}

int
XResourcesCmd(void *, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    Tk_Window mainWin = Tk_MainWindow(interp);
    if (mainWin == nullptr) {
	return TCL_ERROR;
    }
    Tk_MakeWindowExist(mainWin);
    Display *display = Tk_Display(mainWin);
    XSync(display, False);
    int count = 0;
    XResType *types = nullptr;
    if (!XResQueryClientResources(display, Tk_WindowId(mainWin), &count,
	    &types)) {
	Tcl_SetResult(interp, (char *) "no X-Resource extension", TCL_STATIC);
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i = 0; i < count; i++) {
	char *name = XGetAtomName(display, types[i].resource_type);
	Tcl_ListObjAppendElement(nullptr, list,
		Tcl_NewStringObj(name != nullptr ? name : "?", -1));
	Tcl_ListObjAppendElement(nullptr, list,
		Tcl_NewIntObj((int) types[i].count));
	if (name != nullptr) {
	    XFree(name);
	}
    }
    XFree(types);
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/* orvtest::handover PHOTO MODE COUNT (see the header). */
int
HandOverCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const modes[] = {"readers", "strips", "rows", "scan",
	nullptr};
    enum { READERS, STRIPS, ROWS, SCAN };
    int mode, count;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "photo mode count");
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(objv[1]));
    if (photo == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("no such photo", -1));
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[2], modes, "mode", 0, &mode)
	    != TCL_OK || Tcl_GetIntFromObj(interp, objv[3], &count) != TCL_OK) {
	return TCL_ERROR;
    }
    int w, h;
    Tk_PhotoGetSize(photo, &w, &h);
    OrvRegion r = {0, 0, w, h, 0, 0};
    const int stripRows = 16;
    OrvBuffer rows;
    if (w <= 0 || h <= 0
	    || !rows.Allocate((size_t) w * 4 * stripRows, interp)) {
	return TCL_ERROR;
    }
    for (size_t i = 0; i < (size_t) w * 4 * stripRows; i++) {
	rows.Get()[i] = (i & 3) == 3 ? 255 : (unsigned char) (i * 7);
    }
    Tk_PhotoImageBlock block;
    block.pixelPtr = rows.Get();
    block.width = w;
    block.pitch = 4 * w;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    double best = -1.0;
    for (int k = 0; k < count; k++) {
	Tcl_Time t0, t1;
	Tcl_GetTime(&t0);
	int result = TCL_OK;
	switch (mode) {
	case READERS: {
	    OrvPhotoRows out;
	    result = out.Start(interp, photo, &r, 4, 4 * w, 0, ORV_ROWS_OPAQUE);
	    for (int y = 0; y < h && result == TCL_OK; y += out.Capacity()) {
		int n = h - y < out.Capacity() ? h - y : out.Capacity();
		result = out.Put(y, n);
	    }
	    break;
	}
	case STRIPS:
	    block.offset[3] = 0;
	    for (int y = 0; y < h && result == TCL_OK; y += stripRows) {
		block.height = h - y < stripRows ? h - y : stripRows;
		result = Tk_PhotoPutBlock(interp, photo, &block, 0, y, w,
			block.height, TK_PHOTO_COMPOSITE_SET);
	    }
	    break;
	case ROWS:
	    block.offset[3] = 3;
	    block.height = 1;
	    for (int y = 0; y < h && result == TCL_OK; y++) {
		result = Tk_PhotoPutBlock(interp, photo, &block, 0, y, w, 1,
			TK_PHOTO_COMPOSITE_SET);
	    }
	    break;
	default:
	    (void) OrvPhotoHasPartialAlpha(photo);
	    break;
	}
	Tcl_GetTime(&t1);
	if (result != TCL_OK) {
	    return TCL_ERROR;
	}
	double ms = (t1.sec - t0.sec) * 1e3 + (t1.usec - t0.usec) / 1e3;
	if (best < 0.0 || ms < best) {
	    best = ms;
	}
    }
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(best));
    return TCL_OK;
}

/* The parser's table of every kind and wording, for orvtest::options. */
const char *const testModes[] = {"none", "rle", "zip", nullptr};
const OrvOption testOptions[] = {
    OrvFlag("-fast"),
    OrvBoolean("-dither"),
    OrvInteger("-colors", 2, 256),
    OrvInteger("-quality").Worded(ORV_WORDING_TCL),
    OrvEnum("-mode", testModes),
    OrvEnum("-compression", testModes).Worded(ORV_WORDING_OWN,
	    "Invalid compression mode", ": Must be one of three"),
    OrvReal("-zoom", 0.5, 4.0),
    OrvReal("-gamma").Worded(ORV_WORDING_AFTER_TCL, "Invalid gamma value",
	    ": Must be greater than or equal to zero."),
    OrvBoolean("-verbose").Worded(ORV_WORDING_AFTER_TCL,
	    "Invalid verbose mode", ": should be 1 or 0"),
    OrvText("-name"),
    {}
};
const int TEST_OPTIONS = (int) (sizeof(testOptions) / sizeof(testOptions[0]))
	- 1;

/* Collects the pairs that are not options into the list clientData. */
int
OtherOption(void *clientData, Tcl_Interp *, Tcl_Obj *word, Tcl_Obj *value)
{
    Tcl_Obj *list = (Tcl_Obj *) clientData;
    Tcl_ListObjAppendElement(nullptr, list, word);
    Tcl_ListObjAppendElement(nullptr, list,
	    value != nullptr ? value : Tcl_NewObj());
    return TCL_OK;
}

int
OptionsCmd(void *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "format ?rest?");
	return TCL_ERROR;
    }
    OrvOptionValue v[TEST_OPTIONS];
    Tcl_Obj *others = Tcl_NewObj();
    Tcl_IncrRefCount(others);
    OrvOptionRest rest = {OtherOption, others};
    int result = OrvParseFormatOptions(interp, objv[1], testOptions,
	    TEST_OPTIONS, v, objc == 3 ? &rest : nullptr);
    if (result == TCL_OK) {
	Tcl_Obj *out = Tcl_NewObj();
	for (int i = 0; i < TEST_OPTIONS; i++) {
	    if (!v[i].given) {
		continue;
	    }
	    Tcl_Obj *value;
	    switch (testOptions[i].kind) {
	    case ORV_OPT_REAL:
		value = Tcl_NewDoubleObj(v[i].real);
		break;
	    case ORV_OPT_TEXT:
		value = v[i].value;
		break;
	    default:
		value = Tcl_NewIntObj(v[i].integer);
		break;
	    }
	    Tcl_ListObjAppendElement(nullptr, out,
		    Tcl_NewStringObj(testOptions[i].name, -1));
	    Tcl_ListObjAppendElement(nullptr, out, value);
	}
	if (objc == 3) {
	    Tcl_ListObjAppendElement(nullptr, out, Tcl_NewStringObj("rest", -1));
	    Tcl_ListObjAppendElement(nullptr, out, others);
	}
	Tcl_SetObjResult(interp, out);
    }
    Tcl_DecrRefCount(others);
    return result;
}

/* The commands of the module. */
const OrvTestCommand orvtestCommands[] = {
    {"orvtest::photo", PhotoCmd},
    {"orvtest::read", ReadCmd},
    {"orvtest::readchannel", ReadChannelCmd},
    {"orvtest::write", WriteCmd},
    {"orvtest::slots", SlotsCmd},
    {"orvtest::littleendian", LittleEndianCmd},
    {"orvtest::paintpixels", PaintPixelsCmd},
    {"orvtest::redraw", RedrawCmd},
    {"orvtest::xresources", XResourcesCmd},
    {"orvtest::handover", HandOverCmd},
    {"orvtest::options", OptionsCmd},
};

} // namespace

ORV_TEST_MODULE(Orvtest, "orvtest", orvtestCommands, nullptr)
