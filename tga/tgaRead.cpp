/*
 * tgaRead.cpp --
 *
 *	The photo format "tga", reading side: Truevision TGA images,
 *	colour-mapped (indices of 8 or 16 bits into a map of 15-, 16-, 24-
 *	or 32-bit entries), true colour (15, 16, 24 or 32 bits) and grey
 *	(8 bits, or 16 with alpha), plain or run-length coded, with their
 *	rows stored from the bottom or the top and their pixels from the left
 *	or the right.  Alpha comes from the descriptor's alpha bits, unless
 *	the extension area of a 2.0 file says the bits hold no alpha or
 *	alpha the colours were multiplied by.
 *
 *	And the check of the header that the match procedures, the reader
 *	and the info command share: the format has no signature, so the
 *	header's fields, the footer and the length of the data must all
 *	agree before anything is claimed.
 */

#include <stdio.h>
#include <string.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "tga.h"
#include "orvHandOver.h"

namespace {

/* The 2.0 footer's signature: "TRUEVISION-XFILE", a full stop, a NUL. */
const char tgaSignature[18] = {
    'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-',
    'X', 'F', 'I', 'L', 'E', '.', '\0'
};

inline unsigned
TgaLittle16(const unsigned char *p)
{
    return (unsigned) p[0] | ((unsigned) p[1] << 8);
}

inline unsigned long
TgaLittle32(const unsigned char *p)
{
    return (unsigned long) TgaLittle16(p)
	    | ((unsigned long) TgaLittle16(p + 2) << 16);
}

/* What the end of the data holds: its length and the footer's areas. */
struct TgaEnd {
    long long size;		/* Bytes of the data, -1 unknown. */
    bool footer;		/* The 2.0 footer is there. */
    unsigned char last[TGA_FOOTER_SIZE];
				/* The last bytes (the footer). */
    bool extension;		/* The extension area could be read. */
    unsigned char area[TGA_EXTENSION_SIZE];
				/* The extension area. */
};

/*
 * TgaDecodeBase64 --
 *	Decodes base64 data in full into st->decoded and lays the reader
 *	over the bytes (where the footer can be found).  Returns false when
 *	the memory cannot be had.
 */

bool
TgaDecodeBase64(TgaReadState *st)
{
    OrvBase_Stream *s = &st->in.stream;
    size_t room = (size_t) s->length / 4 * 3 + 3;
    if (!st->decoded.Allocate(room)) {
	return false;
    }
    size_t got = 0;
    while (got < room) {
	int want = room - got > (size_t) (1 << 30) ? 1 << 30
		: (int) (room - got);
	int n = OrvBase_ReadBytes(s, (char *) st->decoded.Get() + got, want);
	if (n <= 0) {
	    break;
	}
	got += (size_t) n;
    }
    *s = OrvBase_Stream();
    s->data = st->decoded.Get();
    s->length = (int) got;
    s->state = ORV_STREAM_STRING;
    st->in.Start();
    return true;
}

/*
 * TgaChannelEnd --
 *	Finds the length of a channel's data from where it stands and reads
 *	its last bytes and the extension area, then seeks back.  Leaves
 *	end->size -1 when the channel cannot seek.
 */

void
TgaChannelEnd(Tcl_Channel chan, TgaEnd *end)
{
    Tcl_WideInt start = Tcl_Tell(chan);
    if (start < 0) {
	return;
    }
    Tcl_WideInt stop = Tcl_Seek(chan, 0, SEEK_END);
    if (stop < start) {
	Tcl_Seek(chan, start, SEEK_SET);
	return;
    }
    end->size = stop - start;
    if (end->size >= TGA_HEADER_SIZE + TGA_FOOTER_SIZE
	    && Tcl_Seek(chan, stop - TGA_FOOTER_SIZE, SEEK_SET) >= 0
	    && Tcl_Read(chan, (char *) end->last, TGA_FOOTER_SIZE)
		== TGA_FOOTER_SIZE) {
	end->footer = memcmp(end->last + 8, tgaSignature, 18) == 0;
    }
    if (end->footer) {
	long long ext = (long long) TgaLittle32(end->last);
	if (ext >= TGA_HEADER_SIZE
		&& ext + TGA_EXTENSION_SIZE <= end->size - TGA_FOOTER_SIZE
		&& Tcl_Seek(chan, start + ext, SEEK_SET) >= 0
		&& Tcl_Read(chan, (char *) end->area, TGA_EXTENSION_SIZE)
		    == TGA_EXTENSION_SIZE) {
	    end->extension = true;
	}
    }
    Tcl_Seek(chan, start, SEEK_SET);
}

/*
 * TgaReadEnd --
 *	What the end of the data holds, read before the reader takes its
 *	first byte: through seeks on a channel, directly from bytes in
 *	memory (base64 is decoded in full first).  Returns false only when
 *	base64 data cannot be decoded for want of memory.
 */

bool
TgaReadEnd(TgaReadState *st, TgaEnd *end)
{
    end->size = -1;
    end->footer = false;
    end->extension = false;
    OrvReader *in = &st->in;
    if (in->stream.state == ORV_STREAM_CHANNEL) {
	TgaChannelEnd((Tcl_Channel) in->stream.data, end);
	return true;
    }
    if (in->stream.state == ORV_STREAM_BASE64 && !TgaDecodeBase64(st)) {
	return false;
    }
    /* Bytes in memory are all at hand, in place. */
    const unsigned char *p = in->Data();
    end->size = (long long) in->Available();
    if (end->size >= TGA_HEADER_SIZE + TGA_FOOTER_SIZE) {
	memcpy(end->last, p + end->size - TGA_FOOTER_SIZE, TGA_FOOTER_SIZE);
	end->footer = memcmp(end->last + 8, tgaSignature, 18) == 0;
    }
    if (end->footer) {
	long long ext = (long long) TgaLittle32(end->last);
	if (ext >= TGA_HEADER_SIZE
		&& ext + TGA_EXTENSION_SIZE <= end->size - TGA_FOOTER_SIZE) {
	    memcpy(end->area, p + ext, TGA_EXTENSION_SIZE);
	    end->extension = true;
	}
    }
    return true;
}

/*
 * TgaMapBitsValid --
 *	Whether bits is a size that colour-map entries may have.
 */

inline bool
TgaMapBitsValid(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

/*
 * TgaParseFields --
 *	Takes the fields of the 18 header bytes into *h and checks those
 *	that the header alone decides: a known image type, colour-map fields
 *	consistent with it, a depth the type allows, non-zero sides.
 *	Returns true when they pass.
 */

bool
TgaParseFields(const unsigned char *b, TgaHeader *h)
{
    h->idLength = b[0];
    h->mapType = b[1];
    h->imageType = b[2];
    h->mapFirst = (int) TgaLittle16(b + 3);
    h->mapLength = (int) TgaLittle16(b + 5);
    h->mapBits = b[7];
    h->xOrigin = (int) TgaLittle16(b + 8);
    h->yOrigin = (int) TgaLittle16(b + 10);
    h->width = (int) TgaLittle16(b + 12);
    h->height = (int) TgaLittle16(b + 14);
    h->depth = b[16];
    h->descriptor = b[17];

    /* The colour map: present only with map type 1, and then with
     * entries of a known size; map type 0 leaves its fields empty. */
    if (h->mapType == 1) {
	if (!TgaMapBitsValid(h->mapBits)) {
	    return false;
	}
	h->mapEntryBytes = (h->mapBits + 7) / 8;
    } else if (h->mapType == 0) {
	if (h->mapLength != 0
		|| (h->mapBits != 0 && !TgaMapBitsValid(h->mapBits))) {
	    return false;
	}
	h->mapEntryBytes = 0;
    } else {
	return false;
    }

    /* The type (1, 2, 3, or 9, 10, 11 run-length coded) and the depths
     * it allows. */
    switch (h->imageType & ~TGA_TYPE_RLE) {
    case TGA_TYPE_MAPPED:
	if (h->mapType != 1 || h->mapLength == 0
		|| (h->depth != 8 && h->depth != 16)) {
	    return false;
	}
	break;
    case TGA_TYPE_TRUE:
	if (h->depth != 15 && h->depth != 16 && h->depth != 24
		&& h->depth != 32) {
	    return false;
	}
	break;
    case TGA_TYPE_GREY:
	if (h->depth != 8 && h->depth != 16) {
	    return false;
	}
	break;
    default:
	return false;
    }
    if (h->width == 0 || h->height == 0) {
	return false;
    }
    h->pixelBytes = (h->depth + 7) / 8;
    h->dataStart = TGA_HEADER_SIZE + (long long) h->idLength
	    + (long long) h->mapLength * h->mapEntryBytes;
    return true;
}

} // namespace

int
TgaCheckHeader(TgaReadState *st, TgaHeader *h)
{
    unsigned char b[TGA_HEADER_SIZE];
    /* Base64 text is decoded in full only once its first bytes look
     * right. */
    if (st->in.stream.state == ORV_STREAM_BASE64) {
	OrvBase_Stream probe = st->in.stream;
	if (OrvBase_ReadBytes(&probe, (char *) b, TGA_HEADER_SIZE)
		!= TGA_HEADER_SIZE || !TgaParseFields(b, h)) {
	    return 0;
	}
    }
    TgaEnd end;
    if (!TgaReadEnd(st, &end) || !st->in.GetBytes(b, TGA_HEADER_SIZE)
	    || !TgaParseFields(b, h)) {
	return 0;
    }

    /* The footer of a 2.0 file points inside the data, before itself. */
    h->version = 1;
    h->extensionOffset = h->developerOffset = 0;
    h->attributeType = TGA_ATTR_ABSENT;
    h->dataSize = end.size;
    long long body = end.size;
    if (end.footer) {
	body = end.size - TGA_FOOTER_SIZE;
	long long ext = (long long) TgaLittle32(end.last);
	long long dev = (long long) TgaLittle32(end.last + 4);
	if ((ext != 0 && !end.extension)
		|| (dev != 0 && (dev < TGA_HEADER_SIZE || dev >= body))) {
	    return 0;
	}
	h->version = 2;
	h->extensionOffset = ext;
	h->developerOffset = dev;
	/* The area's first field is its own size; the attribute type is
	 * its last byte. */
	if (end.extension
		&& TgaLittle16(end.area) >= (unsigned) TGA_EXTENSION_SIZE) {
	    h->attributeType = end.area[TGA_ATTRIBUTE_OFFSET];
	}
    }

    /* Enough data for the image, or for one packet of it. */
    if (body >= 0) {
	long long need = h->dataStart;
	if (h->imageType & TGA_TYPE_RLE) {
	    need += 1 + h->pixelBytes;
	} else {
	    need += (long long) h->width * h->height * h->pixelBytes;
	}
	if (body < need) {
	    return 0;
	}
    }
    return 1;
}

namespace {

/* --- Pixels ------------------------------------------------------------ */

/* Four bytes red, green, blue, alpha as they lie in memory. */
inline uint32_t
TgaPixel(unsigned r, unsigned g, unsigned b, unsigned a)
{
    unsigned char c[4] = {(unsigned char) r, (unsigned char) g,
	(unsigned char) b, (unsigned char) a};
    uint32_t v;
    memcpy(&v, c, 4);
    return v;
}

/* A 5-bit component (0 .. 31) widened to 8 bits: v * 255 / 31, rounded. */
inline unsigned
TgaWiden5(unsigned v)
{
    return (v * 255 + 15) / 31;
}

/* A 16-bit pixel or map entry (A1R5G5B5, least significant byte first):
 * alpha from its top bit when withAlpha, else opaque. */
inline uint32_t
TgaFrom16(unsigned v, bool withAlpha)
{
    unsigned a = withAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
    return TgaPixel(TgaWiden5((v >> 10) & 31), TgaWiden5((v >> 5) & 31),
	    TgaWiden5(v & 31), a);
}

/*
 * The converters: each turns one stored pixel at p into a pixel of four
 * bytes (red, green, blue, alpha), and Many() n stored pixels at p into
 * n such pixels at o.
 */

/* Many() of the converters without a faster one of their own. */
template <typename Conv>
inline void
TgaConvertMany(const Conv &conv, int pb, const unsigned char *p, int n,
	unsigned char *o)
{
    for (int k = 0; k < n; k++, p += pb, o += 4) {
	uint32_t v = conv(p);
	memcpy(o, &v, 4);
    }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TGA_LITTLE_ENDIAN_HOST 1
#else
#define TGA_LITTLE_ENDIAN_HOST 0
#endif

#if defined(__x86_64__) && defined(__GNUC__)
/*
 * TgaSwapSsse3 --
 *	Where the processor has SSSE3: turns stored pixels of pb bytes (3:
 *	blue, green, red; 4: blue, green, red, alpha) into pixels of four
 *	bytes four at a time, with alpha from the fourth byte when keepAlpha
 *	and pb is 4, else 255.  Reads 16 bytes for every four pixels, so it
 *	stops while at least 16 bytes remain.  Returns the pixels done (a
 *	multiple of 4, at most n).
 */

/*
 * TgaSwapSsse3Over --
 *	Where the processor has SSSE3: turns n stored pixels of pb bytes (3:
 *	blue, green, red; 4: blue, green, red, alpha) into pixels of four
 *	bytes, four at a time, with alpha from the fourth byte when keepAlpha
 *	and pb is 4, else 255.  Each group of four reads 16 bytes: unless n
 *	is a multiple of 4 whose last group ends inside the stored pixels,
 *	the last group writes up to 3 pixels past the n and reads past their
 *	stored bytes, which the caller has made sure is harmless.
 */

__attribute__((target("ssse3"))) void
TgaSwapSsse3Over(const unsigned char *p, int n, unsigned char *o, int pb,
	bool keepAlpha)
{
    const __m128i order = pb == 3
	    ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
	    : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12,
		15);
    const __m128i opaque = _mm_set1_epi32(keepAlpha && pb == 4 ? 0
	    : (int) 0xFF000000u);
    for (int k = 0; k < n; k += 4, p += 4 * pb, o += 16) {
	__m128i v = _mm_loadu_si128((const __m128i *) p);
	v = _mm_or_si128(_mm_shuffle_epi8(v, order), opaque);
	_mm_storeu_si128((__m128i *) o, v);
    }
}

/*
 * TgaSwapSsse3 --
 *	As TgaSwapSsse3Over, for the groups of four of the n pixels that it
 *	can do without reading or writing past them.  Returns the pixels done
 *	(a multiple of 4, at most n).
 */

inline int
TgaSwapSsse3(const unsigned char *p, int n, unsigned char *o, int pb,
	bool keepAlpha)
{
    /* The last group read ends 16 bytes after its start. */
    int groups = n * pb >= 16 ? ((n * pb - 16) / (4 * pb)) + 1 : 0;
    TgaSwapSsse3Over(p, 4 * groups, o, pb, keepAlpha);
    return 4 * groups;
}

/* Whether the SSSE3 converters may run. */
inline bool
TgaHaveSsse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#define TGA_SSSE3 1
#else
#define TGA_SSSE3 0
inline bool
TgaHaveSsse3()
{
    return false;
}
#endif

/*
 * Over() of the converters: as Many(), but it may write up to 3 pixels
 * past the n and read up to 16 bytes past their stored pixels (the
 * caller makes sure that both lie in its buffers and are written over
 * later).  Converters with a wider loop have their own.
 */
#define TGA_OVER_DEFAULT						\
    void Over(const unsigned char *p, int n, unsigned char *o) const {	\
	Many(p, n, o);							\
    }

struct TgaGrey8 {
    uint32_t operator()(const unsigned char *p) const {
	return TgaPixel(p[0], p[0], p[0], 255);
    }
    void Many(const unsigned char *p, int n, unsigned char *o) const {
	TgaConvertMany(*this, 1, p, n, o);
    }
    TGA_OVER_DEFAULT
};

struct TgaGreyAlpha {
    bool alpha;			/* The second byte is alpha (else opaque). */
    uint32_t operator()(const unsigned char *p) const {
	return TgaPixel(p[0], p[0], p[0], alpha ? p[1] : 255);
    }
    void Many(const unsigned char *p, int n, unsigned char *o) const {
	TgaConvertMany(*this, 2, p, n, o);
    }
    TGA_OVER_DEFAULT
};

struct TgaIndex8 {
    const uint32_t *colours;	/* 256 entries. */
    uint32_t operator()(const unsigned char *p) const {
	return colours[p[0]];
    }
    void Many(const unsigned char *p, int n, unsigned char *o) const {
	OrvExpandIndices(p, (size_t) n, colours, o);
    }
    TGA_OVER_DEFAULT
};

struct TgaIndex16 {
    const uint32_t *colours;	/* 65536 entries. */
    uint32_t operator()(const unsigned char *p) const {
	return colours[TgaLittle16(p)];
    }
    void Many(const unsigned char *p, int n, unsigned char *o) const {
	TgaConvertMany(*this, 2, p, n, o);
    }
    TGA_OVER_DEFAULT
};

struct TgaTrue16 {
    bool alpha;			/* The top bit is alpha. */
    uint32_t operator()(const unsigned char *p) const {
	return TgaFrom16(TgaLittle16(p), alpha);
    }
    void Many(const unsigned char *p, int n, unsigned char *o) const {
	TgaConvertMany(*this, 2, p, n, o);
    }
    TGA_OVER_DEFAULT
};

/*
 * TgaSwapStart --
 *	The start of Many() of the converters of 24- and 32-bit true colour
 *	(conv, with its member simd): the groups of four that TgaSwapSsse3
 *	does without passing the n pixels, where it may run.  Returns the
 *	pixels done and moves *p and *o past them.
 */

template <typename Conv>
inline int
TgaSwapStart(const Conv &conv, int pb, bool keepAlpha,
	const unsigned char **p, int n, unsigned char **o)
{
#if TGA_SSSE3
    if (conv.simd) {
	int k = TgaSwapSsse3(*p, n, *o, pb, keepAlpha);
	*p += (size_t) pb * (size_t) k;
	*o += 4 * (size_t) k;
	return k;
    }
#else
    (void) conv, (void) pb, (void) keepAlpha, (void) p, (void) n, (void) o;
#endif
    return 0;
}

/*
 * TgaSwapOver --
 *	Over() of the converters of 24- and 32-bit true colour (conv, with
 *	its member simd): TgaSwapSsse3Over where it may run, else Many().
 */

template <typename Conv>
inline void
TgaSwapOver(const Conv &conv, int pb, bool keepAlpha, const unsigned char *p,
	int n, unsigned char *o)
{
#if TGA_SSSE3
    if (conv.simd) {
	TgaSwapSsse3Over(p, n, o, pb, keepAlpha);
	return;
    }
#else
    (void) pb, (void) keepAlpha;
#endif
    conv.Many(p, n, o);
}

struct TgaTrue24 {
    bool simd;			/* The SSSE3 loops may run. */
    uint32_t operator()(const unsigned char *p) const {
	return TgaPixel(p[2], p[1], p[0], 255);
    }
    /* On a little-endian host each pixel but the last is loaded as four
     * bytes (the fourth is the next pixel's) and its bytes turned. */
    void Many(const unsigned char *p, int n, unsigned char *o) const {
	int k = TgaSwapStart(*this, 3, false, &p, n, &o);
#if TGA_LITTLE_ENDIAN_HOST
	for (; k + 1 < n; k++, p += 3, o += 4) {
	    uint32_t v;
	    memcpy(&v, p, 4);
	    v = (__builtin_bswap32(v) >> 8) | 0xFF000000u;
	    memcpy(o, &v, 4);
	}
#endif
	TgaConvertMany(*this, 3, p, n - k, o);
    }
    void Over(const unsigned char *p, int n, unsigned char *o) const {
	TgaSwapOver(*this, 3, false, p, n, o);
    }
};

struct TgaTrue32 {
    bool alpha;			/* The fourth byte is alpha. */
    bool simd;			/* The SSSE3 loops may run. */
    uint32_t operator()(const unsigned char *p) const {
	return TgaPixel(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
    void Many(const unsigned char *p, int n, unsigned char *o) const {
#if TGA_LITTLE_ENDIAN_HOST
	const uint32_t opaque = alpha ? 0 : 0xFF000000u;
	int k = TgaSwapStart(*this, 4, alpha, &p, n, &o);
	for (; k < n; k++, p += 4, o += 4) {
	    uint32_t v;
	    memcpy(&v, p, 4);
	    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16)
		    | opaque;
	    memcpy(o, &v, 4);
	}
#else
	TgaConvertMany(*this, 4, p, n, o);
#endif
    }
    void Over(const unsigned char *p, int n, unsigned char *o) const {
	TgaSwapOver(*this, 4, alpha, p, n, o);
    }
};

/* The packet being decoded; it carries over from one row to the next. */
struct TgaRunState {
    int left;			/* Pixels of the packet still to give. */
    bool repeat;		/* A run packet (else raw pixels). */
    uint32_t value;		/* The pixel a run packet repeats. */
};

/* Everything one image read needs besides its buffers. */
struct TgaReader {
    Tcl_Interp *interp;		/* For messages and the photo calls. */
    Tk_PhotoHandle photo;	/* The photo filled. */
    const OrvRegion *region;	/* The region, cut to the image. */
    OrvReader *in;		/* The pixel data. */
    const TgaHeader *h;		/* The header. */
    bool alpha;			/* The pixels carry alpha. */
    bool premultiplied;		/* ... with the colours multiplied by it. */
    TgaRunState run;		/* Packet carried across rows. */
};

/*
 * TgaStore --
 *	Writes count copies of the pixel v at dest (4 bytes each).
 */

inline void
TgaStore(unsigned char *dest, uint32_t v, int count)
{
    for (int i = 0; i < count; i++) {
	memcpy(dest + 4 * (size_t) i, &v, 4);
    }
}

/*
 * TgaDecodeRuns --
 *	Decodes the next count pixels of run-length coded data into pixels
 *	of four bytes at dest, converting them with conv.  A packet reaching
 *	past them stays in rd->run for the next call.  Returns true when all
 *	count pixels came, false when the data ended first.
 */

template <typename Conv>
bool
TgaDecodeRuns(TgaReader *rd, unsigned char *dest, int count, Conv conv)
{
    OrvReader *in = rd->in;
    TgaRunState *run = &rd->run;
    const int pb = rd->h->pixelBytes;
    int i = 0;
    /*
     * Packets that lie wholly in the bytes at hand (the longest takes
     * 1 + 128 * pb bytes) and end within the pixels asked for are decoded
     * without further checks.
     */
    const ptrdiff_t longest = 1 + TGA_MAX_RUN * pb + 16;
    while (i < count) {
	if (run->left == 0 && in->Available() >= (size_t) longest) {
	    const unsigned char *p = in->Data();
	    const unsigned char *end = p + in->Available();
	    unsigned char *o = dest + 4 * (size_t) i;
	    while (end - p >= longest) {
		int n = (p[0] & 0x7F) + 1;
		if (n > count - i) {
		    break;
		}
		/* Away from the end of the pixels asked for, groups of
		 * four are stored whole: what they store past the packet's
		 * pixels, the next packets write over. */
		const bool room = count - i >= n + 3;
		if (p[0] & 0x80) {
		    uint32_t v = conv(p + 1);
		    if (room) {
			uint32_t four[4] = {v, v, v, v};
			for (int k = 0; k < n; k += 4) {
			    memcpy(o + 4 * (size_t) k, four, 16);
			}
		    } else {
			TgaStore(o, v, n);
		    }
		    p += 1 + pb;
		} else {
		    if (room) {
			conv.Over(p + 1, n, o);
		    } else {
			conv.Many(p + 1, n, o);
		    }
		    p += 1 + (size_t) n * (size_t) pb;
		}
		o += 4 * (size_t) n;
		i += n;
	    }
	    in->Consume((size_t) (p - in->Data()));
	    if (i == count) {
		break;
	    }
	}
	/* One packet, or the part of one, the careful way: across the end
	 * of the bytes at hand or of the pixels asked for. */
	if (run->left == 0) {
	    int b = in->GetByte();
	    if (b < 0) {
		return false;
	    }
	    run->left = (b & 0x7F) + 1;
	    run->repeat = (b & 0x80) != 0;
	    if (run->repeat) {
		unsigned char px[4];
		if (!in->GetBytes(px, (size_t) pb)) {
		    run->left = 0;
		    return false;
		}
		run->value = conv(px);
	    }
	}
	int n = run->left < count - i ? run->left : count - i;
	if (run->repeat) {
	    TgaStore(dest + 4 * (size_t) i, run->value, n);
	} else {
	    /* Raw pixels: those wholly at hand at once, else one pixel
	     * gathered across the end of the bytes at hand. */
	    int m = (int) (in->Available() / (size_t) pb);
	    if (m == 0) {
		unsigned char px[4];
		if (!in->GetBytes(px, (size_t) pb)) {
		    return false;
		}
		uint32_t v = conv(px);
		memcpy(dest + 4 * (size_t) i, &v, 4);
		n = 1;
	    } else {
		if (n > m) {
		    n = m;
		}
		conv.Many(in->Data(), n, dest + 4 * (size_t) i);
		in->Consume((size_t) n * (size_t) pb);
	    }
	}
	run->left -= n;
	i += n;
    }
    return true;
}

/*
 * TgaConvertRow --
 *	Turns the region's part of one stored row of plain pixels (row, of
 *	the image's width) into pixels of four bytes at out, reversing their
 *	order for rows stored right to left.
 */

template <typename Conv>
inline void
TgaConvertRow(const TgaReader *rd, const unsigned char *row,
	unsigned char *out, Conv conv)
{
    const OrvRegion *r = rd->region;
    const int pb = rd->h->pixelBytes;
    if (rd->h->descriptor & TGA_DESC_RIGHT) {
	const unsigned char *p = row
		+ (size_t) (rd->h->width - 1 - r->srcX) * (size_t) pb;
	for (int j = 0; j < r->width; j++, p -= pb, out += 4) {
	    uint32_t v = conv(p);
	    memcpy(out, &v, 4);
	}
    } else {
	conv.Many(row + (size_t) r->srcX * (size_t) pb, r->width, out);
    }
}

/*
 * TgaUnpremultiply --
 *	Divides the colours of count pixels by their alpha (pixels of alpha
 *	0 and 255 stay as they are).
 */

void
TgaUnpremultiply(unsigned char *p, int count)
{
    for (int i = 0; i < count; i++, p += 4) {
	unsigned a = p[3];
	if (a == 0 || a == 255) {
	    continue;
	}
	for (int k = 0; k < 3; k++) {
	    unsigned v = (p[k] * 255u + a / 2) / a;
	    p[k] = (unsigned char) (v > 255 ? 255 : v);
	}
    }
}

/*
 * TgaRows --
 *	The hand-over of the region's rows as they are decoded, in the order
 *	of the data: from the top or from the bottom.  Rows go into the
 *	buffer where they stand in the strip that holds them, so that a
 *	strip filled from its last row up goes to the photo as it is.
 */

class TgaRows {
public:
    TgaRows(TgaReader *reader, bool fromTop) : rd(reader), top(fromTop) {}

    int Start() {
	int flags = rd->alpha ? ORV_ROWS_ALPHA : ORV_ROWS_OPAQUE;
	const OrvRegion *r = rd->region;
	return out.Start(rd->interp, rd->photo, r, 4, 4 * r->width, 0, flags);
    }

    /* The buffer row of region row rr, opening its strip when rr is the
     * first row of one in the data's order. */
    unsigned char *Row(int rr) {
	const int height = rd->region->height;
	if (!open) {
	    if (top) {
		lo = rr;
		hi = rr + out.Capacity() - 1 < height - 1
			? rr + out.Capacity() - 1 : height - 1;
	    } else {
		hi = rr;
		lo = rr - out.Capacity() + 1 > 0 ? rr - out.Capacity() + 1 : 0;
	    }
	    open = true;
	}
	return out.Row(rr - lo);
    }

    /* Region row rr is complete: hands its strip over when it was the
     * strip's last. */
    int Done(int rr) {
	if (rd->premultiplied) {
	    TgaUnpremultiply(out.Row(rr - lo), rd->region->width);
	}
	if ((top && rr == hi) || (!top && rr == lo)) {
	    open = false;
	    return out.Put(lo, hi - lo + 1);
	}
	return TCL_OK;
    }

    /* The data ended inside region row rr (or before it, when no strip is
     * open): hands over the complete rows of the open strip. */
    int Flush(int rr) {
	if (!open) {
	    return TCL_OK;
	}
	open = false;
	if (top) {
	    return rr > lo ? out.Put(lo, rr - lo) : TCL_OK;
	}
	if (rr >= hi) {
	    return TCL_OK;
	}
	/* Rows rr + 1 .. hi lie at the end of the strip. */
	size_t rowBytes = 4 * (size_t) rd->region->width;
	memmove(out.Row(0), out.Row(rr + 1 - lo),
		(size_t) (hi - rr) * rowBytes);
	return out.Put(rr + 1, hi - rr);
    }

private:
    TgaReader *rd;		/* The read. */
    bool top;			/* Rows come from the top down. */
    OrvPhotoRows out;		/* The hand-over. */
    bool open = false;		/* A strip is being filled. */
    int lo = 0, hi = 0;		/* Its region rows, first and last. */
};

/*
 * TgaDataEnded --
 *	What a read whose data ended before the image did returns, once the
 *	rows decoded so far are in the photo: rows is the number of stored
 *	rows that came whole.  The rows that came stay and the read
 *	succeeds, unless reads are strict (OrvDataEnded).
 */

inline int
TgaDataEnded(TgaReader *rd, int rows)
{
    return OrvDataEnded(rd->interp, rows, rd->h->height);
}

/*
 * TgaDecodePixels --
 *	Reads the pixels after the colour map, row by row in the order of
 *	the data, up to the last row the region needs, and hands the
 *	region's rows to the photo.  Returns TCL_OK (also when the data ends
 *	early and reads are not strict) or TCL_ERROR with a message.
 */

template <typename Conv>
int
TgaDecodePixels(TgaReader *rd, Conv conv)
{
    const TgaHeader *h = rd->h;
    const OrvRegion *r = rd->region;
    const bool top = (h->descriptor & TGA_DESC_TOP) != 0;
    const bool rle = (h->imageType & TGA_TYPE_RLE) != 0;
    const bool reversed = (h->descriptor & TGA_DESC_RIGHT) != 0;
    const size_t rowBytes = (size_t) h->width * (size_t) h->pixelBytes;
    OrvReader *in = rd->in;

    TgaRows rows(rd, top);
    if (rows.Start() != TCL_OK) {
	return TCL_ERROR;
    }
    /* A row of the whole width: the stored bytes of plain rows that do
     * not lie whole in the reader's bytes, or the decoded pixels of
     * run-length rows that are not the region's. */
    OrvBuffer line;
    if (!line.Allocate(rle ? 4 * (size_t) h->width : rowBytes, rd->interp)) {
	return TCL_ERROR;
    }
    /* Stored rows in the order of the data: image row d from the top, or
     * H - 1 - d from the bottom.  Those before the region's first (in
     * that order) are passed over, those after its last not read. */
    const int firstImageRow = top ? r->srcY : r->srcY + r->height - 1;
    const int skip = top ? r->srcY : h->height - 1 - firstImageRow;
    const int stop = skip + r->height;
    const bool direct = !reversed && r->srcX == 0 && r->width == h->width;

    int d = 0;
    if (!rle && skip > 0) {
	if (!in->Skip(rowBytes * (size_t) skip)) {
	    return TgaDataEnded(rd, 0);
	}
	d = skip;
    }
    for (; d < stop; d++) {
	const bool keep = d >= skip;
	const int rr = top ? d - r->srcY : h->height - 1 - d - r->srcY;
	bool complete;
	if (rle) {
	    unsigned char *dest = keep && direct ? rows.Row(rr) : line.Get();
	    complete = TgaDecodeRuns(rd, dest, h->width, conv);
	    if (complete && keep && !direct) {
		unsigned char *o = rows.Row(rr);
		const unsigned char *p = line.Get();
		if (reversed) {
		    p += 4 * (size_t) (h->width - 1 - r->srcX);
		    for (int j = 0; j < r->width; j++, p -= 4, o += 4) {
			memcpy(o, p, 4);
		    }
		} else {
		    memcpy(o, p + 4 * (size_t) r->srcX, 4 * (size_t) r->width);
		}
	    }
	} else {
	    const unsigned char *row;
	    if (in->Available() >= rowBytes) {
		row = in->Data();
		complete = true;
	    } else {
		complete = in->GetBytes(line.Get(), rowBytes);
		row = line.Get();
	    }
	    if (complete) {
		TgaConvertRow(rd, row, rows.Row(rr), conv);
		if (row != line.Get()) {
		    in->Consume(rowBytes);
		}
	    }
	}
	if (!complete) {
	    if (keep && rows.Flush(rr) != TCL_OK) {
		return TCL_ERROR;
	    }
	    return TgaDataEnded(rd, d);
	}
	if (keep && rows.Done(rr) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * TgaReadMap --
 *	Reads the colour map into colours (entries entries, all first set
 *	to opaque black, so that indices outside the map give black).
 *	Returns TCL_OK, or TCL_ERROR with a message when the data ends.
 */

int
TgaReadMap(TgaReader *rd, uint32_t *colours, int entries, bool alpha)
{
    const TgaHeader *h = rd->h;
    const uint32_t black = TgaPixel(0, 0, 0, 255);
    for (int i = 0; i < entries; i++) {
	colours[i] = black;
    }
    const int eb = h->mapEntryBytes;
    for (int k = 0; k < h->mapLength; k++) {
	unsigned char e[4];
	if (!rd->in->GetBytes(e, (size_t) eb)) {
	    return OrvFail(rd->interp, ORV_ERR_TRUNCATED,
		    "TGA colour map ends early");
	}
	int index = h->mapFirst + k;
	if (index >= entries) {
	    continue;
	}
	switch (h->mapBits) {
	case 15:
	    colours[index] = TgaFrom16(TgaLittle16(e), false);
	    break;
	case 16:
	    colours[index] = TgaFrom16(TgaLittle16(e), alpha);
	    break;
	case 24:
	    colours[index] = TgaPixel(e[2], e[1], e[0], 255);
	    break;
	default:
	    colours[index] = TgaPixel(e[2], e[1], e[0], alpha ? e[3] : 255);
	    break;
	}
    }
    return TCL_OK;
}

/*
 * TgaUsesAlpha --
 *	Whether pixels (or map entries) of the given bits carry alpha: the
 *	descriptor gives them alpha bits, the pixel has room for them, and no
 *	extension area says that the bits are not alpha (types 0, 1, 2).
 */

bool
TgaUsesAlpha(const TgaHeader *h, int bits)
{
    int alphaBits = h->descriptor & TGA_DESC_ALPHA;
    if (alphaBits == 0 || (bits != 16 && bits != 32)) {
	return false;
    }
    /* Types beyond those defined leave the alpha bits their meaning. */
    return h->attributeType != TGA_ATTR_NONE
	    && h->attributeType != TGA_ATTR_IGNORE
	    && h->attributeType != TGA_ATTR_RETAIN;
}

} // namespace

int
TgaTraits::Header(TgaReadState *st, Tcl_Obj *, int *widthPtr,
	int *heightPtr, Tcl_Interp *)
{
    TgaHeader h;
    if (!TgaCheckHeader(st, &h)) {
	return 0;
    }
    *widthPtr = h.width;
    *heightPtr = h.height;
    return 1;
}

int
TgaTraits::Read(Tcl_Interp *interp, TgaReadState *st, const char *name,
	Tcl_Obj *format, Tk_PhotoHandle photo, OrvRegion *r)
{
    /* The writer's option is checked, and the file followed. */
    int compression;
    if (TgaParseOptions(interp, format, &compression) != TCL_OK) {
	return TCL_ERROR;
    }
    TgaHeader h;
    if (!TgaCheckHeader(st, &h)) {
	return OrvFail(interp, ORV_ERR_HEADER, "couldn't read TGA header of \"",
		name, "\"");
    }
    int status = OrvCutRegionAndGrow(interp, photo, h.width, h.height, r);
    if (status != TCL_OK) {
	return status == ORV_REGION_EMPTY ? TCL_OK : TCL_ERROR;
    }
    OrvReader *in = &st->in;
    if (!in->Skip((size_t) h.idLength)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED,
		"TGA identification field ends early");
    }

    TgaReader rd;
    rd.interp = interp;
    rd.photo = photo;
    rd.region = r;
    rd.in = in;
    rd.h = &h;
    rd.run = TgaRunState();
    rd.premultiplied = false;

    const int kind = h.imageType & ~TGA_TYPE_RLE;
    if (kind == TGA_TYPE_MAPPED) {
	const int entries = h.depth == 8 ? 256 : 65536;
	OrvBuffer table;
	if (!table.Allocate((size_t) entries * 4, interp)) {
	    return TCL_ERROR;
	}
	uint32_t *colours = (uint32_t *) table.Get();
	rd.alpha = TgaUsesAlpha(&h, h.mapBits);
	rd.premultiplied = rd.alpha
		&& h.attributeType == TGA_ATTR_PREMULTIPLIED;
	if (TgaReadMap(&rd, colours, entries, rd.alpha) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (h.depth == 8) {
	    return TgaDecodePixels(&rd, TgaIndex8{colours});
	}
	return TgaDecodePixels(&rd, TgaIndex16{colours});
    }
    /* A map before true-colour or grey pixels is passed over. */
    if (h.mapType == 1 && !in->Skip((size_t) h.mapLength
	    * (size_t) h.mapEntryBytes)) {
	return OrvFail(interp, ORV_ERR_TRUNCATED, "TGA colour map ends early");
    }
    rd.alpha = TgaUsesAlpha(&h, h.depth);
    rd.premultiplied = rd.alpha && h.attributeType == TGA_ATTR_PREMULTIPLIED;
    if (kind == TGA_TYPE_GREY) {
	if (h.depth == 8) {
	    return TgaDecodePixels(&rd, TgaGrey8());
	}
	return TgaDecodePixels(&rd, TgaGreyAlpha{rd.alpha});
    }
    switch (h.depth) {
    case 15:
    case 16:
	return TgaDecodePixels(&rd, TgaTrue16{rd.alpha});
    case 24:
	return TgaDecodePixels(&rd, TgaTrue24{TgaHaveSsse3()});
    default:
	return TgaDecodePixels(&rd, TgaTrue32{rd.alpha, TgaHaveSsse3()});
    }
}
