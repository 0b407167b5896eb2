/*
 * xpmEntry.cpp --
 *
 *	The XPM plug-in (package orv::xpm): the photo format "xpm".
 */

#include "orvFrame.h"
#include "xpm.h"

ORV_PLUGIN(xpm, nullptr, nullptr, ORV_FORMAT(XpmTraits))
