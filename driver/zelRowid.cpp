// zelRowid.cpp - rowids: a handle around the client library's rowid
// descriptor, with the rowid's text built on first demand and kept.
#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelMemory.h"
#include "zelRowid.h"
#include "zelVxl.h"

// Makes the handle record first and the descriptor second. The caller's pointer is written only
// once both exist, so a failure leaves it untouched.
int zelRowid_allocate(zelEnv *env, zelRowid **rowid, zelErrorContext *error)
{
    void *handle, *descriptor;

    if (zelHandle_allocate(ZEL_HTYPE_ROWID, env, &handle, error) < 0)
        return -1;
    if (zelVxl_descriptorAlloc(env->handle, &descriptor, VXL_DTYPE_ROWID,
            "allocate descriptor", error) < 0) {
        // Only the record exists at this point, so it is freed directly; zelRowid_free would also
        // try to free a descriptor that was never made.
        zelHandle_freeRecord(handle);
        return -1;
    }
    *rowid = static_cast<zelRowid *>(handle);
    (*rowid)->handle = static_cast<VXLRowid *>(descriptor);
    return 0;
}

void zelRowid_free(void *handle, zelErrorContext *)
{
    zelRowid *rowid = static_cast<zelRowid *>(handle);

    zelVxl_descriptorFree(rowid->handle, VXL_DTYPE_ROWID);
    zelMemory_free(rowid->buffer);
    // The record goes last because the descriptor and the text are reached through it.
    zelHandle_freeRecord(rowid);
}

int zelRowid_addRef(zelRowid *rowid)
{
    return zelPublicCall_run(__func__, rowid, ZEL_HTYPE_ROWID,
            [&](zelErrorContext *error) {
                zelHandle_setRefCount(rowid, error, 1);
                return 0;
            });
}

int zelRowid_release(zelRowid *rowid)
{
    return zelPublicCall_run(__func__, rowid, ZEL_HTYPE_ROWID,
            [&](zelErrorContext *error) {
                // This may drop the last reference, so nothing after it may touch the rowid.
                zelHandle_setRefCount(rowid, error, -1);
                return 0;
            });
}

//-----------------------------------------------------------------------------
// zelRowid_buildText()
//   VXL writes single bytes; a UTF-16 environment gets each widened to a
// 16-bit unit. A text longer than VXL said it would be is refused rather
// than read beyond the buffer.
//-----------------------------------------------------------------------------
static int zelRowid_buildText(zelRowid *rowid, zelErrorContext *error)
{
    uint16_t size = zelVxl_rowidTextLength(rowid->handle, error);
    // Passed in as the room available and overwritten with the text's real length, while size
    // keeps the original for the comparison below.
    uint16_t length = size;
    void *narrow, *wide;

    // An empty text still gets one byte, since a buffer that is set is what marks the text as
    // built.
    if (zelMemory_alloc(size > 0 ? size : 1, false, "allocate rowid buffer",
            &narrow, error) < 0)
        return -1;
    if (zelVxl_rowidToChar(rowid->handle, static_cast<char *>(narrow),
            &length, error) < 0) {
        zelMemory_free(narrow);
        return -1;
    }
    if (length > size) {
        zelMemory_free(narrow);
        return zelError_set(error, "get rowid as string",
                ZEL_ERR_BUFFER_SIZE_TOO_SMALL, (unsigned) size);
    }
    // The widened copy needs two bytes per character: a text of 18 takes 36.
    if (rowid->header.env->charsetId == ZEL_CHARSET_ID_UTF16) {
        if (zelMemory_alloc(2 * (size_t) length, false,
                "allocate rowid buffer", &wide, error) < 0) {
            zelMemory_free(narrow);
            return -1;
        }
        zelConvert_widenToUtf16(static_cast<char *>(narrow), length,
                static_cast<char *>(wide));
        zelMemory_free(narrow);
        narrow = wide;
        length = (uint16_t) (2 * length);
    }
    // Stored only after every step has succeeded, so a failed build leaves no buffer and the next
    // call tries again.
    rowid->buffer = static_cast<char *>(narrow);
    rowid->bufferLength = length;
    return 0;
}

// The returned pointer is the rowid's own buffer, valid only while the rowid lives. No terminator
// is added, so callers must go by the length, which counts bytes, not characters.
int zelRowid_getStringValue(zelRowid *rowid, const char **value,
        uint32_t *valueLength)
{
    return zelPublicCall_run(__func__, rowid, ZEL_HTYPE_ROWID,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, value,
                        ZEL_PARAMETER(value)) < 0 ||
                        zelError_checkNotNull(error, valueLength,
                                ZEL_PARAMETER(valueLength)) < 0)
                    return -1;
                // Later calls skip the build and return the same pointer.
                if (!rowid->buffer && zelRowid_buildText(rowid, error) < 0)
                    return -1;
                *value = rowid->buffer;
                *valueLength = rowid->bufferLength;
                return 0;
            });
}
