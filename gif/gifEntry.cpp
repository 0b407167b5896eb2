/*
 * gifEntry.cpp --
 *
 *	The GIF plug-in (package orv::gif): the photo format "gif".
 */

#include "orvFrame.h"
#include "gif.h"

ORV_PLUGIN(gif, nullptr, nullptr, ORV_FORMAT(GifTraits))
