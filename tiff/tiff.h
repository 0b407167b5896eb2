/*
 * tiff.h --
 *
 *	What the files of the TIFF plug-in share: the binding of libtiff
 *	through the table of the package orvtiff (see orvTiff.h), the file
 *	that libtiff reads and writes through our client procedures (a
 *	channel, bytes in memory, or a growing buffer for a write), its error
 *	record, and the workers that tiffEntry.cpp's traits hand to the
 *	skeleton.
 *
 *	libtiff reports errors by return values and through a handler per
 *	open file: ours keeps the first message of the call, and the worker
 *	that saw the failure puts it into the interpreter result.  Warnings
 *	are dropped.  No recovery point is needed.
 */

#ifndef ORV_TIFF_PLUGIN_H
#define ORV_TIFF_PLUGIN_H

#include "orvPhoto.h"
#include "orvWhole.h"
#include "orvTiff.h"

/* The kind word of errors that libtiff reports. */
#define ORV_ERR_LIBTIFF "LIBTIFF"

/*
 * TiffBindLibrary --
 *	Requires the package orvtiff and stores its table for every later
 *	libtiff call.  Returns TCL_OK, or TCL_ERROR with Tcl's package message
 *	(none when the package hands out no table).
 */
int TiffBindLibrary(Tcl_Interp *interp);

/* State of one match or read call. */
typedef OrvPlainState TiffReadState;

/*
 * The file of one call as libtiff sees it, and the owner of the open
 * TIFF handle: the destructor closes it.  A read takes a seekable
 * channel as it is and other data whole in memory; a write goes into a
 * growing buffer, which is copied to the output once libtiff is done.
 */

class TiffFile {
public:
    TiffFile() = default;
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;
    ~TiffFile() { Close(); }

    /*
     * OpenRead --
     *	Opens the data of in for reading: a channel in place when it can
     *	seek (from where it stands), else the whole data in memory.
     *	Returns TCL_OK, or TCL_ERROR with a message (the data is not TIFF,
     *	libtiff refused its header, no memory).
     */
    int OpenRead(Tcl_Interp *interp, OrvReader *in, const char *name);

    /*
     * OpenWrite --
     *	Opens an empty file in memory for writing.  Returns TCL_OK, or
     *	TCL_ERROR with libtiff's message.
     */
    int OpenWrite(Tcl_Interp *interp, const char *name);

    /*
     * MakeResident --
     *	Takes a file read from a channel whole into memory, so that other
     *	handles may read it at once (a file in memory stays as it is).
     *	Returns false, reading on from the channel, when the memory cannot
     *	be had.
     */
    bool MakeResident();

    /*
     * PrepareSame, OpenSame --
     *	A second handle over the data in memory of another file open for
     *	reading: PrepareSame takes what it needs from the other (on the
     *	interpreter's thread; false when the other is not in memory), and
     *	OpenSame opens it, calling nothing of Tcl (on any thread).
     *	OpenSame returns TCL_OK or TCL_ERROR (no message).
     */
    bool PrepareSame(const TiffFile *other);
    int OpenSame();

    /* Closes the handle (which for a write flushes it into the buffer). */
    void Close();

    TIFF *Handle() const { return tif; }
    /* The written bytes (after Close()). */
    const OrvGrowBuffer &Output() const { return out; }
    /* Bytes in the file read. */
    uint64_t Size() const { return size; }

    /*
     * Fail --
     *	Appends "what", then ": " and libtiff's first message of the call
     *	if it gave one, and sets the error code of kind.  Returns
     *	TCL_ERROR.
     */
    int Fail(Tcl_Interp *interp, const char *kind, const char *what) const;
    /* Whether libtiff reported an error during the call. */
    bool HadError() const { return message[0] != '\0'; }
    /* Forgets libtiff's message (before a step whose failure is told
     * apart). */
    void ClearError() { message[0] = '\0'; }

    /* The client procedures and the error handlers (tiffLib.cpp). */
    static tmsize_t ReadProc(thandle_t h, void *buf, tmsize_t size);
    static tmsize_t WriteProc(thandle_t h, void *buf, tmsize_t size);
    static toff_t SeekProc(thandle_t h, toff_t offset, int whence);
    static int CloseProc(thandle_t h);
    static toff_t SizeProc(thandle_t h);
    static int MapProc(thandle_t h, void **base, toff_t *size);
    static void UnmapProc(thandle_t h, void *base, toff_t size);
    static int ErrorProc(TIFF *tif, void *user, const char *module,
	    const char *fmt, va_list ap);
    static int WarningProc(TIFF *tif, void *user, const char *module,
	    const char *fmt, va_list ap);

private:
    int Open(Tcl_Interp *interp, const char *name, const char *mode);

    TIFF *tif = nullptr;		/* The open handle, or null. */
    Tcl_Channel chan = nullptr;		/* A channel read in place ... */
    Tcl_WideInt base = 0;		/* ... from this offset; or null. */
    OrvWholeData whole;			/* Else the data in memory. */
    const unsigned char *mem = nullptr;	/* Bytes read from memory. */
    uint64_t size = 0;			/* Bytes of the file. */
    uint64_t pos = 0;			/* Position in memory. */
    bool writing = false;		/* The buffer below is the file. */
    OrvGrowBuffer out;			/* The file of a write. */
    OrvGrowBuffer resident;		/* A channel's file, once in
					 * memory. */
    tmsize_t memoryLimit = 0;		/* libtiff's allocation limit. */
    bool outFailed = false;		/* The buffer could not grow. */
    char message[256] = "";		/* libtiff's first error message of
					 * the call, or empty. */
};

/*
 * The facts of one page (directory) as the reader and the info command
 * use them.
 */

struct TiffPage {
    uint32_t width, height;	/* Size in pixels as stored. */
    uint16_t samples;		/* Samples per pixel. */
    uint16_t bits;		/* Bits per sample. */
    uint16_t format;		/* SAMPLEFORMAT_... */
    uint16_t photometric;	/* PHOTOMETRIC_... */
    uint16_t compression;	/* COMPRESSION_... */
    uint16_t planar;		/* PLANARCONFIG_CONTIG or _SEPARATE. */
    uint16_t orientation;	/* ORIENTATION_... (1 when absent). */
    uint16_t inkset;		/* INKSET_... of separated images. */
    int alpha;			/* EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA
				 * of the first extra sample, else 0. */
    bool tiled;			/* Tiles rather than strips. */
};

/*
 * TiffGetPage --
 *	Reads the facts of the current directory.  Returns TCL_OK, or
 *	TCL_ERROR with a message (a zero side).
 */
int TiffGetPage(Tcl_Interp *interp, TiffFile *file, TiffPage *page);

/*
 * TiffPhotometricName, TiffCompressionName --
 *	Words for the facts and messages ("rgb", "lzw", ...; the number
 *	itself for values without a word, in buf of 16 bytes).
 */
const char *TiffPhotometricName(int photometric, char *buf);
const char *TiffCompressionName(int compression, char *buf);

/* The read options. */
struct TiffReadOptions {
    int index;			/* "-index": the page, from 0. */
    int orient;			/* "-orient": turn as the tag says. */
};

/*
 * TiffParseReadOptions --
 *	Parses "-index N" and "-orient BOOLEAN" from the format list.
 *	Returns TCL_OK, or TCL_ERROR with a message (when interp is null,
 *	none: the match takes the defaults).
 */
int TiffParseReadOptions(Tcl_Interp *interp, Tcl_Obj *format,
	TiffReadOptions *opts);


/* What the check of a write hands to the writer. */
struct TiffWriteState {
    int compression;		/* COMPRESSION_... of "-compression". */
    int quality;		/* "-quality" of JPEG compression. */
    bool alpha;			/* The block's alpha is written ... */
    int alphaOffset;		/* ... from this byte of a pixel. */
};

/*
 * The photo format "tiff".
 *
 *	Header: the match: 1 with the size of the page the options name
 *	    (turned when -orient asks; the first page's when there is no
 *	    such page, which the read then reports), or 0 when the data is
 *	    not TIFF or has a zero side.
 *	Read: reads the page the options name into the region of the photo
 *	    (tiffRead.cpp).
 *	Info: the header facts of orv::tiff::info: width and height of the
 *	    first page, pages (their number) and page (a list of a
 *	    dictionary per page: width, height, samples, bits, photometric,
 *	    compression, planar, tiled, orientation, alpha); UNRECOGNIZED
 *	    for data that is not TIFF (tiffInfo.cpp).
 *	CheckWrite: parses "-compression none|lzw|deflate|packbits|jpeg"
 *	    and "-quality 1..100" and checks the block (tiffWrite.cpp).
 *	Write: writes the block as one page of RGB or RGBA (unassociated
 *	    alpha).
 */
struct TiffTraits : OrvPhotoTraits {
    static constexpr const char *formatName = "tiff";
    static constexpr const char *errorName = "TIFF";
    static const int encoding = ORV_DATA_BYTES;
    static const int signature = 'I';	/* Intel order, "II" ... */
    static const int signature2 = 'M';	/* ... or Motorola, "MM". */
    typedef TiffReadState State;
    typedef TiffWriteState WriteState;
    ORV_PHOTO_READER;
    ORV_PHOTO_INFO;
    ORV_PHOTO_CHECK_WRITE;
    ORV_PHOTO_WRITER;
};

#endif /* ORV_TIFF_PLUGIN_H */
