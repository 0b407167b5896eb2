/*
 * pixmapX11.cpp --
 *
 *	The X11 drawing of pixmap instances.  A build makes the instance's
 *	colour pixmap, in the window's depth, from one client-side XImage of
 *	the pixel values and one XPutImage; when a pixel is transparent it
 *	also makes a depth-1 mask from the mask bits (the mask record holds
 *	the leftmost pixel in the most significant bit, the XImage says so,
 *	and Xlib turns it into the server's bit order).  The display
 *	procedure copies with a GC whose clip mask is that mask, its origin
 *	placed so that the mask lies over the image, so that pixels whose
 *	mask bit is 0 leave the destination as it was; without transparent
 *	pixels there is no mask, and a display is one plain copy.
 *
 *	The server may refuse objects this large, and an X error would end
 *	the application: the build runs under an error handler and waits for
 *	the server's answer, and a refusal frees what was made and fails with
 *	a message.
 */

#include <stdio.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "orvX11.h"
#include "pixmap.h"

struct PixmapPlatformData {
    Display *display;		/* Display of the objects; null before the
				 * first build. */
    Pixmap mask;		/* Depth-1 mask, 1 for opaque pixels, or
				 * None when no pixel is transparent. */
    GC gc;			/* Copies from the pixmap, clipped by the
				 * mask when there is one; null before. */
};

namespace {

/* The bits per pixel and scan-line pad of the display's pixmaps of a
 * depth; false when the display has no such format. */
bool
PixmapFormatOf(Display *display, int depth, int *bitsPtr, int *padPtr)
{
    int count;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; formats != nullptr && i < count && !found; i++) {
	if (formats[i].depth == depth) {
	    *bitsPtr = formats[i].bits_per_pixel;
	    *padPtr = formats[i].scanline_pad;
	    found = true;
	}
    }
    if (formats != nullptr) {
	XFree(formats);
    }
    return found;
}

/*
 * PixmapColorImage --
 *	Lays out the XImage of the build's pixel values for a pixmap of the
 *	window's depth: the values themselves at 32 bits per pixel, else a
 *	copy in the display's pixel size, made in converted.  Returns false
 *	when the display has no format for the depth or memory for the copy
 *	cannot be had.
 */

bool
PixmapColorImage(Tk_Window tkwin, const PixmapMask *mask, XImage *image,
	OrvBuffer &converted)
{
    Display *display = Tk_Display(tkwin);
    const int depth = Tk_Depth(tkwin);
    const int width = mask->width, height = mask->height;
    int bits = 0, pad = 0;
    if (!PixmapFormatOf(display, depth, &bits, &pad) || bits <= 0
	    || pad <= 0) {
	return false;
    }
    const Visual *visual = Tk_Visual(tkwin);
    const int hostOrder = OrvBase_IsLittleEndian() ? LSBFirst : MSBFirst;
    memset(image, 0, sizeof(XImage));
    image->width = width;
    image->height = height;
    image->xoffset = 0;
    image->format = ZPixmap;
    image->byte_order = hostOrder;
    image->bitmap_unit = BitmapUnit(display);
    image->bitmap_bit_order = BitmapBitOrder(display);
    image->depth = depth;
    image->bits_per_pixel = bits;
    image->red_mask = visual->red_mask;
    image->green_mask = visual->green_mask;
    image->blue_mask = visual->blue_mask;

    if (bits == 32) {
	image->bitmap_pad = 32;
	image->bytes_per_line = width * 4;
	image->data = (char *) mask->pixels;
	return XInitImage(image) != 0;
    }

    /* A copy in the display's pixel size, rows padded as it says. */
    long long lineBits = ((long long) width * bits + pad - 1) / pad * pad;
    long long size = lineBits / 8 * height;
    if (size > INT_MAX || !converted.Allocate((size_t) size)) {
	return false;
    }
    image->bitmap_pad = pad;
    image->bytes_per_line = (int) (lineBits / 8);
    image->data = (char *) converted.Get();
    if (XInitImage(image) == 0) {
	return false;
    }
    for (int y = 0; y < height; y++) {
	const uint32_t *in = mask->pixels + (size_t) y * width;
	unsigned char *row = converted.Get()
		+ (size_t) y * image->bytes_per_line;
	if (bits == 16) {
	    uint16_t *out = (uint16_t *) row;
	    for (int x = 0; x < width; x++) {
		out[x] = (uint16_t) in[x];
	    }
	} else if (bits == 8) {
	    for (int x = 0; x < width; x++) {
		row[x] = (unsigned char) in[x];
	    }
	} else {
	    /* Pixel sizes of rare displays. */
	    for (int x = 0; x < width; x++) {
		XPutPixel(image, x, y, in[x]);
	    }
	}
    }
    return true;
}

/* Lays out the XImage of the mask bits: one bit per pixel, the leftmost
 * in the most significant bit of a byte, 1 opaque. */
bool
PixmapMaskImage(const PixmapMask *mask, XImage *image)
{
    memset(image, 0, sizeof(XImage));
    image->width = mask->width;
    image->height = mask->height;
    image->xoffset = 0;
    image->format = XYBitmap;
    image->data = (char *) mask->data;
    image->byte_order = MSBFirst;
    image->bitmap_unit = 8;
    image->bitmap_bit_order = MSBFirst;
    image->bitmap_pad = 8;
    image->depth = 1;
    image->bytes_per_line = mask->bytesPerLine;
    image->bits_per_pixel = 1;
    return XInitImage(image) != 0;
}

/* Appends the message for a build that the display refused, with its
 * error code.  Returns TCL_ERROR. */
int
PixmapRefused(Tcl_Interp *interp, const PixmapMask *mask)
{
    if (interp != nullptr) {
	char text[120];
	snprintf(text, sizeof(text),
		"couldn't create a %d x %d pixmap: the display refused it",
		mask->width, mask->height);
	Tcl_AppendResult(interp, text, (char *) nullptr);
	PixmapErrorCode(interp, ORV_ERR_DISPLAY);
    }
    return TCL_ERROR;
}

} // namespace

void
PixmapAllocPlatformData(PixmapMaster *, PixmapInstance *inst)
{
    PixmapPlatformData *pd =
	    (PixmapPlatformData *) ckalloc(sizeof(PixmapPlatformData));
    pd->display = nullptr;
    pd->mask = None;
    pd->gc = nullptr;
    inst->platformData = pd;
}

/*
 * PixmapBuildBitmaps --
 *	Makes the instance's colour pixmap, its GC and (with transparent
 *	pixels) its mask from the build's pictures.  Returns TCL_OK, or
 *	TCL_ERROR with a message when memory for the image cannot be had or
 *	the server refuses an object; the instance then has none.
 */

int
PixmapBuildBitmaps(Tcl_Interp *interp, PixmapMaster *, PixmapInstance *inst,
	const PixmapMask *mask)
{
    Tk_Window tkwin = inst->tkwin;
    Display *display = Tk_Display(tkwin);
    PixmapPlatformData *pd = inst->platformData;
    const unsigned width = (unsigned) mask->width;
    const unsigned height = (unsigned) mask->height;

    XImage colors, bits;
    OrvBuffer converted;
    if (!PixmapColorImage(tkwin, mask, &colors, converted)
	    || !PixmapMaskImage(mask, &bits)) {
	if (interp != nullptr) {
	    Tcl_AppendResult(interp, "not enough free memory for image buffer",
		    (char *) nullptr);
	    PixmapErrorCode(interp, ORV_ERR_NOMEM);
	}
	return TCL_ERROR;
    }

    OrvXErrorTrap trap(display);
    pd->display = display;
    inst->pixmap = Tk_GetPixmap(display, Tk_WindowId(tkwin), (int) width,
	    (int) height, Tk_Depth(tkwin));
    XGCValues values;
    values.graphics_exposures = False;
    pd->gc = XCreateGC(display, inst->pixmap, GCGraphicsExposures, &values);
    XPutImage(display, inst->pixmap, pd->gc, &colors, 0, 0, 0, 0, width,
	    height);
    if (mask->hasTransparency) {
	pd->mask = Tk_GetPixmap(display, Tk_WindowId(tkwin), (int) width,
		(int) height, 1);
	values.foreground = 1;
	values.background = 0;
	GC maskGC = XCreateGC(display, pd->mask,
		GCForeground | GCBackground | GCGraphicsExposures, &values);
	XPutImage(display, pd->mask, maskGC, &bits, 0, 0, 0, 0, width,
		height);
	XFreeGC(display, maskGC);
	XSetClipMask(display, pd->gc, pd->mask);
    }
    if (trap.Failed()) {
	PixmapFreeBitmaps(inst, 0);
	return PixmapRefused(interp, mask);
    }
    return TCL_OK;
}

/*
 * PixmapDisplay --
 *	Tk's display procedure: copies the part imageX, imageY, width x
 *	height of the image to drawableX, drawableY, through the mask when
 *	there is one.  An instance without a pixmap draws nothing.
 */

void
PixmapDisplay(ClientData clientData, Display *display, Drawable drawable,
	int imageX, int imageY, int width, int height, int drawableX,
	int drawableY)
{
    PixmapInstance *inst = (PixmapInstance *) clientData;
    PixmapPlatformData *pd = inst->platformData;
    if (inst->pixmap == None) {
	return;
    }
    if (pd->mask != None) {
	XSetClipOrigin(display, pd->gc, drawableX - imageX,
		drawableY - imageY);
    }
    XCopyArea(display, inst->pixmap, drawable, pd->gc, imageX, imageY,
	    (unsigned) width, (unsigned) height, drawableX, drawableY);
}

void
PixmapFreeBitmaps(PixmapInstance *inst, int freeRecord)
{
    PixmapPlatformData *pd = inst->platformData;
    if (pd == nullptr) {
	return;
    }
    if (pd->display != nullptr) {
	if (pd->gc != nullptr) {
	    XFreeGC(pd->display, pd->gc);
	}
	if (pd->mask != None) {
	    Tk_FreePixmap(pd->display, pd->mask);
	}
	if (inst->pixmap != None) {
	    Tk_FreePixmap(pd->display, inst->pixmap);
	}
    }
    pd->display = nullptr;
    pd->gc = nullptr;
    pd->mask = None;
    inst->pixmap = None;
    if (freeRecord) {
	ckfree((char *) pd);
	inst->platformData = nullptr;
    }
}
