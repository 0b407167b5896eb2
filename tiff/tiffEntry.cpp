/*
 * tiffEntry.cpp --
 *
 *	The TIFF plug-in (package orv::tiff): the photo format "tiff", after
 *	binding the libtiff table of the package orvtiff.
 */

#include "orvFrame.h"
#include "tiff.h"

ORV_PLUGIN(tiff, TiffBindLibrary, nullptr, ORV_FORMAT(TiffTraits))
