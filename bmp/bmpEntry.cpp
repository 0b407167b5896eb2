/*
 * bmpEntry.cpp --
 *
 *	The BMP plug-in (package orv::bmp): the photo format "bmp".
 */

#include "orvFrame.h"
#include "bmp.h"

ORV_PLUGIN(bmp, nullptr, nullptr, ORV_FORMAT(BmpTraits))
