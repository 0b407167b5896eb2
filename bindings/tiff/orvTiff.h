/*
 * orvTiff.h --
 *
 *	The interface of the library package "orvtiff": a table of the
 *	libtiff functions that the TIFF plug-in calls, handed out as the
 *	client data of the package announcement.  Only the package itself
 *	links libtiff; the plug-in includes this header, which maps every
 *	TIFF* name it uses onto the table's slot, and so never refers to
 *	libtiff directly.  The package defines ORV_TIFF_IMPLEMENTATION and
 *	fills the table.
 *
 *	One list of the functions gives the table's slots (each of the type
 *	of the libtiff function of the same name) and the package's table;
 *	the size field lets the plug-in refuse a table laid out otherwise.
 *	The package's version (ORV_TIFF_VERSION, orvVersion.h) names the
 *	libtiff release the table was made for: the per-handle error
 *	handlers and allocation limit of TIFFOpenOptions came with 4.5.
 */

#ifndef ORV_TIFF_H
#define ORV_TIFF_H

#include <tiffio.h>

#include "orvVersion.h"

#define ORV_TIFF_PACKAGE "orvtiff"

/*
 * The functions in the table, in slot order.  Each slot has the type of
 * the libtiff function TIFF<name>.
 */

#define ORV_TIFF_FUNCTIONS(X)						\
    /* Opening and closing. */						\
    X(OpenOptionsAlloc)							\
    X(OpenOptionsFree)							\
    X(OpenOptionsSetMaxSingleMemAlloc)					\
    X(OpenOptionsSetErrorHandlerExtR)					\
    X(OpenOptionsSetWarningHandlerExtR)					\
    X(ClientOpenExt)							\
    X(Close)								\
    /* Directories and tags. */						\
    X(NumberOfDirectories)						\
    X(SetDirectory)							\
    X(ReadDirectory)							\
    X(GetField)								\
    X(GetFieldDefaulted)						\
    X(SetField)								\
    X(IsCODECConfigured)						\
    /* Reading. */							\
    X(IsTiled)								\
    X(StripSize64)							\
    X(TileSize64)							\
    X(NumberOfStrips)							\
    X(NumberOfTiles)							\
    X(ReadEncodedStrip)							\
    X(ReadEncodedTile)							\
    X(RGBAImageOK)							\
    X(RGBAImageBegin)							\
    X(RGBAImageGet)							\
    X(RGBAImageEnd)							\
    /* Writing. */							\
    X(DefaultStripSize)							\
    X(WriteScanline)							\
    X(WriteDirectory)							\
    X(Flush)

#define ORV_TIFF_SLOT(name) decltype(&::TIFF##name) name;

typedef struct OrvTiffStubs {
    unsigned int size;		/* sizeof(OrvTiffStubs) of the package, so
				 * that a plug-in can refuse a table laid
				 * out otherwise. */
    ORV_TIFF_FUNCTIONS(ORV_TIFF_SLOT)
} OrvTiffStubs;

#undef ORV_TIFF_SLOT

/* The table of the package, for a package's own source. */
#define ORV_TIFF_ENTRY(name) ::TIFF##name,
#define ORV_TIFF_TABLE { (unsigned int) sizeof(OrvTiffStubs), \
	ORV_TIFF_FUNCTIONS(ORV_TIFF_ENTRY) }

#ifndef ORV_TIFF_IMPLEMENTATION

/* The table bound by the plug-in's entry point. */
extern const OrvTiffStubs *orvTiffStubsPtr;

#define TIFFOpenOptionsAlloc	(orvTiffStubsPtr->OpenOptionsAlloc)
#define TIFFOpenOptionsFree	(orvTiffStubsPtr->OpenOptionsFree)
#define TIFFOpenOptionsSetMaxSingleMemAlloc \
	(orvTiffStubsPtr->OpenOptionsSetMaxSingleMemAlloc)
#define TIFFOpenOptionsSetErrorHandlerExtR \
	(orvTiffStubsPtr->OpenOptionsSetErrorHandlerExtR)
#define TIFFOpenOptionsSetWarningHandlerExtR \
	(orvTiffStubsPtr->OpenOptionsSetWarningHandlerExtR)
#define TIFFClientOpenExt	(orvTiffStubsPtr->ClientOpenExt)
#define TIFFClose		(orvTiffStubsPtr->Close)
#define TIFFNumberOfDirectories	(orvTiffStubsPtr->NumberOfDirectories)
#define TIFFSetDirectory	(orvTiffStubsPtr->SetDirectory)
#define TIFFReadDirectory	(orvTiffStubsPtr->ReadDirectory)
#define TIFFGetField		(orvTiffStubsPtr->GetField)
#define TIFFGetFieldDefaulted	(orvTiffStubsPtr->GetFieldDefaulted)
#define TIFFSetField		(orvTiffStubsPtr->SetField)
#define TIFFIsCODECConfigured	(orvTiffStubsPtr->IsCODECConfigured)
#define TIFFIsTiled		(orvTiffStubsPtr->IsTiled)
#define TIFFStripSize64		(orvTiffStubsPtr->StripSize64)
#define TIFFTileSize64		(orvTiffStubsPtr->TileSize64)
#define TIFFNumberOfStrips	(orvTiffStubsPtr->NumberOfStrips)
#define TIFFNumberOfTiles	(orvTiffStubsPtr->NumberOfTiles)
#define TIFFReadEncodedStrip	(orvTiffStubsPtr->ReadEncodedStrip)
#define TIFFReadEncodedTile	(orvTiffStubsPtr->ReadEncodedTile)
#define TIFFRGBAImageOK		(orvTiffStubsPtr->RGBAImageOK)
#define TIFFRGBAImageBegin	(orvTiffStubsPtr->RGBAImageBegin)
#define TIFFRGBAImageGet	(orvTiffStubsPtr->RGBAImageGet)
#define TIFFRGBAImageEnd	(orvTiffStubsPtr->RGBAImageEnd)
#define TIFFDefaultStripSize	(orvTiffStubsPtr->DefaultStripSize)
#define TIFFWriteScanline	(orvTiffStubsPtr->WriteScanline)
#define TIFFWriteDirectory	(orvTiffStubsPtr->WriteDirectory)
#define TIFFFlush		(orvTiffStubsPtr->Flush)

#endif /* !ORV_TIFF_IMPLEMENTATION */

#endif /* ORV_TIFF_H */
