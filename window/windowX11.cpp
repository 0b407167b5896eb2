/*
 * windowX11.cpp --
 *
 *	The screen capture of the format "window" on X11.  One XGetImage of
 *	the whole window in ZPixmap format, turned into the picture layout of
 *	window.h: through the visual's red, green and blue masks for
 *	TrueColor and DirectColor (DirectColor through the colour map of each
 *	channel), and through the window's colour map for the visuals whose
 *	pixels index one (PseudoColor, StaticColor, GrayScale, StaticGray).
 *	X errors raised on the way (BadMatch for a window that is not
 *	viewable or not wholly on the screen) are trapped and make the
 *	capture fail instead of ending the application.
 */

#include <stdint.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "orvX11.h"
#include "window.h"

namespace {

/* An XImage, destroyed when the owner ends unless released. */
class WindowXImage {
public:
    explicit WindowXImage(XImage *i) : image(i) {}
    WindowXImage(const WindowXImage &) = delete;
    WindowXImage &operator=(const WindowXImage &) = delete;
    ~WindowXImage() {
	if (image != nullptr) {
	    XDestroyImage(image);
	}
    }
    XImage *Get() const { return image; }
    /* Hands the image over to the caller. */
    XImage *Release() {
	XImage *i = image;
	image = nullptr;
	return i;
    }

private:
    XImage *image;		/* The image, or null. */
};

/*
 * WindowWord --
 *	The 32-bit word whose bytes in memory are blue, green, red and 0: one
 *	pixel of the picture, on hosts of either byte order.
 */

inline uint32_t
WindowWord(unsigned red, unsigned green, unsigned blue)
{
    unsigned char bytes[4] = {(unsigned char) blue, (unsigned char) green,
	(unsigned char) red, 0};
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

/*
 * WindowFetch --
 *	The pixel value of Bytes bytes at p, most significant byte first when
 *	Msb is true.
 */

template <int Bytes, bool Msb>
inline uint32_t
WindowFetch(const unsigned char *p)
{
    if (Bytes == 1) {
	return p[0];
    }
    if (Bytes == 2) {
	return Msb ? (uint32_t) p[0] << 8 | p[1] : (uint32_t) p[1] << 8 | p[0];
    }
    if (Bytes == 3) {
	return Msb ? (uint32_t) p[0] << 16 | (uint32_t) p[1] << 8 | p[2]
		: (uint32_t) p[2] << 16 | (uint32_t) p[1] << 8 | p[0];
    }
    return Msb ? (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16
	    | (uint32_t) p[2] << 8 | p[3]
	    : (uint32_t) p[3] << 24 | (uint32_t) p[2] << 16
	    | (uint32_t) p[1] << 8 | p[0];
}

/* The widest channel field looked up whole: wider fields (which no
 * screen has) are looked up by their top 12 bits. */
#define WINDOW_CHANNEL_BITS 12

/* The deepest pixels mapped through one table of every pixel value
 * (65536 entries). */
#define WINDOW_TABLE_DEPTH 16

/*
 * One colour channel of a TrueColor or DirectColor visual: where its
 * field lies in a pixel value, and a table from the field's value to the
 * channel's byte placed in a picture word.
 */

struct WindowChannel {
    int shift = 0;		/* Right shift that brings the (used part
				 * of the) field to bit 0. */
    int drop = 0;		/* Low bits of the field not used (fields
				 * wider than WINDOW_CHANNEL_BITS). */
    int bits = 0;		/* Bits of the field that index the table,
				 * 0..WINDOW_CHANNEL_BITS. */
    uint32_t mask = 0;		/* (1 << bits) - 1. */
    uint32_t table[1 << WINDOW_CHANNEL_BITS];
				/* Word of each index, 0..mask. */

    /* Takes the field's place from the visual's mask of the channel. */
    void Place(unsigned long visualMask) {
	if (visualMask == 0) {
	    return;
	}
	int low = 0;
	while (!(visualMask >> low & 1)) {
	    low++;
	}
	int width = 0;
	while (low + width < (int) (8 * sizeof(unsigned long))
		&& (visualMask >> (low + width) & 1)) {
	    width++;
	}
	drop = width > WINDOW_CHANNEL_BITS ? width - WINDOW_CHANNEL_BITS : 0;
	bits = width - drop;
	shift = low + drop;
	mask = ((uint32_t) 1 << bits) - 1;
    }
    uint32_t Map(uint32_t value) const {
	return table[value >> shift & mask];
    }
};

/*
 * How the pixel values of one capture become picture words: one table of
 * every value for pixels of up to WINDOW_TABLE_DEPTH bits, three channel
 * tables for deeper TrueColor and DirectColor pixels.
 */

struct WindowColorMap {
    int depth = 0;		/* Bits of a pixel value that count. */
    bool byChannel = false;	/* Map through the channels, not table. */
    OrvBuffer table;		/* uint32_t word of each of the
				 * 1 << depth values (!byChannel). */
    WindowChannel channel[3];	/* Red, green, blue (byChannel). */
};

/* Maps values through the table of every value. */
struct WindowTableMapper {
    const uint32_t *table;	/* The table. */
    uint32_t mask;		/* (1 << depth) - 1. */
    uint32_t operator()(uint32_t v) const { return table[v & mask]; }
};

/* Maps values through the three channel tables. */
struct WindowChannelMapper {
    const WindowChannel *c;	/* Red, green and blue. */
    uint32_t operator()(uint32_t v) const {
	return c[0].Map(v) | c[1].Map(v) | c[2].Map(v);
    }
};

/*
 * WindowChannelTables --
 *	Fills the three channel tables of a TrueColor visual (the channel's
 *	intensity, scaled to 16 bits as the server does, top byte) or of a
 *	DirectColor visual (the channel's entries of the colour map).
 *	Returns false when there is no memory for the query.
 */

bool
WindowChannelTables(Display *display, Colormap colormap, Visual *visual,
	WindowColorMap *map)
{
    const unsigned long masks[3] = {
	visual->red_mask, visual->green_mask, visual->blue_mask
    };
    int size = 0;		/* Largest table, in entries. */
    for (int k = 0; k < 3; k++) {
	map->channel[k].Place(masks[k]);
	int n = 1 << map->channel[k].bits;
	if (n > size) {
	    size = n;
	}
    }
    /* Places the byte of channel k in a picture word. */
    auto word = [](int k, unsigned v) {
	return k == 0 ? WindowWord(v, 0, 0)
		: k == 1 ? WindowWord(0, v, 0) : WindowWord(0, 0, v);
    };

    if (visual->c_class == DirectColor) {
	OrvBuffer mem;
	if (!mem.Allocate(sizeof(XColor) * (size_t) size)) {
	    return false;
	}
	XColor *colors = (XColor *) mem.Get();
	for (int i = 0; i < size; i++) {
	    unsigned long pixel = 0;
	    for (int k = 0; k < 3; k++) {
		const WindowChannel &c = map->channel[k];
		unsigned long index = (unsigned long) i > c.mask ? c.mask
			: (unsigned long) i;
		pixel |= index << c.shift;
	    }
	    colors[i].pixel = pixel;
	}
	XQueryColors(display, colormap, colors, size);
	for (int k = 0; k < 3; k++) {
	    WindowChannel &c = map->channel[k];
	    for (uint32_t i = 0; i <= c.mask; i++) {
		unsigned short v = k == 0 ? colors[i].red
			: k == 1 ? colors[i].green : colors[i].blue;
		c.table[i] = word(k, v >> 8);
	    }
	}
	return true;
    }

    for (int k = 0; k < 3; k++) {
	WindowChannel &c = map->channel[k];
	uint64_t full = ((uint64_t) 1 << (c.bits + c.drop)) - 1;
	for (uint32_t i = 0; i <= c.mask; i++) {
	    uint64_t field = (uint64_t) i << c.drop;
	    unsigned v = full == 0 ? 0 : (unsigned) (field * 65535 / full) >> 8;
	    c.table[i] = word(k, v);
	}
    }
    return true;
}

/*
 * WindowColorMapInit --
 *	Sets up the mapping of pixel values of the given depth for the
 *	window's visual and colour map.  Returns false for a visual it cannot
 *	map (pixels indexing a colour map deeper than WINDOW_TABLE_DEPTH
 *	bits) or when memory or the colour map fail it.
 */

bool
WindowColorMapInit(Display *display, Colormap colormap, Visual *visual,
	int depth, WindowColorMap *map)
{
    map->depth = depth;
    bool channels = visual->c_class == TrueColor
	    || visual->c_class == DirectColor;
    if (channels && !WindowChannelTables(display, colormap, visual, map)) {
	return false;
    }
    if (depth > WINDOW_TABLE_DEPTH) {
	map->byChannel = true;
	return channels;
    }

    uint32_t count = (uint32_t) 1 << depth;
    if (!map->table.Allocate(sizeof(uint32_t) * (size_t) count)) {
	return false;
    }
    uint32_t *table = (uint32_t *) map->table.Get();
    if (channels) {
	WindowChannelMapper m = {map->channel};
	for (uint32_t v = 0; v < count; v++) {
	    table[v] = m(v);
	}
	return true;
    }

    /* Each value names an entry of the colour map; values beyond the
     * map's size show black. */
    uint32_t entries = visual->map_entries > 0
	    ? (uint32_t) visual->map_entries : 0;
    if (entries > count) {
	entries = count;
    }
    memset(table, 0, sizeof(uint32_t) * (size_t) count);
    if (entries == 0) {
	return true;
    }
    OrvBuffer mem;
    if (!mem.Allocate(sizeof(XColor) * (size_t) entries)) {
	return false;
    }
    XColor *colors = (XColor *) mem.Get();
    for (uint32_t i = 0; i < entries; i++) {
	colors[i].pixel = i;
    }
    XQueryColors(display, colormap, colors, (int) entries);
    for (uint32_t i = 0; i < entries; i++) {
	table[i] = WindowWord(colors[i].red >> 8, colors[i].green >> 8,
		colors[i].blue >> 8);
    }
    return true;
}

/*
 * WindowConvertRows --
 *	Turns every pixel of the image (Bytes bytes each, most significant
 *	first when Msb) into a picture word, row y going to out + y * pitch.
 */

template <int Bytes, bool Msb, typename Mapper>
void
WindowConvertRows(const XImage *image, Mapper map, uint32_t *out,
	size_t pitch)
{
    for (int y = 0; y < image->height; y++) {
	const unsigned char *p = (const unsigned char *) image->data
		+ (size_t) y * image->bytes_per_line;
	uint32_t *o = out + y * pitch;
	for (int x = 0; x < image->width; x++, p += Bytes) {
	    o[x] = map(WindowFetch<Bytes, Msb>(p));
	}
    }
}

/* Chooses the loop for the image's pixel size and byte order. */
template <typename Mapper>
void
WindowConvertImage(XImage *image, Mapper map, uint32_t *out, size_t pitch)
{
    bool msb = image->byte_order == MSBFirst;
    switch (image->bits_per_pixel) {
    case 8:
	WindowConvertRows<1, false>(image, map, out, pitch);
	return;
    case 16:
	msb ? WindowConvertRows<2, true>(image, map, out, pitch)
		: WindowConvertRows<2, false>(image, map, out, pitch);
	return;
    case 24:
	msb ? WindowConvertRows<3, true>(image, map, out, pitch)
		: WindowConvertRows<3, false>(image, map, out, pitch);
	return;
    case 32:
	msb ? WindowConvertRows<4, true>(image, map, out, pitch)
		: WindowConvertRows<4, false>(image, map, out, pitch);
	return;
    }
    /* Pixels of other sizes (1, 4, 12 ... bits): through Xlib. */
    for (int y = 0; y < image->height; y++) {
	for (int x = 0; x < image->width; x++) {
	    out[y * pitch + x] = map((uint32_t) XGetPixel(image, x, y));
	}
    }
}

/*
 * WindowIsPictureLayout --
 *	True when the image's bytes already are the picture: 32-bit pixels,
 *	least significant byte first, red, green and blue in the bytes 2, 1
 *	and 0, rows without a gap.
 */

bool
WindowIsPictureLayout(const XImage *image, const Visual *visual)
{
    return visual->c_class == TrueColor && image->bits_per_pixel == 32
	    && image->byte_order == LSBFirst
	    && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00
	    && visual->blue_mask == 0xff
	    && image->bytes_per_line == 4 * image->width;
}

/* A rectangle in the coordinates of the window captured. */
struct WindowRect {
    int x, y;			/* Top left corner. */
    int width, height;		/* Size; empty when either is <= 0. */
};

/* Cuts r to the rectangle from (x0, y0) to (x1, y1), ends excluded. */
void
WindowIntersect(WindowRect *r, long x0, long y0, long x1, long y1)
{
    long left = r->x > x0 ? r->x : x0;
    long top = r->y > y0 ? r->y : y0;
    long right = (long) r->x + r->width < x1 ? (long) r->x + r->width : x1;
    long bottom = (long) r->y + r->height < y1 ? (long) r->y + r->height
	    : y1;
    r->x = (int) left;
    r->y = (int) top;
    r->width = right > left ? (int) (right - left) : 0;
    r->height = bottom > top ? (int) (bottom - top) : 0;
}

/*
 * WindowVisiblePart --
 *	The part of the window's area (r holds its whole area on entry) that
 *	lies inside every ancestor up to the root window, the screen: the
 *	part that X lets a capture take.  Returns false when the window is
 *	not viewable or nothing of it is on the screen.  X errors are the
 *	caller's trap's.
 */

bool
WindowVisiblePart(Display *display, Window xid, WindowRect *r)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xid, &attributes)
	    || attributes.map_state != IsViewable) {
	return false;
    }
    long originX = 0, originY = 0;	/* The window's origin in the
					 * coordinates of w's parent. */
    Window w = xid;
    for (;;) {
	Window root, parent, *children = nullptr;
	unsigned int count;
	if (!XQueryTree(display, w, &root, &parent, &children, &count)) {
	    return false;
	}
	if (children != nullptr) {
	    XFree(children);
	}
	if (parent == None) {
	    break;
	}
	Window ignored;
	int x, y;
	unsigned int width, height, border, depth;
	if (!XGetGeometry(display, w, &ignored, &x, &y, &width, &height,
		&border, &depth)) {
	    return false;
	}
	originX += x + (long) border;
	originY += y + (long) border;
	if (!XGetGeometry(display, parent, &ignored, &x, &y, &width, &height,
		&border, &depth)) {
	    return false;
	}
	WindowIntersect(r, -originX, -originY, (long) width - originX,
		(long) height - originY);
	if (r->width <= 0 || r->height <= 0) {
	    return false;
	}
	w = parent;
    }
    return true;
}

/*
 * WindowConvertInto --
 *	Makes the picture of a window of width x height pixels from an image
 *	of the part of it at (x, y); pixels outside the part are black.
 *	Returns false when memory or the colour map fail.
 */

bool
WindowConvertInto(Tk_Window tkwin, XImage *image, int x, int y, int width,
	int height, WindowPicture *picture, OrvXErrorTrap *trap)
{
    WindowColorMap map;
    if (!WindowColorMapInit(Tk_Display(tkwin), Tk_Colormap(tkwin),
	    Tk_Visual(tkwin), image->depth, &map) || trap->Failed()) {
	return false;
    }
    size_t total = (size_t) width * height * 4;
    bool whole = image->width == width && image->height == height;
    if (!(whole ? picture->converted.Allocate(total)
	    : picture->converted.AllocateZeroed(total))) {
	return false;
    }
    uint32_t *out = (uint32_t *) picture->converted.Get()
	    + (size_t) y * width + x;
    if (map.byChannel) {
	WindowConvertImage(image, WindowChannelMapper{map.channel}, out,
		(size_t) width);
    } else {
	WindowConvertImage(image, WindowTableMapper{
	    (const uint32_t *) map.table.Get(),
	    (uint32_t) (((uint64_t) 1 << map.depth) - 1)}, out,
	    (size_t) width);
    }
    picture->pixels = picture->converted.Get();
    picture->width = width;
    picture->height = height;
    return true;
}

} // namespace

bool
WindowGrabPixels(Tk_Window tkwin, WindowPicture *picture)
{
    Display *display = Tk_Display(tkwin);
    Window xid = Tk_WindowId(tkwin);
    int width = Tk_Width(tkwin);
    int height = Tk_Height(tkwin);
    /* X windows are at most 65535 pixels wide and tall. */
    if (xid == None || width <= 0 || height <= 0 || width > 65535
	    || height > 65535) {
	return false;
    }

    OrvXErrorTrap trap(display);
    WindowXImage image(XGetImage(display, xid, 0, 0, (unsigned) width,
	    (unsigned) height, AllPlanes, ZPixmap));
    XImage *im = image.Get();
    if (im != nullptr && !trap.Failed() && im->width == width
	    && im->height == height && im->data != nullptr) {
	if (WindowIsPictureLayout(im, Tk_Visual(tkwin))) {
	    picture->pixels = (const unsigned char *) im->data;
	    picture->width = width;
	    picture->height = height;
	    picture->platform = image.Release();
	    return true;
	}
	return WindowConvertInto(tkwin, im, 0, 0, width, height, picture,
		&trap);
    }

    /* X copies only what lies on the screen (BadMatch otherwise): copy the
     * part of the window that does. */
    trap.Reset();
    WindowRect part = {0, 0, width, height};
    if (!WindowVisiblePart(display, xid, &part) || trap.Failed()) {
	return false;
    }
    WindowXImage partImage(XGetImage(display, xid, part.x, part.y,
	    (unsigned) part.width, (unsigned) part.height, AllPlanes,
	    ZPixmap));
    im = partImage.Get();
    if (im == nullptr || trap.Failed() || im->width != part.width
	    || im->height != part.height || im->data == nullptr) {
	return false;
    }
    return WindowConvertInto(tkwin, im, part.x, part.y, width, height,
	    picture, &trap);
}

void
WindowReleasePixels(WindowPicture *picture)
{
    if (picture->platform != nullptr) {
	XDestroyImage((XImage *) picture->platform);
	picture->platform = nullptr;
    }
    picture->pixels = nullptr;
}
