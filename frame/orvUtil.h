/*
 * orvUtil.h --
 *
 *	Small owners and helpers shared by the plug-ins: buffers from the
 *	attempt allocator, dynamic strings, channels opened by a plug-in,
 *	and checked size arithmetic (OrvImageBytes: every buffer size made
 *	of sizes from a file goes through it).  Every owner releases what it
 *	holds when it goes out of scope, so every path out of a call
 *	gives back what the call took.
 */

#ifndef ORV_UTIL_H
#define ORV_UTIL_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "orvBase.h"
#include "orvError.h"
#include "orvLimit.h"

/* The name that string readers and writers use for their source. */
#define ORV_INLINE_NAME "InlineData"

/*
 * OrvNoMemory --
 *	Fails with "not enough free memory for image buffer" (error code
 *	NOMEM).  Returns TCL_ERROR.
 */

inline int
OrvNoMemory(Tcl_Interp *interp)
{
    return OrvFail(interp, ORV_ERR_NOMEM,
	    "not enough free memory for image buffer");
}

/*
 * A buffer taken with the attempt allocator.  Allocate() answers false
 * (and leaves a clear message when given an interpreter) instead of
 * reaching Tcl's out-of-memory panic.
 */

class OrvBuffer {
public:
    OrvBuffer() = default;
    OrvBuffer(const OrvBuffer &) = delete;
    OrvBuffer &operator=(const OrvBuffer &) = delete;
    ~OrvBuffer() { Release(); }

    /* Takes size bytes (not cleared); false when they cannot be had. */
    bool Allocate(size_t size, Tcl_Interp *interp = nullptr) {
	Release();
	if (size == 0) {
	    size = 1;
	}
	if (size > (size_t) UINT_MAX) {
	    mem = nullptr;
	} else {
	    mem = (unsigned char *) attemptckalloc((unsigned) size);
	}
	if (mem == nullptr && interp != nullptr) {
	    OrvNoMemory(interp);
	}
	return mem != nullptr;
    }
    /* As Allocate(), with every byte set to 0. */
    bool AllocateZeroed(size_t size, Tcl_Interp *interp = nullptr);
    /* Asks the system to back the first size bytes with huge pages where
     * it can: a buffer of a large image otherwise spends much of its
     * time in faults on the first touch of every small page.  Only a
     * hint; nothing changes where it is not offered. */
    void AdviseLarge(size_t size) const;
    void Release() {
	if (mem != nullptr) {
	    ckfree((char *) mem);
	    mem = nullptr;
	}
    }
    unsigned char *Get() const { return mem; }
    /* Exchanges the buffers of two owners. */
    void Swap(OrvBuffer &other) {
	unsigned char *m = mem;
	mem = other.mem;
	other.mem = m;
    }

private:
    unsigned char *mem = nullptr;	/* The bytes, or null. */
};

inline void
OrvBuffer::AdviseLarge(size_t size) const
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = (uintptr_t) 2 << 20;
    uintptr_t from = ((uintptr_t) mem + huge - 1) & ~(huge - 1);
    uintptr_t to = ((uintptr_t) mem + size) & ~(huge - 1);
    if (mem != nullptr && to > from) {
	madvise((void *) from, to - from, MADV_HUGEPAGE);
    }
#else
    (void) size;
#endif
}

inline bool
OrvBuffer::AllocateZeroed(size_t size, Tcl_Interp *interp)
{
    if (!Allocate(size, interp)) {
	return false;
    }
    memset(mem, 0, size);
    return true;
}

/*
 * A dynamic string, initialised on construction and freed on
 * destruction unless its contents were handed to the interpreter result.
 */

class OrvDString {
public:
    OrvDString() { Tcl_DStringInit(&ds); }
    OrvDString(const OrvDString &) = delete;
    OrvDString &operator=(const OrvDString &) = delete;
    ~OrvDString() { Tcl_DStringFree(&ds); }
    Tcl_DString *Get() { return &ds; }
    /* Makes the string the interpreter result (and leaves it empty). */
    void ToResult(Tcl_Interp *interp) { Tcl_DStringResult(interp, &ds); }

private:
    Tcl_DString ds;		/* The string itself. */
};

/*
 * A channel that a plug-in opened itself.  Close() closes it and reports
 * the result; the destructor closes a channel still open, ignoring the
 * result.
 */

class OrvChannel {
public:
    explicit OrvChannel(Tcl_Channel c = nullptr) : chan(c) {}
    OrvChannel(const OrvChannel &) = delete;
    OrvChannel &operator=(const OrvChannel &) = delete;
    ~OrvChannel() {
	if (chan != nullptr) {
	    Tcl_Close(nullptr, chan);
	}
    }
    Tcl_Channel Get() const { return chan; }
    /* Takes ownership of c, closing a channel held before. */
    void Reset(Tcl_Channel c) {
	if (chan != nullptr) {
	    Tcl_Close(nullptr, chan);
	}
	chan = c;
    }
    /* Closes the channel; returns Tcl_Close's result. */
    int Close(Tcl_Interp *interp) {
	Tcl_Channel c = chan;
	chan = nullptr;
	return c != nullptr ? Tcl_Close(interp, c) : TCL_OK;
    }

private:
    Tcl_Channel chan;		/* The channel, or null once closed. */
};

/*
 * OrvImageBytes --
 *	Computes width * height * pixelSize (and the row pitch) without
 *	overflow.  Returns false when the product does not fit in an int,
 *	which Tk's blocks need.
 */

inline bool
OrvImageBytes(int width, int height, int pixelSize, int *pitchPtr,
	size_t *totalPtr)
{
    if (width < 0 || height < 0 || pixelSize <= 0
	    || width > INT_MAX / pixelSize) {
	return false;
    }
    int pitch = width * pixelSize;
    if (height > 0 && pitch > INT_MAX / height) {
	return false;
    }
    *pitchPtr = pitch;
    *totalPtr = (size_t) pitch * (size_t) height;
    return true;
}

/*
 * OrvMulDiv255 --
 *	a * b / 255 rounded to the nearest integer, exact for a and b from 0
 *	to 255 (the product never lies halfway between two steps): the
 *	product of two 8-bit fractions, as inks and alpha multiply.
 */

inline unsigned int
OrvMulDiv255(unsigned int a, unsigned int b)
{
    unsigned int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

/*
 * OrvLibraryMemory --
 *	The memory a library may take for what it holds of one image under
 *	the current pixel limit: perPixel bytes for each pixel within it
 *	and spare bytes more, at most most; 0 (no limit) without a pixel
 *	limit.
 */

inline Tcl_WideInt
OrvLibraryMemory(Tcl_WideInt perPixel, Tcl_WideInt spare, Tcl_WideInt most)
{
    Tcl_WideInt pixels = OrvPixelLimit();
    if (pixels <= 0) {
	return 0;
    }
    if (pixels > (most - spare) / perPixel) {
	return most;
    }
    return pixels * perPixel + spare;
}

#endif /* ORV_UTIL_H */
