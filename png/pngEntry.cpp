/*
 * pngEntry.cpp --
 *
 *	The PNG plug-in (package orv::png): the photo format "png", after
 *	binding the package "orvpng".
 */

#include "orvFrame.h"
#include "pngPlugin.h"

ORV_PLUGIN(png, PngBindLibrary, nullptr, ORV_FORMAT(PngTraits))
