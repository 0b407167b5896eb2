/*
 * orvJpeg.cpp --
 *
 *	The library package "orvjpeg": links the system's libjpeg and hands
 *	the JPEG plug-in a table of its functions as the client data of the
 *	package announcement.
 */

#define ORV_JPEG_IMPLEMENTATION
#include "orvJpeg.h"

#include <tcl.h>

#include "orvBinding.h"

namespace {

const OrvJpegStubs orvJpegStubs = ORV_JPEG_TABLE;

} // namespace

ORV_BINDING_PACKAGE(Orvjpeg, ORV_JPEG_PACKAGE, ORV_JPEG_VERSION,
	orvJpegStubs, nullptr)
