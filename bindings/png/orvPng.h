/*
 * orvPng.h --
 *
 *	The interface of the library package "orvpng": a table of the libpng
 *	functions that the PNG plug-in calls, handed out as the client data
 *	of the package announcement.  Only the package itself links libpng;
 *	the plug-in includes this header, which maps every png_* name it
 *	uses onto the table's slot, and so never refers to libpng directly.
 *	The package defines ORV_PNG_IMPLEMENTATION and fills the table.
 *
 *	One list of the functions gives the table's slots (each of the type
 *	of the libpng function of the same name) and the package's table;
 *	the size field lets the plug-in refuse a table laid out otherwise.
 *	The package's version (ORV_PNG_VERSION, orvVersion.h) names the
 *	libpng series the table was made for.
 */

#ifndef ORV_PNG_H
#define ORV_PNG_H

/* By its versioned path: the plug-in has a png.h of its own. */
#include <libpng16/png.h>

#include "orvVersion.h"

#define ORV_PNG_PACKAGE "orvpng"

/*
 * The functions in the table, in slot order.  Each slot has the type of
 * the libpng function of the same name.
 */

#define ORV_PNG_FUNCTIONS(X)						\
    /* Shared by reading and writing. */				\
    X(get_io_ptr)							\
    X(get_error_ptr)							\
    X(error)								\
    X(create_info_struct)						\
    X(get_valid)							\
    /* Reading. */							\
    X(create_read_struct)						\
    X(destroy_read_struct)						\
    X(set_read_fn)							\
    X(set_keep_unknown_chunks)						\
    X(set_user_limits)							\
    X(set_chunk_cache_max)						\
    X(set_chunk_malloc_max)						\
    X(read_info)							\
    X(get_IHDR)								\
    X(get_gAMA)								\
    X(get_sRGB)								\
    X(set_sRGB)								\
    X(set_scale_16)							\
    X(set_expand)							\
    X(set_gamma)							\
    X(set_strip_alpha)							\
    X(set_add_alpha)							\
    X(read_update_info)							\
    X(get_channels)							\
    X(get_rowbytes)							\
    X(read_image)							\
    X(read_row)								\
    X(set_compression_buffer_size)					\
    /* Writing. */							\
    X(create_write_struct)						\
    X(destroy_write_struct)						\
    X(set_write_fn)							\
    X(set_IHDR)								\
    X(set_text)								\
    X(write_info)							\
    X(write_chunk)							\
    X(write_chunk_start)						\
    X(write_chunk_data)							\
    X(write_chunk_end)

#define ORV_PNG_SLOT(name) decltype(&::png_##name) name;

typedef struct OrvPngStubs {
    unsigned int size;		/* sizeof(OrvPngStubs) of the package, so
				 * that a plug-in can refuse a table laid
				 * out otherwise. */
    ORV_PNG_FUNCTIONS(ORV_PNG_SLOT)
} OrvPngStubs;

#undef ORV_PNG_SLOT

/* The table of the package, for a package's own source. */
#define ORV_PNG_ENTRY(name) ::png_##name,
#define ORV_PNG_TABLE { (unsigned int) sizeof(OrvPngStubs), \
	ORV_PNG_FUNCTIONS(ORV_PNG_ENTRY) }

#ifndef ORV_PNG_IMPLEMENTATION

/* The table bound by the plug-in's entry point. */
extern const OrvPngStubs *orvPngStubsPtr;

#define png_get_io_ptr		(orvPngStubsPtr->get_io_ptr)
#define png_get_error_ptr	(orvPngStubsPtr->get_error_ptr)
#define png_error		(orvPngStubsPtr->error)
#define png_create_info_struct	(orvPngStubsPtr->create_info_struct)
#define png_get_valid		(orvPngStubsPtr->get_valid)
#define png_create_read_struct	(orvPngStubsPtr->create_read_struct)
#define png_destroy_read_struct	(orvPngStubsPtr->destroy_read_struct)
#define png_set_read_fn		(orvPngStubsPtr->set_read_fn)
#define png_set_keep_unknown_chunks (orvPngStubsPtr->set_keep_unknown_chunks)
#define png_set_user_limits	(orvPngStubsPtr->set_user_limits)
#define png_set_chunk_cache_max	(orvPngStubsPtr->set_chunk_cache_max)
#define png_set_chunk_malloc_max (orvPngStubsPtr->set_chunk_malloc_max)
#define png_read_info		(orvPngStubsPtr->read_info)
#define png_get_IHDR		(orvPngStubsPtr->get_IHDR)
#define png_get_gAMA		(orvPngStubsPtr->get_gAMA)
#define png_get_sRGB		(orvPngStubsPtr->get_sRGB)
#define png_set_sRGB		(orvPngStubsPtr->set_sRGB)
#define png_set_scale_16	(orvPngStubsPtr->set_scale_16)
#define png_set_expand		(orvPngStubsPtr->set_expand)
#define png_set_gamma		(orvPngStubsPtr->set_gamma)
#define png_set_strip_alpha	(orvPngStubsPtr->set_strip_alpha)
#define png_set_add_alpha	(orvPngStubsPtr->set_add_alpha)
#define png_read_update_info	(orvPngStubsPtr->read_update_info)
#define png_get_channels	(orvPngStubsPtr->get_channels)
#define png_get_rowbytes	(orvPngStubsPtr->get_rowbytes)
#define png_read_image		(orvPngStubsPtr->read_image)
#define png_read_row		(orvPngStubsPtr->read_row)
#define png_set_compression_buffer_size \
	(orvPngStubsPtr->set_compression_buffer_size)
#define png_create_write_struct	(orvPngStubsPtr->create_write_struct)
#define png_destroy_write_struct (orvPngStubsPtr->destroy_write_struct)
#define png_set_write_fn	(orvPngStubsPtr->set_write_fn)
#define png_set_IHDR		(orvPngStubsPtr->set_IHDR)
#define png_set_text		(orvPngStubsPtr->set_text)
#define png_write_info		(orvPngStubsPtr->write_info)
#define png_write_chunk		(orvPngStubsPtr->write_chunk)
#define png_write_chunk_start	(orvPngStubsPtr->write_chunk_start)
#define png_write_chunk_data	(orvPngStubsPtr->write_chunk_data)
#define png_write_chunk_end	(orvPngStubsPtr->write_chunk_end)

#endif /* !ORV_PNG_IMPLEMENTATION */

#endif /* ORV_PNG_H */
