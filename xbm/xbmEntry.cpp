/*
 * xbmEntry.cpp --
 *
 *	The XBM plug-in (package orv::xbm): the photo format "xbm".
 */

#include "orvFrame.h"
#include "xbm.h"

ORV_PLUGIN(xbm, nullptr, nullptr, ORV_FORMAT(XbmTraits))
