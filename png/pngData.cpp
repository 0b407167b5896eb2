/*
 * pngData.cpp --
 *
 *	The image data of a PNG write: the rows of the block (or of the
 *	seven Adam7 passes) filtered as libpng filters them and compressed
 *	with zlib into one zlib stream, which goes out in IDAT chunks through
 *	libpng.
 *
 *	The filtered rows are cut into pieces of whole rows, about
 *	PNG_PIECE_BYTES each; where the cuts fall depends on the image's
 *	size and layout alone.  Each piece is filtered and deflated on its
 *	own (raw deflate, primed with the 32 KB of filtered data before it
 *	as its dictionary, ended with a full flush on a byte boundary, the
 *	last one with the stream's end), so that the pieces can be made on
 *	several cores at once and their outputs simply follow each other:
 *	the zlib header goes before the first, the Adler-32 of the whole,
 *	combined from the pieces' own, after the last.  The bytes written
 *	are therefore the same whatever the number of threads.
 *
 *	Worker threads touch only the block's pixels (read) and the
 *	encoder's buffers; every allocation, every library call that writes
 *	and all of Tcl stays on the calling thread, which also compresses
 *	pieces while it waits for the next one to write.  A piece's output
 *	waits in one of a few slots until it is written; a worker takes a
 *	new piece only when a slot is free, so that the memory in flight is
 *	bounded by the slots, not by the image.  The threads are joined
 *	before the write returns, on every path.
 */

#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <zlib.h>

#include "pngPlugin.h"

int pngWriteThreads = 0;

namespace {

class PngEncoder;

/* Filtered bytes in a piece (its rows are added until it has at least
 * this many). */
const size_t PNG_PIECE_BYTES = 256 * 1024;

/* Bytes of filtered data before a piece that prime its compressor: the
 * whole deflate window. */
const size_t PNG_DICTIONARY_BYTES = 32768;

/* Most threads of one write (the calling thread included). */
const int PNG_MAX_THREADS = 64;

/* Output slots per thread. */
const int PNG_SLOTS_PER_THREAD = 2;

/* Largest IDAT chunk written. */
const size_t PNG_IDAT_MAX = (size_t) 1 << 30;

/* Filter types of PNG rows, 0..4. */
enum {
    PNG_ROW_NONE = 0, PNG_ROW_SUB = 1, PNG_ROW_UP = 2, PNG_ROW_AVERAGE = 3,
    PNG_ROW_PAETH = 4
};

/* The Adam7 passes (first column and row, and their steps), in order. */
const int pngAdam7[7][4] = {
    {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
    {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}
};

/* One pass of the image (the whole image when not interlaced). */
struct PngPass {
    int x0, dx;			/* First column and column step. */
    int y0, dy;			/* First row and row step. */
    size_t width;		/* Pixels in each of its rows, > 0. */
    size_t rows;		/* Its rows, > 0. */
    size_t rawBytes;		/* Bytes of a row before filtering. */
    size_t firstRow;		/* Index of its first row among the rows of
				 * all passes. */
};

/* A run of whole filtered rows compressed on its own. */
struct PngPiece {
    size_t firstRow;		/* Index of its first row (of all passes). */
    size_t rows;		/* Its number of rows, >= 1. */
    size_t bytes;		/* Its filtered bytes (filter bytes too). */
};

/* Where the compressed output of one piece waits to be written. */
struct PngSlot {
    unsigned char *data;	/* The output, slotBytes long. */
    size_t length;		/* Bytes of output. */
    uLong adler;		/* Adler-32 of the piece's filtered bytes. */
    size_t piece;		/* The piece it holds, when full. */
    bool full;			/* A compressed piece waits here. */
    bool failed;		/* zlib failed on the piece. */
};

/* What one thread compresses with. */
struct PngWorker {
    PngEncoder *enc;		/* The write it works for. */
    int index;			/* Its index among the workers (0: the
				 * calling thread). */
    z_stream strm;		/* Raw deflate, reset for every piece. */
    bool ready;			/* strm is initialised. */
    unsigned char *filtered;	/* The dictionary's rows and the piece's,
				 * filtered. */
    unsigned char *rawA, *rawB;	/* Two rows gathered into output pixels. */
};

/* The start routine of a worker thread. */
void *PngWorkerMain(void *clientData);

/*
 * All that one write's image data needs: the layout, the passes and
 * pieces, the threads with their compressors, the slots and the
 * hand-over between the threads.  The destructor stops and joins the
 * threads and frees everything, whichever way the write ended.
 */

class PngEncoder {
public:
    PngEncoder() = default;
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;
    ~PngEncoder();

    int Prepare(Tcl_Interp *interp, const PngWriteState *wr,
	    const Tk_PhotoImageBlock *block);
    void Start();
    bool WaitFor(size_t k);
    void Release(size_t k);
    void RunWorker(int w);
    /* Filtered bytes of piece k. */
    size_t PieceBytes(size_t k) const { return pieces[k].bytes; }

    size_t pieceCount = 0;	/* Pieces of the image data. */
    PngSlot *slots = nullptr;	/* slotCount slots. */
    int slotCount = 0;		/* Slots, >= 1. */
    int level = 6;		/* zlib level, 0..9. */

private:
    bool ClaimLocked(size_t *jPtr, PngSlot **slotPtr);
    void Compress(int w, size_t j, PngSlot *slot);
    size_t FilterRows(PngWorker *wk, size_t first, size_t count,
	    unsigned char *out);
    const unsigned char *GatherRow(const PngPass *pass, size_t i,
	    unsigned char *buf) const;

    const Tk_PhotoImageBlock *block = nullptr; /* The pixels. */
    int bytes = 0;		/* Bytes per output pixel, 1..4. */
    int alphaOffset = -1;	/* Byte of a block pixel with the alpha. */
    bool colour = false;	/* Red, green and blue (else grey). */
    bool sameLayout = false;	/* A block row of full width is an output
				 * row as it is. */
    PngPass passes[7];		/* The passes with pixels. */
    int passCount = 0;		/* Their number, 1..7. */
    size_t maxRaw = 0;		/* Longest row before filtering. */
    OrvBuffer pieceMem;		/* The pieces. */
    PngPiece *pieces = nullptr;
    size_t maxPiece = 0;	/* Most filtered bytes in a piece. */
    size_t slotBytes = 0;	/* Size of a slot's output. */
    OrvBuffer slotMem;		/* The slots and their outputs. */
    OrvBuffer zeroRow;		/* maxRaw zero bytes: the row above the
				 * first of a pass. */
    int threadCount = 1;	/* Threads compressing, the caller's
				 * included. */
    OrvBuffer workerMem;	/* threadCount workers and their buffers. */
    PngWorker *workers = nullptr;
    pthread_t threads[PNG_MAX_THREADS]; /* Started threads (index 1 on). */
    int started = 1;		/* threads[1 .. started - 1] run. */

    std::mutex lock;		/* Guards the fields below and the slots'
				 * full flags. */
    std::condition_variable changed; /* A piece was claimed, compressed or
				 * written, or the write stops. */
    size_t next = 0;		/* The next piece to claim. */
    size_t written = 0;		/* Pieces written (and slots freed). */
    bool stop = false;		/* The write is over: workers leave. */
};

/* The cost libpng gives a filtered byte: its distance from 0 as a
 * signed byte. */
inline unsigned
PngCost(unsigned v)
{
    return v < 128 ? v : 256 - v;
}

/*
 * PngFilterRow --
 *	Filters one row of n bytes (bpp bytes per pixel) as libpng does by
 *	default: the filter type whose output has the smallest sum of costs
 *	(the earlier type on a tie, in the order none, sub, up, average,
 *	Paeth).  prev is the row above (zeros for a pass's first row).
 *	Writes the type and the n filtered bytes to out.
 */

void
PngFilterRow(const unsigned char *cur, const unsigned char *prev, size_t n,
	size_t bpp, unsigned char *out)
{
    size_t sum[5] = {0, 0, 0, 0, 0};
    size_t i;
    const size_t lead = bpp < n ? bpp : n;

    /* The first pixel has nothing to its left. */
    for (i = 0; i < lead; i++) {
	unsigned x = cur[i], b = prev[i];
	sum[0] += PngCost(x);
	sum[1] += PngCost(x);
	sum[2] += PngCost((x - b) & 0xFF);
	sum[3] += PngCost((x - (b >> 1)) & 0xFF);
	sum[4] += PngCost((x - b) & 0xFF);
    }
    for (; i < n; i++) {
	int x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
	int pa = b - c, pb = a - c, pc = pa + pb;
	pa = pa < 0 ? -pa : pa;
	pb = pb < 0 ? -pb : pb;
	pc = pc < 0 ? -pc : pc;
	int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
	sum[0] += PngCost((unsigned) x);
	sum[1] += PngCost((unsigned) (x - a) & 0xFF);
	sum[2] += PngCost((unsigned) (x - b) & 0xFF);
	sum[3] += PngCost((unsigned) (x - ((a + b) >> 1)) & 0xFF);
	sum[4] += PngCost((unsigned) (x - paeth) & 0xFF);
    }
    int best = PNG_ROW_NONE;
    for (int f = PNG_ROW_SUB; f <= PNG_ROW_PAETH; f++) {
	if (sum[f] < sum[best]) {
	    best = f;
	}
    }

    *out++ = (unsigned char) best;
    switch (best) {
    case PNG_ROW_NONE:
	memcpy(out, cur, n);
	break;
    case PNG_ROW_SUB:
	for (i = 0; i < lead; i++) {
	    out[i] = cur[i];
	}
	for (; i < n; i++) {
	    out[i] = (unsigned char) (cur[i] - cur[i - bpp]);
	}
	break;
    case PNG_ROW_UP:
	for (i = 0; i < n; i++) {
	    out[i] = (unsigned char) (cur[i] - prev[i]);
	}
	break;
    case PNG_ROW_AVERAGE:
	for (i = 0; i < lead; i++) {
	    out[i] = (unsigned char) (cur[i] - (prev[i] >> 1));
	}
	for (; i < n; i++) {
	    out[i] = (unsigned char) (cur[i]
		    - ((cur[i - bpp] + prev[i]) >> 1));
	}
	break;
    default:
	for (i = 0; i < lead; i++) {
	    out[i] = (unsigned char) (cur[i] - prev[i]);
	}
	for (; i < n; i++) {
	    int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
	    int pa = b - c, pb = a - c, pc = pa + pb;
	    pa = pa < 0 ? -pa : pa;
	    pb = pb < 0 ? -pb : pb;
	    pc = pc < 0 ? -pc : pc;
	    int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
	    out[i] = (unsigned char) (cur[i] - paeth);
	}
	break;
    }
}

/*
 * PngCpuCount --
 *	The processors this process may run on (at least 1).
 */

int
PngCpuCount()
{
#ifdef CPU_COUNT
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
	int n = CPU_COUNT(&set);
	if (n > 0) {
	    return n;
	}
    }
#endif
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int) (n < PNG_MAX_THREADS ? n : PNG_MAX_THREADS) : 1;
}

PngEncoder::~PngEncoder()
{
    {
	std::lock_guard<std::mutex> guard(lock);
	stop = true;
    }
    changed.notify_all();
    for (int t = 1; t < started; t++) {
	pthread_join(threads[t], nullptr);
    }
    if (workers != nullptr) {
	for (int w = 0; w < threadCount; w++) {
	    if (workers[w].ready) {
		deflateEnd(&workers[w].strm);
	    }
	}
    }
}

/*
 * PngEncoder::Prepare --
 *	Lays out the passes and pieces of the image and takes every buffer
 *	and compressor of the write.  Returns TCL_OK, or TCL_ERROR with the
 *	message (NOMEM).
 */

int
PngEncoder::Prepare(Tcl_Interp *interp, const PngWriteState *wr,
	const Tk_PhotoImageBlock *blk)
{
    block = blk;
    bytes = wr->bytes;
    colour = wr->colour;
    alphaOffset = wr->alphaOffset;
    level = wr->level;
    const int *off = blk->offset;
    sameLayout = blk->pixelSize == bytes && off[0] == 0
	    && (!colour || (off[1] == 1 && off[2] == 2))
	    && (!wr->alpha || alphaOffset == bytes - 1);

    /* The passes that hold pixels, and their rows' lengths. */
    const size_t width = (size_t) blk->width, height = (size_t) blk->height;
    size_t rowsSoFar = 0;
    for (int p = 0; p < (wr->interlace ? 7 : 1); p++) {
	PngPass pass;
	pass.x0 = wr->interlace ? pngAdam7[p][0] : 0;
	pass.dx = wr->interlace ? pngAdam7[p][1] : 1;
	pass.y0 = wr->interlace ? pngAdam7[p][2] : 0;
	pass.dy = wr->interlace ? pngAdam7[p][3] : 1;
	if (width <= (size_t) pass.x0 || height <= (size_t) pass.y0) {
	    continue;
	}
	pass.width = (width - pass.x0 + pass.dx - 1) / pass.dx;
	pass.rows = (height - pass.y0 + pass.dy - 1) / pass.dy;
	pass.rawBytes = pass.width * bytes;
	pass.firstRow = rowsSoFar;
	rowsSoFar += pass.rows;
	if (pass.rawBytes > maxRaw) {
	    maxRaw = pass.rawBytes;
	}
	passes[passCount++] = pass;
    }

    /*
     * The pieces: rows are added to a piece until it holds at least
     * PNG_PIECE_BYTES, across the passes.  Counted first, then filled.
     */
    for (int fill = 0; fill < 2; fill++) {
	size_t count = 0;
	PngPiece cur = {0, 0, 0};
	for (int p = 0; p < passCount; p++) {
	    const size_t rowBytes = passes[p].rawBytes + 1;
	    size_t left = passes[p].rows;
	    while (left > 0) {
		size_t want = (PNG_PIECE_BYTES - cur.bytes + rowBytes - 1)
			/ rowBytes;
		size_t take = want < left ? want : left;
		if (cur.rows == 0) {
		    cur.firstRow = passes[p].firstRow + passes[p].rows - left;
		}
		cur.rows += take;
		cur.bytes += take * rowBytes;
		left -= take;
		if (cur.bytes >= PNG_PIECE_BYTES) {
		    if (fill) {
			pieces[count] = cur;
		    }
		    count++;
		    cur.rows = cur.bytes = 0;
		}
	    }
	}
	if (cur.rows > 0) {
	    if (fill) {
		pieces[count] = cur;
	    }
	    count++;
	}
	if (!fill) {
	    pieceCount = count;
	    if (!pieceMem.Allocate(count * sizeof(PngPiece), interp)) {
		return TCL_ERROR;
	    }
	    pieces = (PngPiece *) pieceMem.Get();
	}
    }
    if (pieceCount == 0) {
	/* No pixels: the header check refuses such a block first. */
	return OrvFail(interp, ORV_ERR_FAILED, "no image data to write");
    }
    for (size_t j = 0; j < pieceCount; j++) {
	if (pieces[j].bytes > maxPiece) {
	    maxPiece = pieces[j].bytes;
	}
    }

    /* The threads: as many as there are processors, at most one per
     * piece. */
    threadCount = pngWriteThreads > 0 ? pngWriteThreads : PngCpuCount();
    if (threadCount < 1) {
	threadCount = 1;
    }
    if (threadCount > PNG_MAX_THREADS) {
	threadCount = PNG_MAX_THREADS;
    }
    if ((size_t) threadCount > pieceCount) {
	threadCount = (int) pieceCount;
    }
    slotCount = threadCount * PNG_SLOTS_PER_THREAD;
    if ((size_t) slotCount > pieceCount) {
	slotCount = (int) pieceCount;
    }

    /*
     * Each worker filters the rows before its piece that make up the
     * dictionary (less than PNG_DICTIONARY_BYTES + one row) and the
     * piece, and gathers two rows.  A slot holds what deflate makes of
     * the largest piece, with room for the flush at its end.
     */
    const size_t filteredBytes = PNG_DICTIONARY_BYTES + maxRaw + 1
	    + maxPiece;
    const size_t workerBytes = filteredBytes + 2 * maxRaw;
    if (!workerMem.AllocateZeroed(threadCount * (sizeof(PngWorker)
	    + workerBytes + 16), interp)
	    || !zeroRow.AllocateZeroed(maxRaw, interp)) {
	return TCL_ERROR;
    }
    workers = (PngWorker *) workerMem.Get();
    unsigned char *mem = workerMem.Get() + threadCount * sizeof(PngWorker);
    for (int w = 0; w < threadCount; w++) {
	PngWorker *wk = &workers[w];
	wk->enc = this;
	wk->index = w;
	wk->filtered = mem;
	wk->rawA = mem + filteredBytes;
	wk->rawB = wk->rawA + maxRaw;
	mem += workerBytes + 16;
	wk->strm.zalloc = Z_NULL;
	wk->strm.zfree = Z_NULL;
	wk->strm.opaque = Z_NULL;
	if (deflateInit2(&wk->strm, level, Z_DEFLATED, -MAX_WBITS, 8,
		Z_FILTERED) != Z_OK) {
	    return OrvNoMemory(interp);
	}
	wk->ready = true;
    }
    slotBytes = deflateBound(&workers[0].strm, maxPiece) + maxPiece / 64
	    + 1024;
    if (!slotMem.Allocate(slotCount * (sizeof(PngSlot) + slotBytes + 16),
	    interp)) {
	return TCL_ERROR;
    }
    slots = (PngSlot *) slotMem.Get();
    mem = slotMem.Get() + slotCount * sizeof(PngSlot);
    for (int s = 0; s < slotCount; s++) {
	memset(&slots[s], 0, sizeof(PngSlot));
	slots[s].data = mem;
	mem += slotBytes + 16;
    }
    return TCL_OK;
}

/* Starts the worker threads; as many as the system gives (the caller's
 * thread compresses too, so none at all still works). */
void
PngEncoder::Start()
{
    for (int t = 1; t < threadCount; t++) {
	if (pthread_create(&threads[t], nullptr, PngWorkerMain,
		(void *) &workers[t]) != 0) {
	    break;
	}
	started = t + 1;
    }
}

/*
 * PngEncoder::ClaimLocked --
 *	With the lock held: takes the next piece when there is one and its
 *	slot is free.  Returns true with the piece and slot.
 */

bool
PngEncoder::ClaimLocked(size_t *jPtr, PngSlot **slotPtr)
{
    if (stop || next >= pieceCount || next - written >= (size_t) slotCount) {
	return false;
    }
    *jPtr = next++;
    *slotPtr = &slots[*jPtr % slotCount];
    return true;
}

/* The loop of worker w: claims, compresses and hands over pieces until
 * there are none left or the write stops. */
void
PngEncoder::RunWorker(int w)
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
	size_t j;
	PngSlot *slot;
	if (ClaimLocked(&j, &slot)) {
	    guard.unlock();
	    Compress(w, j, slot);
	    guard.lock();
	    slot->piece = j;
	    slot->full = true;
	    changed.notify_all();
	} else if (stop || next >= pieceCount) {
	    return;
	} else {
	    changed.wait(guard);
	}
    }
}

/*
 * PngEncoder::WaitFor --
 *	On the caller's thread: waits until piece k is compressed, meanwhile
 *	compressing pieces itself.  Returns true when its slot holds it, or
 *	false when zlib failed on it.
 */

bool
PngEncoder::WaitFor(size_t k)
{
    PngSlot *want = &slots[k % slotCount];
    std::unique_lock<std::mutex> guard(lock);
    while (!(want->full && want->piece == k)) {
	size_t j;
	PngSlot *slot;
	if (ClaimLocked(&j, &slot)) {
	    guard.unlock();
	    Compress(0, j, slot);
	    guard.lock();
	    slot->piece = j;
	    slot->full = true;
	    changed.notify_all();
	} else {
	    changed.wait(guard);
	}
    }
    return !want->failed;
}

/* Frees the slot of piece k, which has been written. */
void
PngEncoder::Release(size_t k)
{
    {
	std::lock_guard<std::mutex> guard(lock);
	slots[k % slotCount].full = false;
	written = k + 1;
    }
    changed.notify_all();
}

void *
PngWorkerMain(void *clientData)
{
    PngWorker *wk = (PngWorker *) clientData;
    wk->enc->RunWorker(wk->index);
    return nullptr;
}

/*
 * PngEncoder::GatherRow --
 *	Row i of a pass in output pixels: the block's own row when its
 *	layout is the output's and the pass takes every column, else the
 *	pass's pixels gathered into buf.  Returns the row.
 */

const unsigned char *
PngEncoder::GatherRow(const PngPass *pass, size_t i, unsigned char *buf) const
{
    const size_t y = pass->y0 + i * pass->dy;
    const unsigned char *src = block->pixelPtr + y * (size_t) block->pitch
	    + (size_t) pass->x0 * block->pixelSize;
    if (sameLayout && pass->dx == 1) {
	return src;
    }
    const size_t step = (size_t) pass->dx * block->pixelSize;
    const int r = block->offset[0], g = block->offset[1];
    const int b = block->offset[2], a = alphaOffset;
    const size_t n = pass->width;
    unsigned char *out = buf;
    size_t x;
    switch (bytes) {
    case 1:
	for (x = 0; x < n; x++, src += step) {
	    *out++ = src[r];
	}
	break;
    case 2:
	for (x = 0; x < n; x++, src += step) {
	    *out++ = src[r];
	    *out++ = src[a];
	}
	break;
    case 3:
	for (x = 0; x < n; x++, src += step) {
	    *out++ = src[r];
	    *out++ = src[g];
	    *out++ = src[b];
	}
	break;
    default:
	for (x = 0; x < n; x++, src += step) {
	    *out++ = src[r];
	    *out++ = src[g];
	    *out++ = src[b];
	    *out++ = src[a];
	}
	break;
    }
    return buf;
}

/*
 * PngEncoder::FilterRows --
 *	Filters count rows (of all passes) from row first on into out.
 *	Returns the bytes written.
 */

size_t
PngEncoder::FilterRows(PngWorker *wk, size_t first, size_t count,
	unsigned char *out)
{
    int p = 0;
    while (p + 1 < passCount && passes[p + 1].firstRow <= first) {
	p++;
    }
    unsigned char *start = out;
    const unsigned char *prev = nullptr;
    unsigned char *spare = wk->rawA, *other = wk->rawB;
    for (size_t r = first; r < first + count; r++) {
	if (r >= passes[p].firstRow + passes[p].rows) {
	    p++;
	    prev = nullptr;
	}
	const PngPass *pass = &passes[p];
	const size_t i = r - pass->firstRow;
	if (prev == nullptr) {
	    prev = i == 0 ? zeroRow.Get() : GatherRow(pass, i - 1, other);
	}
	const unsigned char *cur = GatherRow(pass, i, spare);
	PngFilterRow(cur, prev, pass->rawBytes, (size_t) bytes, out);
	out += pass->rawBytes + 1;
	/* The row gathered now is the next one's row above; its buffer
	 * must survive the next gathering. */
	if (cur == spare) {
	    unsigned char *t = spare;
	    spare = other;
	    other = t;
	}
	prev = cur;
    }
    return (size_t) (out - start);
}

/*
 * PngEncoder::Compress --
 *	Filters and deflates piece j with worker w's compressor into slot:
 *	primed with the filtered bytes before it, ended with a full flush
 *	(the last piece with the stream's end).  Sets the slot's length,
 *	Adler-32 and failure flag.
 */

void
PngEncoder::Compress(int w, size_t j, PngSlot *slot)
{
    PngWorker *wk = &workers[w];
    const PngPiece *piece = &pieces[j];

    /* The rows before the piece that hold its dictionary. */
    size_t first = piece->firstRow, before = 0;
    int p = passCount - 1;
    while (first > 0 && before < PNG_DICTIONARY_BYTES) {
	first--;
	while (passes[p].firstRow > first) {
	    p--;
	}
	before += passes[p].rawBytes + 1;
    }
    size_t total = FilterRows(wk, first, piece->firstRow + piece->rows
	    - first, wk->filtered);
    const unsigned char *in = wk->filtered + before;
    const size_t length = total - before;
    const size_t dictionary = before < PNG_DICTIONARY_BYTES
	    ? before : PNG_DICTIONARY_BYTES;

    slot->adler = adler32(adler32(0L, Z_NULL, 0), in, (uInt) length);
    z_stream *strm = &wk->strm;
    bool ok = deflateReset(strm) == Z_OK;
    if (ok && dictionary > 0) {
	ok = deflateSetDictionary(strm, in - dictionary, (uInt) dictionary)
		== Z_OK;
    }
    const bool last = j + 1 == pieceCount;
    strm->next_in = (Bytef *) in;
    strm->avail_in = (uInt) length;
    strm->next_out = slot->data;
    strm->avail_out = (uInt) slotBytes;
    if (ok) {
	int status = deflate(strm, last ? Z_FINISH : Z_FULL_FLUSH);
	ok = last ? status == Z_STREAM_END
		: (status == Z_OK && strm->avail_in == 0
		&& strm->avail_out > 0);
    }
    slot->length = slotBytes - strm->avail_out;
    slot->failed = !ok;
}

/*
 * PngWriteIdat --
 *	Writes bytes of the zlib stream as IDAT chunks of at most
 *	PNG_IDAT_MAX bytes; head (2 bytes, or null) goes before them and
 *	tail (4 bytes, or null) after them, in the same chunk.  A library
 *	error does not return.
 */

void
PngWriteIdat(png_structp png, const unsigned char *head,
	const unsigned char *data, size_t length, const unsigned char *tail)
{
    static const png_byte idat[5] = "IDAT";
    do {
	size_t n = length < PNG_IDAT_MAX ? length : PNG_IDAT_MAX;
	size_t chunk = n + (head != nullptr ? 2 : 0)
		+ (n == length && tail != nullptr ? 4 : 0);
	png_write_chunk_start(png, idat, (png_uint_32) chunk);
	if (head != nullptr) {
	    png_write_chunk_data(png, head, 2);
	    head = nullptr;
	}
	png_write_chunk_data(png, data, n);
	data += n;
	length -= n;
	if (length == 0 && tail != nullptr) {
	    png_write_chunk_data(png, tail, 4);
	}
	png_write_chunk_end(png);
    } while (length > 0);
}

/*
 * PngEmitData --
 *	Writes the compressed pieces in order as they come, after the zlib
 *	header and before the combined Adler-32.  Returns TCL_OK or
 *	TCL_ERROR with a message; a library error does not return here but
 *	to the caller's recovery point.  Holds nothing that needs releasing.
 */

int
PngEmitData(png_structp png, Tcl_Interp *interp, PngEncoder *enc)
{
    /* The zlib header: deflate with a 32 KB window, the level's flag,
     * and a check of the two bytes. */
    const int level = enc->level;
    unsigned flag = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (flag << 6);
    header += 31 - header % 31;
    const unsigned char head[2] = {
	(unsigned char) (header >> 8), (unsigned char) header
    };

    uLong adler = adler32(0L, Z_NULL, 0);
    for (size_t k = 0; k < enc->pieceCount; k++) {
	if (!enc->WaitFor(k)) {
	    return OrvFail(interp, ORV_ERR_FAILED,
		    "couldn't compress the image data");
	}
	const PngSlot *slot = &enc->slots[k % enc->slotCount];
	adler = adler32_combine(adler, slot->adler,
		(z_off_t) enc->PieceBytes(k));
	unsigned char tail[4] = {
	    (unsigned char) (adler >> 24), (unsigned char) (adler >> 16),
	    (unsigned char) (adler >> 8), (unsigned char) adler
	};
	const bool last = k + 1 == enc->pieceCount;
	PngWriteIdat(png, k == 0 ? head : nullptr, slot->data, slot->length,
		last ? tail : nullptr);
	enc->Release(k);
    }
    return TCL_OK;
}

/*
 * PngEncodeCall --
 *	Sets the recovery point and writes the chunks before the data, the
 *	image data and the end.  Returns TCL_OK or TCL_ERROR with the
 *	message.  Holds nothing that needs releasing.
 */

int
PngEncodeCall(PngWriteState *wr, Tcl_Interp *interp, PngEncoder *enc)
{
    static const png_byte iend[5] = "IEND";
    if (setjmp(wr->ctx.jmpbuf)) {
	return TCL_ERROR;
    }
    png_write_info(wr->png, wr->info);
    if (PngEmitData(wr->png, interp, enc) != TCL_OK) {
	return TCL_ERROR;
    }
    png_write_chunk(wr->png, iend, nullptr, 0);
    return TCL_OK;
}

} // namespace

int
PngEncodeImage(Tcl_Interp *interp, PngWriteState *wr,
	const Tk_PhotoImageBlock *block)
{
    PngEncoder enc;
    if (enc.Prepare(interp, wr, block) != TCL_OK) {
	return TCL_ERROR;
    }
    enc.Start();
    return PngEncodeCall(wr, interp, &enc);
}
