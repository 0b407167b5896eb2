/*
 * pixmapInstance.cpp --
 *
 *	Instances of pixmap images: one per window that shows the image,
 *	shared by reference count among the uses in that window, rebuilt on
 *	every successful configuration.  A build turns the master's XPM
 *	strings into the window's colours: every pixel code is looked up in
 *	a table of the colour entries (the first entry of a code counts),
 *	each entry's value is chosen by the window's depth and visual class
 *	and resolved with Tk_GetColor the first time a pixel uses it, and the
 *	pixel values and the mask of the opaque pixels go to the platform,
 *	which makes the drawing objects.
 *
 *	A pixel whose code matches no entry, and a pixel past the end of a
 *	short row, is transparent.
 */

#include <string.h>

#include "pixmap.h"
#include "xpmColor.h"

namespace {

/* What the pixels of one colour entry become.  Entry 0 stands for codes
 * that match no entry. */
typedef struct PixmapPaint {
    uint32_t pixel;		/* The colour's pixel value; 0 when the
				 * entry is transparent. */
    unsigned char maskBit;	/* 0x80 for an opaque entry, else 0. */
    unsigned char resolved;	/* 1 once pixel and maskBit are set. */
} PixmapPaint;

/* State of one build. */
typedef struct PixmapBuildState {
    PixmapInstance *inst;	/* The instance being built. */
    PixmapMaster *master;	/* Its image. */
    XpmDisplayFacts facts;	/* Depth and visual class of the window:
				 * they choose each entry's key. */
    PixmapPaint *paint;		/* ncolors + 1 entries. */
    Tcl_DString name;		/* A colour name being looked up. */
} PixmapBuildState;

/*
 * The colour entries of an instance, released (Tk_FreeColor for each, as
 * many as they were built with) when the owner ends or Release() is
 * called.  A rebuild keeps the old entries until the new ones are made,
 * so that colours used before and after stay with Tk and need no second
 * trip to the server.
 */

class PixmapOldColors {
public:
    /* Takes the instance's entries away from it. */
    explicit PixmapOldColors(PixmapInstance *inst)
	: colors(inst->colors), count(inst->ncolors) {
	inst->colors = nullptr;
	inst->ncolors = 0;
    }
    PixmapOldColors(const PixmapOldColors &) = delete;
    PixmapOldColors &operator=(const PixmapOldColors &) = delete;
    ~PixmapOldColors() { Release(); }
    void Release() {
	if (colors == nullptr) {
	    return;
	}
	for (int i = 0; i < count; i++) {
	    if (colors[i].colorPtr != nullptr) {
		Tk_FreeColor(colors[i].colorPtr);
	    }
	}
	ckfree((char *) colors);
	colors = nullptr;
    }

private:
    PixmapColor *colors;	/* The entries, or null. */
    int count;			/* How many. */
};

/*
 * PixmapResolve --
 *	Resolves colour entry index (1 .. ncolors) in the instance's window:
 *	transparent for "none", else the colour that Tk_GetColor gives for
 *	the chosen value, or black when no value is chosen or the value does
 *	not resolve.  Fills the entry's paint record and keeps the colour.
 */

void
PixmapResolve(PixmapBuildState *bs, uint32_t index)
{
    PixmapPaint *paint = &bs->paint[index];
    const char *entry = bs->master->data[index];
    const char *value;
    int length;
    paint->resolved = 1;
    paint->pixel = 0;
    paint->maskBit = 0;

    int kind = XpmEntryColor(entry + bs->master->cpp, &bs->facts,
	    &xpmPixmapRules, &value, &length);
    if (kind == XPM_ENTRY_NONE) {
	return;
    }
    Tk_Window tkwin = bs->inst->tkwin;
    XColor *color = nullptr;
    if (kind == XPM_ENTRY_COLOR) {
	Tcl_DStringSetLength(&bs->name, 0);
	Tcl_DStringAppend(&bs->name, value, length);
	/* No interpreter: an unknown name is no failure and leaves no
	 * message behind. */
	color = Tk_GetColor(nullptr, tkwin,
		Tk_GetUid(Tcl_DStringValue(&bs->name)));
    }
    if (color == nullptr) {
	color = Tk_GetColor(nullptr, tkwin, Tk_GetUid("black"));
    }
    if (color == nullptr) {
	return;
    }
    bs->inst->colors[index - 1].colorPtr = color;
    paint->pixel = (uint32_t) color->pixel;
    paint->maskBit = 0x80;
}

/*
 * PixmapMapPixels --
 *	Maps every pixel code of the rows to its entry and writes the
 *	entry's pixel value and mask bit.  Returns nonzero when a pixel is
 *	transparent.
 */

int
PixmapMapPixels(PixmapBuildState *bs, XpmCodeTable &codes, PixmapMask *mask)
{
    const PixmapMaster *m = bs->master;
    const int width = m->width;
    const int cpp = m->cpp;
    const size_t rowCodes = (size_t) width * (size_t) cpp;
    PixmapPaint *const paint = bs->paint;
    unsigned transparent = 0;	/* Nonzero once a mask bit is 0. */

    memset(mask->data, 0, (size_t) mask->bytesPerLine * mask->height);
    for (int y = 0; y < m->height; y++) {
	const char *row = m->data[1 + m->ncolors + y];
	/* Whole codes in the row: a short row ends early. */
	const int n = (int) (strnlen(row, rowCodes) / (size_t) cpp);
	uint32_t *out = mask->pixels + (size_t) y * width;
	unsigned char *bits = mask->data + (size_t) y * mask->bytesPerLine;
	for (int x = 0; x < width; x++) {
	    uint32_t index = x < n ? codes.Find(row + (size_t) x * cpp) : 0;
	    const PixmapPaint *p = &paint[index];
	    if (!p->resolved) {
		PixmapResolve(bs, index);
	    }
	    out[x] = p->pixel;
	    bits[x >> 3] |= (unsigned char) (p->maskBit >> (x & 7));
	    transparent |= p->maskBit ^ 0x80u;
	}
    }
    return transparent != 0;
}

/* Appends the message for memory that cannot be had, with its error
 * code, when given an interpreter.  Returns TCL_ERROR. */
int
PixmapNoMemory(Tcl_Interp *interp)
{
    if (interp != nullptr) {
	Tcl_AppendResult(interp, "not enough free memory for image buffer",
		(char *) nullptr);
	PixmapErrorCode(interp, ORV_ERR_NOMEM);
    }
    return TCL_ERROR;
}

} // namespace

/*
 * PixmapConfigureInstance --
 *	Rebuilds the instance from its master's current strings: releases
 *	the old drawing objects, makes the window exist, maps the pixels,
 *	has the platform make the new drawing objects, and releases the old
 *	colours.
 *	Returns TCL_OK, or TCL_ERROR with a message in interp (when not
 *	null) when memory or the display's objects cannot be had; the
 *	instance then draws nothing.
 */

int
PixmapConfigureInstance(PixmapInstance *inst, Tcl_Interp *interp)
{
    PixmapMaster *m = inst->masterPtr;
    PixmapFreeBitmaps(inst, 0);
    PixmapOldColors oldColors(inst);
    if (Tk_WindowId(inst->tkwin) == None) {
	Tk_MakeWindowExist(inst->tkwin);
    }
    if (m->data == nullptr) {
	return TCL_OK;
    }

    PixmapMask mask;
    mask.width = m->width;
    mask.height = m->height;
    mask.bytesPerLine = (m->width + 7) / 8;
    int pitch;
    size_t pixelBytes;
    OrvBuffer pixelMemory, maskMemory, paintMemory;
    const size_t entries = (size_t) m->ncolors + 1;
    if (!OrvImageBytes(m->width, m->height, 4, &pitch, &pixelBytes)
	    || !pixelMemory.Allocate(pixelBytes)
	    || !maskMemory.Allocate((size_t) mask.bytesPerLine * m->height)
	    || !paintMemory.AllocateZeroed(sizeof(PixmapPaint) * entries)) {
	return PixmapNoMemory(interp);
    }
    mask.pixels = (uint32_t *) pixelMemory.Get();
    mask.data = maskMemory.Get();

    XpmCodeTable codes(m->cpp, &xpmPixmapRules);
    if (!codes.Init(nullptr)) {
	return PixmapNoMemory(interp);
    }
    for (int i = 0; i < m->ncolors; i++) {
	if (!codes.Define(m->data[1 + i], (uint32_t) i + 1, nullptr)) {
	    return PixmapNoMemory(interp);
	}
    }
    /* The instance owns its colour entries from here on. */
    if (entries <= UINT_MAX / sizeof(PixmapColor)) {
	inst->colors = (PixmapColor *) attemptckalloc(
		(unsigned) (sizeof(PixmapColor) * entries));
    }
    if (inst->colors == nullptr) {
	return PixmapNoMemory(interp);
    }
    memset(inst->colors, 0, sizeof(PixmapColor) * entries);
    inst->ncolors = m->ncolors;

    PixmapBuildState bs;
    bs.inst = inst;
    bs.master = m;
    XpmGetDisplayFacts(inst->tkwin, &bs.facts);
    bs.paint = (PixmapPaint *) paintMemory.Get();
    bs.paint[0].resolved = 1;		/* No entry: transparent. */
    Tcl_DStringInit(&bs.name);
    mask.hasTransparency = PixmapMapPixels(&bs, codes, &mask);
    Tcl_DStringFree(&bs.name);

    return PixmapBuildBitmaps(interp, m, inst, &mask);
}

/*
 * PixmapGet --
 *	Tk's get procedure: the instance of the image for the window, shared
 *	with the window's other uses or newly built.  A build that fails is
 *	reported as a background error (the instance then draws nothing).
 */

ClientData
PixmapGet(Tk_Window tkwin, ClientData clientData)
{
    PixmapMaster *m = (PixmapMaster *) clientData;
    for (PixmapInstance *inst = m->instancePtr; inst != nullptr;
	    inst = inst->nextPtr) {
	if (inst->tkwin == tkwin) {
	    inst->refCount++;
	    return inst;
	}
    }

    PixmapInstance *inst = (PixmapInstance *) ckalloc(sizeof(PixmapInstance));
    inst->refCount = 1;
    inst->masterPtr = m;
    inst->tkwin = tkwin;
    inst->pixmap = None;
    inst->colors = nullptr;
    inst->ncolors = 0;
    inst->nextPtr = m->instancePtr;
    m->instancePtr = inst;
    PixmapAllocPlatformData(m, inst);

    /* The caller (a widget being configured) owns the result. */
    Tcl_InterpState saved = Tcl_SaveInterpState(m->interp, TCL_OK);
    Tcl_ResetResult(m->interp);
    if (PixmapConfigureInstance(inst, m->interp) != TCL_OK) {
	Tcl_BackgroundException(m->interp, TCL_ERROR);
    }
    Tcl_RestoreInterpState(m->interp, saved);

    if (inst->nextPtr == nullptr) {
	if (m->data != nullptr) {
	    Tk_ImageChanged(m->tkMaster, 0, 0, m->width, m->height,
		    m->width, m->height);
	} else {
	    Tk_ImageChanged(m->tkMaster, 0, 0, 0, 0, 0, 0);
	}
    }
    return inst;
}

/*
 * PixmapFree --
 *	Tk's free procedure: drops one use of the instance, and frees it with
 *	its drawing objects and colours when it was the last.  The window may
 *	be gone already; only the display is used.
 */

void
PixmapFree(ClientData clientData, Display *)
{
    PixmapInstance *inst = (PixmapInstance *) clientData;
    if (--inst->refCount > 0) {
	return;
    }
    PixmapFreeBitmaps(inst, 1);
    PixmapOldColors(inst).Release();

    PixmapMaster *m = inst->masterPtr;
    PixmapInstance **link = &m->instancePtr;
    while (*link != inst) {
	link = &(*link)->nextPtr;
    }
    *link = inst->nextPtr;
    ckfree((char *) inst);
}
