/*
 * orvWhole.h --
 *
 *	The whole data of a read in memory, for libraries that want it so
 *	(libwebp decodes from one block; libtiff seeks about), and the
 *	growing byte buffer that holds it and that writers fill when a
 *	library writes out of order.  Raw bytes handed in as a data object
 *	are used where they lie; a channel or base64 text is read to its end
 *	into the buffer, with the attempt allocator.
 */

#ifndef ORV_WHOLE_H
#define ORV_WHOLE_H

#include <limits.h>
#include <stddef.h>
#include <string.h>

#include "orvRead.h"
#include "orvUtil.h"

/*
 * A byte buffer that grows, at least doubling, with the attempt
 * allocator; it holds Size() bytes of Capacity().
 */

class OrvGrowBuffer {
public:
    OrvGrowBuffer() = default;
    OrvGrowBuffer(const OrvGrowBuffer &) = delete;
    OrvGrowBuffer &operator=(const OrvGrowBuffer &) = delete;
    ~OrvGrowBuffer() {
	if (mem != nullptr) {
	    ckfree((char *) mem);
	}
    }

    /* Makes room for need bytes in all.  Returns false, the buffer as it
     * was, when they cannot be had (Tcl's allocator takes at most
     * UINT_MAX bytes at once). */
    bool Reserve(size_t need) {
	if (need <= capacity) {
	    return true;
	}
	if (need > (size_t) UINT_MAX) {
	    return false;
	}
	size_t grown = 2 * capacity + 4096;
	if (grown < need) {
	    grown = need;
	}
	if (grown > (size_t) UINT_MAX) {
	    grown = (size_t) UINT_MAX;
	}
	unsigned char *m = (unsigned char *) attemptckrealloc((char *) mem,
		(unsigned) grown);
	if (m == nullptr) {
	    return false;
	}
	mem = m;
	capacity = grown;
	return true;
    }
    /* Writes count bytes at offset, growing the buffer (and its size) as
     * needed.  Returns false when the room cannot be had. */
    bool WriteAt(size_t offset, const void *src, size_t count) {
	if (offset > (size_t) -1 - count || !Reserve(offset + count)) {
	    return false;
	}
	if (offset > size) {
	    memset(mem + size, 0, offset - size);
	}
	memcpy(mem + offset, src, count);
	if (offset + count > size) {
	    size = offset + count;
	}
	return true;
    }
    unsigned char *Data() const { return mem; }
    size_t Size() const { return size; }
    void SetSize(size_t n) { size = n; }
    size_t Capacity() const { return capacity; }

private:
    unsigned char *mem = nullptr;	/* The bytes, or null. */
    size_t size = 0;			/* Bytes held. */
    size_t capacity = 0;		/* Bytes allocated. */
};

/*
 * The whole data of a read.
 */

class OrvWholeData {
public:
    const unsigned char *data = nullptr;	/* The bytes ... */
    size_t size = 0;				/* ... and their number. */

    /*
     * Take --
     *	Makes the rest of the data of in (all of it, when nothing was read
     *	yet) available as data and size: in place for raw bytes, else
     *	read to the end into the object's own buffer.  Returns TCL_OK, or
     *	TCL_ERROR with the memory message (none when interp is null).
     */
    int Take(Tcl_Interp *interp, OrvReader *in) {
	if (in->stream.state == ORV_STREAM_STRING
		&& in->stream.length == 0) {
	    /* Raw bytes: all of them are at hand already. */
	    data = in->Data();
	    size = in->Available();
	    in->Consume(size);
	    return TCL_OK;
	}
	while (in->Fill()) {
	    size_t n = in->Available();
	    if (!own.WriteAt(own.Size(), in->Data(), n)) {
		return interp != nullptr ? OrvNoMemory(interp) : TCL_ERROR;
	    }
	    in->Consume(n);
	}
	data = own.Data();
	size = own.Size();
	return TCL_OK;
    }

private:
    OrvGrowBuffer own;				/* Bytes read. */
};

#endif /* ORV_WHOLE_H */
