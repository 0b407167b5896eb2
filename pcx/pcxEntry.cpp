/*
 * pcxEntry.cpp --
 *
 *	The PCX plug-in (package orv::pcx): the photo format "pcx".
 */

#include "orvFrame.h"
#include "pcx.h"

ORV_PLUGIN(pcx, nullptr, nullptr, ORV_FORMAT(PcxTraits))
