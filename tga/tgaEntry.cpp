/*
 * tgaEntry.cpp --
 *
 *	The registration of the TGA plug-in (package orv::tga): the photo
 *	format "tga" and its command orv::tga::info.
 */

#include "orvFrame.h"
#include "tga.h"

ORV_PLUGIN(tga, nullptr, nullptr, ORV_FORMAT(TgaTraits))
