/*
 * pixmap.h --
 *
 *	The image type "pixmap": an image defined by XPM text (-data or
 *	-file) and drawn, in every window that shows it, from a native pixmap
 *	in that window's colours through a mask of its opaque pixels.  The
 *	records shared by the image and its command (pixmapImage.cpp), the
 *	text and its header (pixmapRead.cpp, over the XPM text parser of
 *	xpm/xpmText.h), the instances (pixmapInstance.cpp) and the
 *	platform's drawing (pixmapX11.cpp).  The image calls the others,
 *	the instances call the platform's drawing, and none calls back.
 */

#ifndef ORV_PIXMAP_H
#define ORV_PIXMAP_H

#include <stdint.h>

#include "orvUtil.h"

struct PixmapInstance;
struct PixmapPlatformData;

enum {
    /* The longest side of an image: X sizes and coordinates of drawables
     * are 16-bit, and a copy can only start at a signed 16-bit position. */
    PIXMAP_MAX_SIDE = 32767
};

/*
 * One pixmap image.  Whenever data is set it holds exactly 1 + ncolors +
 * height strings (header, colour entries, rows), and width, height,
 * ncolors and cpp are the numbers of its header.
 */

typedef struct PixmapMaster {
    Tk_ImageMaster tkMaster;	/* Tk's token for the image; null once
				 * deletion has begun. */
    Tcl_Interp *interp;		/* The interpreter that owns the image. */
    Tcl_Command imageCmd;	/* The image's command; null once the
				 * command is gone. */
    char *fileString;		/* Value of -file, or null. */
    char *dataString;		/* Value of -data, or null. */
    int width, height;		/* Image size from the XPM header. */
    int ncolors;		/* Number of colour entries. */
    int cpp;			/* Characters per pixel. */
    char **data;		/* The XPM strings in order, one allocation
				 * made by Tcl_SplitList, or null. */
    int isDataAlloced;		/* 1 once data belongs to the master. */
    struct PixmapInstance *instancePtr;
				/* First instance; new ones at the front. */
} PixmapMaster;

/* A colour entry of an instance. */
typedef struct PixmapColor {
    XColor *colorPtr;		/* The colour from Tk_GetColor, or null for
				 * a transparent entry (and for an entry
				 * that an earlier one with the same code
				 * hides). */
} PixmapColor;

/*
 * One window's picture of a pixmap image, shared by every use of the
 * image in that window.
 */

typedef struct PixmapInstance {
    int refCount;		/* Number of users; freed at 0. */
    PixmapMaster *masterPtr;	/* The image. */
    Tk_Window tkwin;		/* The window that shows the image. */
    Pixmap pixmap;		/* The painted colours, width x height, in
				 * the window's depth; None before the first
				 * build and when the display could not give
				 * one. */
    struct PixmapInstance *nextPtr;
				/* Next instance of the same master. */
    PixmapColor *colors;	/* The colour entries, or null. */
    int ncolors;		/* Entries in colors: the count it was built
				 * with, so that it is released with it. */
    struct PixmapPlatformData *platformData;
				/* The platform's drawing objects. */
} PixmapInstance;

/*
 * The client-side pictures of one build, handed to the platform: the
 * pixel value of every pixel and the mask of the opaque ones.
 */

typedef struct PixmapMask {
    int width, height;		/* Of the image. */
    int bytesPerLine;		/* (width + 7) / 8. */
    unsigned char *data;	/* bytesPerLine x height mask bytes: the bit
				 * of pixel (x, y) is 0x80 >> (x % 8) in byte
				 * y * bytesPerLine + x / 8; 1 opaque. */
    uint32_t *pixels;		/* width x height pixel values of the
				 * window's visual, row after row; 0 where a
				 * pixel is transparent. */
    int hasTransparency;	/* Nonzero when a mask bit is 0. */
} PixmapMask;

/* pixmapImage.cpp: the image type record. */
extern Tk_ImageType pixmapImageType;

/* Sets the error code ORV PIXMAP kind (when interp is not null). */
inline void
PixmapErrorCode(Tcl_Interp *interp, const char *kind)
{
    if (interp != nullptr) {
	Tcl_SetErrorCode(interp, "ORV", "PIXMAP", kind, (char *) nullptr);
    }
}

/* pixmapRead.cpp: the text parser. */
char **PixmapParseText(Tcl_Interp *interp, char *text, int *countPtr);
int PixmapParseHeader(Tcl_Interp *interp, const char *name, char **strings,
	int count, int *widthPtr, int *heightPtr, int *ncolorsPtr,
	int *cppPtr);

/* pixmapInstance.cpp: Tk's get and free procedures, and the build. */
ClientData PixmapGet(Tk_Window tkwin, ClientData clientData);
void PixmapFree(ClientData clientData, Display *display);
int PixmapConfigureInstance(PixmapInstance *instancePtr,
	Tcl_Interp *interp);

/*
 * The platform's drawing (pixmapX11.cpp on X11).
 */

/* Gives the instance its empty record of drawing objects. */
void PixmapAllocPlatformData(PixmapMaster *masterPtr,
	PixmapInstance *instancePtr);

/*
 * Makes the instance's pixmap and drawing objects from the pictures of a
 * build.  Returns TCL_OK, or TCL_ERROR with a message in interp when the
 * display cannot give them (the instance then has none and draws
 * nothing).
 */
int PixmapBuildBitmaps(Tcl_Interp *interp, PixmapMaster *masterPtr,
	PixmapInstance *instancePtr, const PixmapMask *mask);

/* Tk's display procedure: draws a part of the image into a drawable. */
void PixmapDisplay(ClientData clientData, Display *display,
	Drawable drawable, int imageX, int imageY, int width, int height,
	int drawableX, int drawableY);

/* Releases the instance's pixmap and drawing objects, and the record
 * itself when freeRecord is set. */
void PixmapFreeBitmaps(PixmapInstance *instancePtr, int freeRecord);

#endif /* ORV_PIXMAP_H */
