/*
 * orvExport.h --
 *
 *	Marks the entry points that a shared library exports.  Everything
 *	else is compiled with hidden visibility.
 */

#ifndef ORV_EXPORT_H
#define ORV_EXPORT_H

#if defined(_WIN32)
#define ORV_EXPORT __declspec(dllexport)
#else
#define ORV_EXPORT __attribute__((visibility("default")))
#endif

#endif /* ORV_EXPORT_H */
