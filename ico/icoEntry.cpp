/*
 * icoEntry.cpp --
 *
 *	The ICO plug-in (package orv::ico): the photo format "ico" for icons
 *	and cursors.  It binds the libpng table of the package orvpng, for
 *	the entries stored as PNG.
 */

#include "orvFrame.h"
#include "ico.h"

ORV_PLUGIN(ico, PngBindLibrary, nullptr, ORV_FORMAT(IcoTraits))
