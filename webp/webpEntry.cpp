/*
 * webpEntry.cpp --
 *
 *	The WebP plug-in (package orv::webp): the photo format "webp", after
 *	binding the libwebp table of the package orvwebp.
 */

#include "orvFrame.h"
#include "webp.h"

ORV_PLUGIN(webp, WebpBindLibrary, nullptr, ORV_FORMAT(WebpTraits))
