/*
 * orvWebp.h --
 *
 *	The interface of the library package "orvwebp": a table of the
 *	libwebp (and libwebpdemux) functions that the WebP plug-in calls,
 *	handed out as the client data of the package announcement.  Only the
 *	package links the libraries; the plug-in includes this header, which
 *	maps every WebP* name it uses onto the table's slot.  The package
 *	defines ORV_WEBP_IMPLEMENTATION and fills the table.
 *
 *	libwebp's headers wrap several functions in inline procedures that
 *	pass the header's ABI version to an exported "...Internal" function;
 *	the table holds the exported functions, and the plug-in's names for
 *	the wrappers below pass the same ABI versions.  The package refuses
 *	a library whose major version differs from the headers'.
 */

#ifndef ORV_WEBP_H
#define ORV_WEBP_H

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "orvVersion.h"

#define ORV_WEBP_PACKAGE "orvwebp"

/*
 * The functions in the table, in slot order.  Each slot has the type of
 * the libwebp function WebP<name>.
 */

#define ORV_WEBP_FUNCTIONS(X)						\
    /* Decoding. */							\
    X(GetDecoderVersion)						\
    X(GetFeaturesInternal)						\
    X(InitDecoderConfigInternal)					\
    X(Decode)								\
    X(FreeDecBuffer)							\
    X(IDecode)								\
    X(IUpdate)								\
    X(IDecGetRGB)							\
    X(IDelete)								\
    /* Animations and the container. */					\
    X(GetDemuxVersion)							\
    X(DemuxInternal)							\
    X(DemuxGetI)							\
    X(DemuxDelete)							\
    X(AnimDecoderOptionsInitInternal)					\
    X(AnimDecoderNewInternal)						\
    X(AnimDecoderGetInfo)						\
    X(AnimDecoderGetNext)						\
    X(AnimDecoderDelete)						\
    /* Encoding. */							\
    X(GetEncoderVersion)						\
    X(ConfigInitInternal)						\
    X(ValidateConfig)							\
    X(PictureInitInternal)						\
    X(PictureImportRGBA)						\
    X(PictureImportRGB)							\
    X(PictureFree)							\
    X(Encode)

#define ORV_WEBP_SLOT(name) decltype(&::WebP##name) name;

typedef struct OrvWebpStubs {
    unsigned int size;		/* sizeof(OrvWebpStubs) of the package, so
				 * that a plug-in can refuse a table laid
				 * out otherwise. */
    ORV_WEBP_FUNCTIONS(ORV_WEBP_SLOT)
} OrvWebpStubs;

#undef ORV_WEBP_SLOT

/* The table of the package, for a package's own source. */
#define ORV_WEBP_ENTRY(name) ::WebP##name,
#define ORV_WEBP_TABLE { (unsigned int) sizeof(OrvWebpStubs), \
	ORV_WEBP_FUNCTIONS(ORV_WEBP_ENTRY) }

#ifndef ORV_WEBP_IMPLEMENTATION

/* The table bound by the plug-in's entry point. */
extern const OrvWebpStubs *orvWebpStubsPtr;

#define OrvWebPDecode		(orvWebpStubsPtr->Decode)
#define OrvWebPFreeDecBuffer	(orvWebpStubsPtr->FreeDecBuffer)
#define OrvWebPIDecode		(orvWebpStubsPtr->IDecode)
#define OrvWebPIUpdate		(orvWebpStubsPtr->IUpdate)
#define OrvWebPIDecGetRGB	(orvWebpStubsPtr->IDecGetRGB)
#define OrvWebPIDelete		(orvWebpStubsPtr->IDelete)
#define OrvWebPDemuxGetI	(orvWebpStubsPtr->DemuxGetI)
#define OrvWebPDemuxDelete	(orvWebpStubsPtr->DemuxDelete)
#define OrvWebPAnimDecoderGetInfo (orvWebpStubsPtr->AnimDecoderGetInfo)
#define OrvWebPAnimDecoderGetNext (orvWebpStubsPtr->AnimDecoderGetNext)
#define OrvWebPAnimDecoderDelete (orvWebpStubsPtr->AnimDecoderDelete)
#define OrvWebPValidateConfig	(orvWebpStubsPtr->ValidateConfig)
#define OrvWebPPictureImportRGBA (orvWebpStubsPtr->PictureImportRGBA)
#define OrvWebPPictureImportRGB	(orvWebpStubsPtr->PictureImportRGB)
#define OrvWebPPictureFree	(orvWebpStubsPtr->PictureFree)
#define OrvWebPEncode		(orvWebpStubsPtr->Encode)

/* The inline wrappers of the headers, through the table. */
#define OrvWebPGetFeatures(data, size, features)			\
    (orvWebpStubsPtr->GetFeaturesInternal((data), (size), (features),	\
	    WEBP_DECODER_ABI_VERSION))
#define OrvWebPInitDecoderConfig(config)				\
    (orvWebpStubsPtr->InitDecoderConfigInternal((config),		\
	    WEBP_DECODER_ABI_VERSION))
#define OrvWebPDemux(data)						\
    (orvWebpStubsPtr->DemuxInternal((data), 0, nullptr,		\
	    WEBP_DEMUX_ABI_VERSION))
#define OrvWebPAnimDecoderOptionsInit(options)				\
    (orvWebpStubsPtr->AnimDecoderOptionsInitInternal((options),	\
	    WEBP_DEMUX_ABI_VERSION))
#define OrvWebPAnimDecoderNew(data, options)				\
    (orvWebpStubsPtr->AnimDecoderNewInternal((data), (options),	\
	    WEBP_DEMUX_ABI_VERSION))
#define OrvWebPConfigInit(config)					\
    (orvWebpStubsPtr->ConfigInitInternal((config), WEBP_PRESET_DEFAULT, \
	    75.f, WEBP_ENCODER_ABI_VERSION))
#define OrvWebPPictureInit(picture)					\
    (orvWebpStubsPtr->PictureInitInternal((picture),			\
	    WEBP_ENCODER_ABI_VERSION))

#endif /* !ORV_WEBP_IMPLEMENTATION */

#endif /* ORV_WEBP_H */
