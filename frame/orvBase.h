/*
 * orvBase.h --
 *
 *	The interface of the base package "orv::base": the byte-stream record
 *	that plug-ins lay out on their own stack, and the table of operations
 *	that the package hands out as the client data of its package
 *	announcement.  Plug-ins call the operations through the table, under
 *	the OrvBase_* names defined below; the base library itself defines
 *	ORV_BASE_IMPLEMENTATION and fills the table.
 */

#ifndef ORV_BASE_H
#define ORV_BASE_H

#include <tcl.h>
#include <tk.h>

#define ORV_BASE_PACKAGE "orv::base"
#include "orvVersion.h"

#define ORV_BASE_VERSION ORV_VERSION

/*
 * The pixel limit: the largest number of pixels (width x height) that an
 * image may declare for a read to go ahead, one value for the process.
 * Scripts read and set it with "orv::base::limit pixels ?N?" (0: no
 * limit); the environment variable ORV_MAX_PIXELS sets it when orv::base
 * is first loaded.  The default, about 716 MB of photo, is also the
 * threshold of other image libraries.
 */
#define ORV_DEFAULT_PIXEL_LIMIT 178956970
#define ORV_PIXEL_LIMIT_VARIABLE "ORV_MAX_PIXELS"

/*
 * Strict reading: when set, a read whose data ends before the image does
 * fails (after handing over the rows that came) instead of leaving the
 * rest of the image blank.  One setting for the process, off by default;
 * scripts read and set it with "orv::base::strict ?BOOLEAN?".
 */

/*
 * Stream states.  Callers set ORV_STREAM_CHANNEL or ORV_STREAM_STRING
 * themselves; ORV_STREAM_DONE is handed to OrvBase_PutByte to finish a
 * writer stream.  The library's own reader states lie above 262.
 */

#define ORV_STREAM_DONE		260
#define ORV_STREAM_CHANNEL	261
#define ORV_STREAM_STRING	262
#define ORV_STREAM_BASE64	263	/* reader over base64 text */
#define ORV_STREAM_BYTES	264	/* reader over raw bytes */

/*
 * A byte stream.  Reader over a channel: data = channel, state =
 * ORV_STREAM_CHANNEL.  Reader over text taken as it is: data = bytes,
 * length = their count, state = ORV_STREAM_STRING.  Writer into a dynamic
 * string (base64 text): buffer = the string with its length set to its
 * allocated space, data = its storage, state = 0, length = 0.
 */

typedef struct OrvBase_Stream {
    Tcl_DString *buffer;	/* Writer: the dynamic string written to. */
    unsigned char *data;	/* Channel, next input byte, or writer's
				 * storage (the string's own). */
    int c;			/* Base64 writer: bits held over; reader:
				 * bits held over from the last group. */
    int state;			/* One of the states above; writer: number
				 * of bytes (0..2) held in c. */
    int length;			/* Reader: bytes (or characters) left;
				 * writer: characters written so far. */
} OrvBase_Stream;

/*
 * The operations, at fixed slots of the table (slot numbers on the right;
 * the slots in between are null).  The table is the interface that
 * callers outside the plug-ins may use, so every slot stays and keeps its
 * behaviour.  Three are kept for compatibility only, since the plug-ins
 * no longer call them: the read-ahead switch (7; the plug-ins read their
 * channels in pieces of several kilobytes, where it never buffered
 * anything) and the two photo calls (10, 11), which the plug-ins make to
 * Tk's own stub table directly.
 */

typedef Tcl_Channel OrvBase_OpenChannelProc(Tcl_Interp *interp,
	const char *fileName, int permissions);			 /* 0 */
typedef int OrvBase_InitReaderProc(Tcl_Obj *data, int signature,
	OrvBase_Stream *stream);				 /* 1 */
typedef void OrvBase_InitWriterProc(Tcl_DString *buffer,
	OrvBase_Stream *stream);				 /* 2 */
typedef int OrvBase_PutByteProc(int c, OrvBase_Stream *stream);  /* 5 */
typedef void OrvBase_ReadBufferingProc(int onOff);  /* 7, compatibility */
typedef int OrvBase_ReadBytesProc(OrvBase_Stream *stream, char *dest,
	int count);						 /* 8 */
typedef int OrvBase_WriteBytesProc(OrvBase_Stream *stream,
	const char *src, int count);				 /* 9 */
typedef int OrvBase_PutPhotoBlockProc(Tcl_Interp *interp,
	Tk_PhotoHandle photo, Tk_PhotoImageBlock *block, int x, int y,
	int width, int height, int rule);	      /* 10, compatibility */
typedef int OrvBase_ExpandPhotoProc(Tcl_Interp *interp,
	Tk_PhotoHandle photo, int width, int height); /* 11, compatibility */
typedef Tcl_WideInt OrvBase_PixelLimitProc(void);		 /* 12 */
typedef int OrvBase_StrictProc(void);				 /* 13 */
typedef int OrvBase_ListElementsProc(Tcl_Interp *interp, Tcl_Obj *obj,
	int *countPtr, Tcl_Obj ***elementsPtr);			 /* 32 */
typedef char *OrvBase_GetStringProc(Tcl_Obj *obj, int *lengthPtr);/* 33 */
typedef int OrvBase_IsLittleEndianProc(void);			 /* 50 */

typedef struct OrvBaseStubs {
    OrvBase_OpenChannelProc *openChannel;		/* 0 */
    OrvBase_InitReaderProc *initReader;			/* 1 */
    OrvBase_InitWriterProc *initWriter;			/* 2 */
    void *reserved3;
    void *reserved4;
    OrvBase_PutByteProc *putByte;			/* 5 */
    void *reserved6;
    OrvBase_ReadBufferingProc *readBuffering;		/* 7 */
    OrvBase_ReadBytesProc *readBytes;			/* 8 */
    OrvBase_WriteBytesProc *writeBytes;			/* 9 */
    OrvBase_PutPhotoBlockProc *putPhotoBlock;		/* 10 */
    OrvBase_ExpandPhotoProc *expandPhoto;		/* 11 */
    OrvBase_PixelLimitProc *pixelLimit;			/* 12 */
    OrvBase_StrictProc *strict;				/* 13 */
    void *reserved14[18];				/* 14..31 */
    OrvBase_ListElementsProc *listElements;		/* 32 */
    OrvBase_GetStringProc *getString;			/* 33 */
    void *reserved34[16];				/* 34..49 */
    OrvBase_IsLittleEndianProc *isLittleEndian;		/* 50 */
} OrvBaseStubs;

#ifndef ORV_BASE_IMPLEMENTATION

/* The table bound by the plug-in's entry point. */
extern const OrvBaseStubs *orvBaseStubsPtr;

#define OrvBase_OpenChannel	(orvBaseStubsPtr->openChannel)
#define OrvBase_InitReader	(orvBaseStubsPtr->initReader)
#define OrvBase_InitWriter	(orvBaseStubsPtr->initWriter)
#define OrvBase_PutByte		(orvBaseStubsPtr->putByte)
#define OrvBase_ReadBuffering	(orvBaseStubsPtr->readBuffering)
#define OrvBase_ReadBytes	(orvBaseStubsPtr->readBytes)
#define OrvBase_WriteBytes	(orvBaseStubsPtr->writeBytes)
#define OrvBase_PutPhotoBlock	(orvBaseStubsPtr->putPhotoBlock)
#define OrvBase_ExpandPhoto	(orvBaseStubsPtr->expandPhoto)
#define OrvBase_PixelLimit	(orvBaseStubsPtr->pixelLimit)
#define OrvBase_Strict		(orvBaseStubsPtr->strict)
#define OrvBase_ListElements	(orvBaseStubsPtr->listElements)
#define OrvBase_GetString	(orvBaseStubsPtr->getString)
#define OrvBase_IsLittleEndian	(orvBaseStubsPtr->isLittleEndian)

#endif /* !ORV_BASE_IMPLEMENTATION */

#endif /* ORV_BASE_H */
