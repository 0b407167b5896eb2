/*
 * orvJpeg.h --
 *
 *	The interface of the library package "orvjpeg": a table of the
 *	libjpeg functions that the JPEG plug-in calls, handed out as the
 *	client data of the package announcement.  Only the package itself
 *	links libjpeg; the plug-in includes this header, which maps every
 *	jpeg_* name it uses onto the table's slot, and so never refers to
 *	libjpeg directly.  Both sides are compiled against the same
 *	jpeglib.h, so that JPEG_LIB_VERSION, the boolean type and the record
 *	sizes agree; the library itself checks the version and the record
 *	size when an object is created.  The package defines
 *	ORV_JPEG_IMPLEMENTATION and fills the table.
 *
 *	Built like orvPng.h: one list of the functions gives the table's
 *	slots (each of the type of the function of the same name) and the
 *	package's table; the size field lets the plug-in refuse a table
 *	laid out otherwise.
 */

#ifndef ORV_JPEG_H
#define ORV_JPEG_H

#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#include "orvVersion.h"

#define ORV_JPEG_PACKAGE "orvjpeg"

/* The functions in the table, in slot order (names without "jpeg_"). */

#define ORV_JPEG_FUNCTIONS(X)						\
    X(std_error)							\
    /* Writing. */							\
    X(CreateCompress)							\
    X(destroy_compress)							\
    X(set_defaults)							\
    X(set_quality)							\
    X(set_colorspace)							\
    X(simple_progression)						\
    X(start_compress)							\
    X(write_scanlines)							\
    X(finish_compress)							\
    /* Reading. */							\
    X(CreateDecompress)							\
    X(destroy_decompress)						\
    X(read_header)							\
    X(start_decompress)							\
    X(read_scanlines)							\
    X(finish_decompress)						\
    X(abort_decompress)							\
    X(resync_to_restart)						\
    /* Added later: markers kept and written. */				\
    X(save_markers)							\
    X(write_marker)

#define ORV_JPEG_SLOT(name) decltype(&::jpeg_##name) name;

typedef struct OrvJpegStubs {
    unsigned int size;		/* sizeof(OrvJpegStubs) of the package, so
				 * that a plug-in can refuse a table laid
				 * out otherwise. */
    ORV_JPEG_FUNCTIONS(ORV_JPEG_SLOT)
} OrvJpegStubs;

#undef ORV_JPEG_SLOT

/* The table of the package, for a package's own source. */
#define ORV_JPEG_ENTRY(name) ::jpeg_##name,
#define ORV_JPEG_TABLE { (unsigned int) sizeof(OrvJpegStubs), \
	ORV_JPEG_FUNCTIONS(ORV_JPEG_ENTRY) }

#ifndef ORV_JPEG_IMPLEMENTATION

/* The table bound by the plug-in's library probe. */
extern const OrvJpegStubs *orvJpegStubsPtr;

#define jpeg_std_error		(orvJpegStubsPtr->std_error)
#define jpeg_CreateCompress	(orvJpegStubsPtr->CreateCompress)
#define jpeg_destroy_compress	(orvJpegStubsPtr->destroy_compress)
#define jpeg_set_defaults	(orvJpegStubsPtr->set_defaults)
#define jpeg_set_quality	(orvJpegStubsPtr->set_quality)
#define jpeg_set_colorspace	(orvJpegStubsPtr->set_colorspace)
#define jpeg_simple_progression	(orvJpegStubsPtr->simple_progression)
#define jpeg_start_compress	(orvJpegStubsPtr->start_compress)
#define jpeg_write_scanlines	(orvJpegStubsPtr->write_scanlines)
#define jpeg_finish_compress	(orvJpegStubsPtr->finish_compress)
#define jpeg_CreateDecompress	(orvJpegStubsPtr->CreateDecompress)
#define jpeg_destroy_decompress	(orvJpegStubsPtr->destroy_decompress)
#define jpeg_read_header	(orvJpegStubsPtr->read_header)
#define jpeg_start_decompress	(orvJpegStubsPtr->start_decompress)
#define jpeg_read_scanlines	(orvJpegStubsPtr->read_scanlines)
#define jpeg_finish_decompress	(orvJpegStubsPtr->finish_decompress)
#define jpeg_abort_decompress	(orvJpegStubsPtr->abort_decompress)
#define jpeg_resync_to_restart	(orvJpegStubsPtr->resync_to_restart)
#define jpeg_save_markers	(orvJpegStubsPtr->save_markers)
#define jpeg_write_marker	(orvJpegStubsPtr->write_marker)

#endif /* !ORV_JPEG_IMPLEMENTATION */

#endif /* ORV_JPEG_H */
