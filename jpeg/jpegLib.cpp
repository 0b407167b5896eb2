/*
 * jpegLib.cpp --
 *
 *	Between the JPEG plug-in and libjpeg: the load-time probe of the
 *	library, the error manager, and the source and destination managers
 *	that let the library read the frame's reader and write to its
 *	writer.
 */

#include <string.h>

#include "jpeg.h"
#include "orvFrame.h"

const OrvJpegStubs *orvJpegStubsPtr = nullptr;

namespace {

/* The probe's guard byte, just past the end of its compression record. */
const unsigned char JPEG_PROBE_GUARD = 0xA5;

/*
 * JpegErrorExit --
 *	The library's error exit: jumps back to the recovery point of the
 *	object's error manager.  Never returns to the library.
 */

void
JpegErrorExit(j_common_ptr cinfo)
{
    JpegErrorManager *err = (JpegErrorManager *) cinfo->err;
    longjmp(err->jmpbuf, 1);
}

/* Drops warnings and trace messages. */
void
JpegOutputMessage(j_common_ptr)
{
}

/* init_source and term_source: nothing to do. */
void
JpegNoSourceAction(j_decompress_ptr)
{
}

/* A decompressor's source manager: the library reads the bytes at hand
 * in the reader where they lie. */
struct JpegSourceManager {
    struct jpeg_source_mgr sourceMgr;	/* The library's part; first. */
    OrvReader *in;			/* Where the bytes come from. */
    bool ended;				/* The data has ended: the
					 * inserted marker is handed out. */
    long long rowsCame;			/* Rows whose data came before
					 * the decoder ran out of it, or
					 * -1 while it has not. */
};

/* What the source hands out once the data has ended. */
const JOCTET jpegEndOfImage[2] = {(JOCTET) 0xFF, (JOCTET) JPEG_EOI};

/*
 * JpegFillInputBuffer --
 *	Hands the library the reader's next bytes (all of the last ones were
 *	used).  At the end of the data it hands out an inserted end-of-image
 *	marker instead, so that data cut short ends the image quietly.
 *	Returns TRUE.
 */

boolean
JpegFillInputBuffer(j_decompress_ptr cinfo)
{
    JpegSourceManager *src = (JpegSourceManager *) cinfo->src;
    OrvReader *in = src->in;
    in->Consume(in->Available());
    if (in->Fill()) {
	src->sourceMgr.next_input_byte = in->Data();
	src->sourceMgr.bytes_in_buffer = in->Available();
    } else {
	src->ended = true;
	src->sourceMgr.next_input_byte = jpegEndOfImage;
	src->sourceMgr.bytes_in_buffer = 2;
    }
    return TRUE;
}

/*
 * JpegEmitMessage --
 *	The decompressor's message method.  Drops every message, but notes
 *	when the decoder needed data beyond the end of the data (the library
 *	warns that it hit a marker, the one inserted there): the rows whose
 *	data came whole until then.  Those are the rows of the iMCU rows
 *	decoded before, or all rows once a progressive image's first scan
 *	is complete (the later scans only add detail).
 */

void
JpegEmitMessage(j_common_ptr common, int level)
{
    if (level >= 0 || common->err->msg_code != JWRN_HIT_MARKER) {
	return;
    }
    j_decompress_ptr cinfo = (j_decompress_ptr) common;
    JpegSourceManager *src = (JpegSourceManager *) cinfo->src;
    if (src == nullptr || !src->ended || src->rowsCame >= 0) {
	return;
    }
    const long long height = (long long) cinfo->image_height;
    if (cinfo->progressive_mode && cinfo->input_scan_number > 1) {
	src->rowsCame = height;
    } else if (cinfo->total_iMCU_rows > 0) {
	src->rowsCame = (long long) cinfo->input_iMCU_row * height
		/ (long long) cinfo->total_iMCU_rows;
    } else {
	src->rowsCame = 0;
    }
}

/*
 * JpegSkipInputData --
 *	Skips count bytes of input, refilling the buffer as often as needed
 *	(past the end of the data, the inserted marker is consumed again).
 */

void
JpegSkipInputData(j_decompress_ptr cinfo, long count)
{
    struct jpeg_source_mgr *src = cinfo->src;
    if (count <= 0) {
	return;
    }
    while (count > (long) src->bytes_in_buffer) {
	count -= (long) src->bytes_in_buffer;
	JpegFillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= (size_t) count;
}

/* A compressor's destination manager. */
struct JpegDestinationManager {
    struct jpeg_destination_mgr destMgr;	/* The library's part; first. */
    OrvWriter *out;				/* Where the bytes go. */
    JOCTET ioBuffer[JPEG_IO_BUFFER_SIZE];	/* Output buffer. */
};

void
JpegInitDestination(j_compress_ptr cinfo)
{
    JpegDestinationManager *dest = (JpegDestinationManager *) cinfo->dest;
    dest->destMgr.next_output_byte = dest->ioBuffer;
    dest->destMgr.free_in_buffer = JPEG_IO_BUFFER_SIZE;
}

/*
 * JpegWriteOut --
 *	Writes the first count bytes of the output buffer; raises
 *	JERR_FILE_WRITE when the output fails.
 */

void
JpegWriteOut(j_compress_ptr cinfo, int count)
{
    JpegDestinationManager *dest = (JpegDestinationManager *) cinfo->dest;
    dest->out->Bytes(dest->ioBuffer, (size_t) count);
    if (dest->out->Failed()) {
	cinfo->err->msg_code = JERR_FILE_WRITE;
	cinfo->err->error_exit((j_common_ptr) cinfo);
    }
}

/* Writes the whole, full buffer and starts it again.  Returns TRUE. */
boolean
JpegEmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegWriteOut(cinfo, JPEG_IO_BUFFER_SIZE);
    JpegInitDestination(cinfo);
    return TRUE;
}

/* Writes what is left in the buffer. */
void
JpegTermDestination(j_compress_ptr cinfo)
{
    JpegDestinationManager *dest = (JpegDestinationManager *) cinfo->dest;
    int count = JPEG_IO_BUFFER_SIZE - (int) dest->destMgr.free_in_buffer;
    if (count > 0) {
	JpegWriteOut(cinfo, count);
    }
}

/* Makes the probe fail (through the error exit). */
void
JpegProbeFail(j_compress_ptr cinfo)
{
    cinfo->err->msg_code = 0;
    cinfo->err->error_exit((j_common_ptr) cinfo);
}

/* The value of an enum field of a record as an int (planted values may
 * lie outside the enum's range). */
inline int
JpegEnumValue(const J_DCT_METHOD *field)
{
    int value;
    memcpy(&value, field, sizeof(value));
    return value;
}

static_assert(sizeof(J_DCT_METHOD) == sizeof(int),
	"the probe plants an int in dct_method");

/*
 * JpegRunProbe --
 *	Creates a compressor in the block at cinfo (eight records long),
 *	checks the guard byte and the library's defaults, and destroys it.
 *	Returns 0 when all agree, 1 otherwise.
 */

int
JpegRunProbe(j_compress_ptr cinfo, JpegErrorManager *err)
{
    unsigned char *guard = (unsigned char *) cinfo + sizeof(*cinfo);

    cinfo->err = JpegInitErrorManager(err);
    if (setjmp(err->jmpbuf)) {
	jpeg_destroy_compress(cinfo);
	return 1;
    }
    *guard = JPEG_PROBE_GUARD;
    jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(*cinfo));
    if (*guard != JPEG_PROBE_GUARD) {
	JpegProbeFail(cinfo);
    }

    /* Values that the defaults must replace. */
    const int planted = -1;
    cinfo->image_width = 16;
    cinfo->image_height = 16;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    cinfo->data_precision = -1;
    cinfo->optimize_coding = TRUE;
    memcpy(&cinfo->dct_method, &planted, sizeof(planted));
    cinfo->X_density = 0;
    cinfo->Y_density = 0;

    jpeg_set_defaults(cinfo);

    if (cinfo->data_precision != 8 || cinfo->optimize_coding != FALSE
	    || JpegEnumValue(&cinfo->dct_method) != JDCT_ISLOW
	    || cinfo->X_density != 1 || cinfo->Y_density != 1) {
	JpegProbeFail(cinfo);
    }
    for (int i = 0; i < NUM_ARITH_TBLS; i++) {
	if (cinfo->arith_dc_L[i] != 0 || cinfo->arith_dc_U[i] != 1
		|| cinfo->arith_ac_K[i] != 5) {
	    JpegProbeFail(cinfo);
	}
    }
    jpeg_destroy_compress(cinfo);
    return 0;
}

} // namespace

struct jpeg_error_mgr *
JpegInitErrorManager(JpegErrorManager *err)
{
    jpeg_std_error(&err->errorMgr);
    err->errorMgr.error_exit = JpegErrorExit;
    err->errorMgr.output_message = JpegOutputMessage;
    return &err->errorMgr;
}

void
JpegAppendError(Tcl_Interp *interp, j_common_ptr cinfo, const char *prefix1,
	const char *prefix2, const char *prefix3)
{
    char text[JMSG_LENGTH_MAX];
    text[0] = '\0';
    cinfo->err->format_message(cinfo, text);
    Tcl_AppendResult(interp, prefix1, prefix2, prefix3, (char *) nullptr);
    Tcl_AppendResult(interp, text, (char *) nullptr);
}

void
JpegSetSource(j_decompress_ptr cinfo, OrvReader *in)
{
    JpegSourceManager *src = (JpegSourceManager *) (*cinfo->mem->alloc_small)(
	    (j_common_ptr) cinfo, JPOOL_PERMANENT, sizeof(JpegSourceManager));
    cinfo->src = &src->sourceMgr;
    src->sourceMgr.init_source = JpegNoSourceAction;
    src->sourceMgr.fill_input_buffer = JpegFillInputBuffer;
    src->sourceMgr.skip_input_data = JpegSkipInputData;
    src->sourceMgr.resync_to_restart = jpeg_resync_to_restart;
    src->sourceMgr.term_source = JpegNoSourceAction;
    src->sourceMgr.next_input_byte = in->Data();
    src->sourceMgr.bytes_in_buffer = in->Available();
    src->in = in;
    src->ended = false;
    src->rowsCame = -1;
    cinfo->err->emit_message = JpegEmitMessage;
}

long long
JpegRowsCame(j_decompress_ptr cinfo)
{
    return ((const JpegSourceManager *) cinfo->src)->rowsCame;
}

void
JpegSetDestination(j_compress_ptr cinfo, OrvWriter *out)
{
    if (cinfo->dest == nullptr) {
	cinfo->dest = (struct jpeg_destination_mgr *)
		(*cinfo->mem->alloc_small)((j_common_ptr) cinfo,
			JPOOL_PERMANENT, sizeof(JpegDestinationManager));
    }
    JpegDestinationManager *dest = (JpegDestinationManager *) cinfo->dest;
    dest->destMgr.init_destination = JpegInitDestination;
    dest->destMgr.empty_output_buffer = JpegEmptyOutputBuffer;
    dest->destMgr.term_destination = JpegTermDestination;
    dest->out = out;
}

int
JpegLibraryProbe(Tcl_Interp *interp)
{
    if (OrvFrame_BindStubs(interp, ORV_JPEG_PACKAGE, ORV_JPEG_VERSION,
	    &orvJpegStubsPtr) != TCL_OK) {
	return 1;
    }

    char *block = (char *) ckalloc(8 * sizeof(struct jpeg_compress_struct));
    memset(block, 0, 8 * sizeof(struct jpeg_compress_struct));
    JpegErrorManager err;
    int result = JpegRunProbe((j_compress_ptr) block, &err);
    ckfree(block);
    if (result != 0 && interp != nullptr) {
	Tcl_AppendResult(interp, "couldn't use \"", ORV_JPEG_PACKAGE,
		"\": please upgrade to at least version 6a", (char *) nullptr);
    }
    return result;
}

void
JpegLibraryText(int code, int parameter, char *text)
{
    struct jpeg_error_mgr err;
    struct jpeg_common_struct common;
    memset(&common, 0, sizeof(common));
    common.err = jpeg_std_error(&err);
    err.msg_code = code;
    err.msg_parm.i[0] = parameter;
    text[0] = '\0';
    err.format_message(&common, text);
}
