/*
 * orvJpeg.h --
 *
 *	The interface of the package "orvjpeg": the table of libjpeg
 *	functions that the package hands out as the client data of its
 *	announcement.  The JPEG plug-in reaches libjpeg only through this
 *	table, under the OrvJpeg_* names below.  Both sides are compiled
 *	against the same jpeglib.h, so that JPEG_LIB_VERSION, the boolean
 *	type and the record sizes agree; the library itself checks the
 *	version and the record size when an object is created.
 *
 *	The version of the package is the version of this table.
 */

#ifndef ORV_JPEG_H
#define ORV_JPEG_H

#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#define ORV_JPEG_PACKAGE "orvjpeg"
#define ORV_JPEG_VERSION "9.5.0"

/*
 * The table.  Every entry is the libjpeg function of the same name;
 * setColorspace and simpleProgression may be null in a binding of a
 * library that lacks them.
 */

typedef struct OrvJpegStubs {
    struct jpeg_error_mgr *(*stdError)(struct jpeg_error_mgr *err);
    void (*createCompress)(j_compress_ptr cinfo, int version,
	    size_t structSize);
    void (*createDecompress)(j_decompress_ptr cinfo, int version,
	    size_t structSize);
    void (*destroyCompress)(j_compress_ptr cinfo);
    void (*destroyDecompress)(j_decompress_ptr cinfo);
    void (*setDefaults)(j_compress_ptr cinfo);
    void (*setQuality)(j_compress_ptr cinfo, int quality,
	    boolean forceBaseline);
    void (*setColorspace)(j_compress_ptr cinfo, J_COLOR_SPACE colorspace);
    void (*simpleProgression)(j_compress_ptr cinfo);
    void (*startCompress)(j_compress_ptr cinfo, boolean writeAllTables);
    JDIMENSION (*writeScanlines)(j_compress_ptr cinfo, JSAMPARRAY rows,
	    JDIMENSION count);
    void (*finishCompress)(j_compress_ptr cinfo);
    int (*readHeader)(j_decompress_ptr cinfo, boolean requireImage);
    boolean (*startDecompress)(j_decompress_ptr cinfo);
    JDIMENSION (*readScanlines)(j_decompress_ptr cinfo, JSAMPARRAY rows,
	    JDIMENSION count);
    boolean (*finishDecompress)(j_decompress_ptr cinfo);
    void (*abortDecompress)(j_decompress_ptr cinfo);
    boolean (*resyncToRestart)(j_decompress_ptr cinfo, int desired);
} OrvJpegStubs;

#ifndef ORV_JPEG_IMPLEMENTATION

/* The table bound by the plug-in's library probe. */
extern const OrvJpegStubs *orvJpegStubsPtr;

#define OrvJpeg_StdError		(orvJpegStubsPtr->stdError)
#define OrvJpeg_CreateCompress		(orvJpegStubsPtr->createCompress)
#define OrvJpeg_CreateDecompress	(orvJpegStubsPtr->createDecompress)
#define OrvJpeg_DestroyCompress		(orvJpegStubsPtr->destroyCompress)
#define OrvJpeg_DestroyDecompress	(orvJpegStubsPtr->destroyDecompress)
#define OrvJpeg_SetDefaults		(orvJpegStubsPtr->setDefaults)
#define OrvJpeg_SetQuality		(orvJpegStubsPtr->setQuality)
#define OrvJpeg_SetColorspace		(orvJpegStubsPtr->setColorspace)
#define OrvJpeg_SimpleProgression	(orvJpegStubsPtr->simpleProgression)
#define OrvJpeg_StartCompress		(orvJpegStubsPtr->startCompress)
#define OrvJpeg_WriteScanlines		(orvJpegStubsPtr->writeScanlines)
#define OrvJpeg_FinishCompress		(orvJpegStubsPtr->finishCompress)
#define OrvJpeg_ReadHeader		(orvJpegStubsPtr->readHeader)
#define OrvJpeg_StartDecompress		(orvJpegStubsPtr->startDecompress)
#define OrvJpeg_ReadScanlines		(orvJpegStubsPtr->readScanlines)
#define OrvJpeg_FinishDecompress	(orvJpegStubsPtr->finishDecompress)
#define OrvJpeg_AbortDecompress		(orvJpegStubsPtr->abortDecompress)
#define OrvJpeg_ResyncToRestart		(orvJpegStubsPtr->resyncToRestart)

#endif /* !ORV_JPEG_IMPLEMENTATION */

#endif /* ORV_JPEG_H */
