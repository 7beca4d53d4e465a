// zelKivoDoc.cpp - documents: made from raw content or wrapped around the
// library's document handles, and their key, version, timestamps, media
// type and content with its encoding.
#include "zelEnv.h"
#include "zelKivo.h"

// the character sets of UTF-16 content in either byte order
#define ZEL_CHARSET_ID_UTF16BE 2000
#define ZEL_CHARSET_ID_UTF16LE 2002

// Releases what zelKivoDoc_wrap put into the record: the library's document handle, the reference
// on the store and last the record itself, from which the other two are read.
void zelKivoDoc_free(void *handle, zelErrorContext *error)
{
    zelKivoDoc *doc = static_cast<zelKivoDoc *>(handle);
    // The handle goes first, while the document's reference still holds the store and, through it,
    // the connection. Dropping that reference may be dropping the last one.
    if (doc->handle)
        zelVxl_handleFree(doc->handle, VXL_HTYPE_KIVO_DOC);
    if (doc->db)
        zelHandle_setRefCount(doc->db, error, -1);
    zelHandle_freeRecord(doc);
}

// Takes over the library handle whether it succeeds or fails, so callers pass the result of take()
// and must not free it afterwards. A nonzero binaryContent makes zelKivoDoc_getContent ask the
// library for the encoding: new documents pass 1, cursors pass their collection's setting.
int zelKivoDoc_wrap(zelKivoDb *db, VXLKivoDoc *handle, int binaryContent,
        zelKivoDoc **doc, zelErrorContext *error)
{
    void *allocated;
    if (zelHandle_allocate(ZEL_HTYPE_KIVO_DOC, db->header.env, &allocated,
            error) < 0) {
        // The caller's owner has already let go of the handle, so without this free it would leak.
        zelVxl_handleFree(handle, VXL_HTYPE_KIVO_DOC);
        return -1;
    }
    zelKivoDoc *newDoc = static_cast<zelKivoDoc *>(allocated);
    // The document needs its store for as long as it lives, because zelKivoDoc_run reaches the
    // connection through it. zelKivoDoc_free gives this reference back.
    zelHandle_setRefCount(db, error, 1);
    newDoc->db = db;
    newDoc->handle = handle;
    newDoc->binaryContent = binaryContent;
    *doc = newDoc;
    return 0;
}

static int zelKivoDoc_setAttr(VXLKivoDoc *handle, const void *value,
        uint32_t valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error)
{
    return zelVxl_attrSet(handle, VXL_HTYPE_KIVO_DOC, value, valueLength,
            attribute, action, error);
}

// Sets what is given of a new document; the library detects the content's
// encoding.
static int zelKivoDoc_setValues(VXLKivoDoc *handle, const char *key,
        uint32_t keyLength, const char *content, uint32_t contentLength,
        const char *mediaType, uint32_t mediaTypeLength,
        zelErrorContext *error)
{
    // A length of 0 means not given, so an empty key and a missing one are treated alike: the
    // attribute is left unset. The same holds for the content and the media type below.
    if (keyLength && zelKivoDoc_setAttr(handle, key, keyLength,
            VXL_ATTR_KIVO_KEY, "set key", error) < 0)
        return -1;
    if (contentLength) {
        uint32_t detectEncoding = 1;
        // Detection is switched on before the content is set, so that it is already in force when
        // the bytes arrive. The flag is a number passed by address, so its length is given as 0,
        // as zelKivoOptions_setNumber does; the content needs its real length.
        if (zelKivoDoc_setAttr(handle, &detectEncoding, 0,
                        VXL_ATTR_KIVO_DETECT_JSON_ENC, "set detect encoding",
                        error) < 0 ||
                zelKivoDoc_setAttr(handle, content, contentLength,
                        VXL_ATTR_KIVO_CONTENT, "set content", error) < 0)
            return -1;
    }
    if (mediaTypeLength && zelKivoDoc_setAttr(handle, mediaType,
            mediaTypeLength, VXL_ATTR_KIVO_MEDIA_TYPE, "set media type",
            error) < 0)
        return -1;
    return 0;
}

//-----------------------------------------------------------------------------
// zelKivoDb_createDocument()
//   A document only in memory: nothing is stored until an insert, save or
// replace. Its content's encoding is the library's to tell.
//-----------------------------------------------------------------------------
int zelKivoDb_createDocument(zelKivoDb *db, const char *key,
        uint32_t keyLength, const char *content, uint32_t contentLength,
        const char *mediaType, uint32_t mediaTypeLength, uint32_t flags,
        zelKivoDoc **doc)
{
    (void) flags;
    return zelKivoDb_run(__func__, db, [&](zelErrorContext *error) {
        if (zelError_checkText(error, key, keyLength,
                        ZEL_PARAMETER(key)) < 0 ||
                zelError_checkText(error, content, contentLength,
                        ZEL_PARAMETER(content)) < 0 ||
                zelError_checkText(error, mediaType, mediaTypeLength,
                        ZEL_PARAMETER(mediaType)) < 0 ||
                zelError_checkNotNull(error, doc, ZEL_PARAMETER(doc)) < 0)
            return -1;
        void *allocated;
        // The handle is allocated from the environment, not the connection, since nothing is sent
        // to the database here.
        if (zelVxl_handleAlloc(db->header.env->handle, &allocated,
                VXL_HTYPE_KIVO_DOC, "allocate KIVO document handle",
                error) < 0)
            return -1;
        zelKivoOwnedDoc handle;
        // From here on the owner frees the handle if setting a value fails. Before this point
        // there is nothing to free, as the allocation itself failed.
        handle.handle = static_cast<VXLKivoDoc *>(allocated);
        if (zelKivoDoc_setValues(handle.handle, key, keyLength, content,
                contentLength, mediaType, mediaTypeLength, error) < 0)
            return -1;
        // The 1 marks the content as raw, so zelKivoDoc_getContent will ask the library which
        // encoding it found instead of assuming UTF-8.
        return zelKivoDoc_wrap(db, handle.take(), 1, doc, error);
    });
}

int zelKivoDoc_addRef(zelKivoDoc *doc)
{
    return zelPublicCall_changeRef(__func__, doc, ZEL_HTYPE_KIVO_DOC, 1);
}

int zelKivoDoc_release(zelKivoDoc *doc)
{
    return zelPublicCall_changeRef(__func__, doc, ZEL_HTYPE_KIVO_DOC, -1);
}

// The pattern of the document's functions.
template <typename Body>
static int zelKivoDoc_run(const char *fnName, zelKivoDoc *doc, Body &&body)
{
    // The connection is reached from the document through its store. Unlike the lookup for
    // cursors, this one has no closed state to refuse, so it leaves the error context unused.
    return zelKivo_run(fnName, doc, ZEL_HTYPE_KIVO_DOC,
            [&](zelErrorContext *) { return doc->db->conn; },
            std::forward<Body>(body));
}

// A text or byte attribute of the document, owned by the library; no data
// reads as empty.
static int zelKivoDoc_getBytes(const zelKivoDoc *doc, uint32_t attribute,
        const char **value, uint32_t *valueLength, const char *action,
        zelErrorContext *error)
{
    // Both outputs are checked before the library is asked, so a null pointer is reported by its
    // parameter name and never written through.
    if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
            zelError_checkNotNull(error, valueLength,
                    ZEL_PARAMETER(valueLength)) < 0)
        return -1;
    return zelVxl_attrGetText(doc->handle, VXL_HTYPE_KIVO_DOC, attribute,
            value, valueLength, action, error);
}

// The shared body of the getters for key, version, timestamps and media type. They pass their own
// __func__, because taken here it would name this helper instead of the public function that was
// called.
static int zelKivoDoc_getText(const char *fnName, zelKivoDoc *doc,
        uint32_t attribute, const char **value, uint32_t *valueLength)
{
    return zelKivoDoc_run(fnName, doc, [&](zelErrorContext *error) {
        return zelKivoDoc_getBytes(doc, attribute, value, valueLength,
                "get value", error);
    });
}

int zelKivoDoc_getKey(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength)
{
    return zelKivoDoc_getText(__func__, doc, VXL_ATTR_KIVO_KEY, value,
            valueLength);
}

int zelKivoDoc_getVersion(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength)
{
    return zelKivoDoc_getText(__func__, doc, VXL_ATTR_KIVO_VERSION, value,
            valueLength);
}

// The timestamp is handed out as the library's text with a length, not as a date value;
// zelKivoDoc_getCreatedOn does the same.
int zelKivoDoc_getLastModified(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength)
{
    return zelKivoDoc_getText(__func__, doc, VXL_ATTR_KIVO_LASTMOD_TIMESTAMP,
            value, valueLength);
}

int zelKivoDoc_getCreatedOn(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength)
{
    return zelKivoDoc_getText(__func__, doc, VXL_ATTR_KIVO_CREATE_TIMESTAMP,
            value, valueLength);
}

int zelKivoDoc_getMediaType(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength)
{
    return zelKivoDoc_getText(__func__, doc, VXL_ATTR_KIVO_MEDIA_TYPE, value,
            valueLength);
}

// The encoding names of the character sets a document's content may have;
// an unknown one (0) has none.
static int zelKivoDoc_encodingName(uint16_t charsetId, const char **encoding,
        zelErrorContext *error)
{
    // For example, 2000 gives "UTF-16BE" and 2002 gives "UTF-16LE". An id of 0 succeeds with a
    // null name, so callers must be ready for a null encoding even when the call succeeds.
    switch (charsetId) {
        case 0:
            *encoding = nullptr;
            return 0;
        case ZEL_CHARSET_ID_UTF8:
            *encoding = ZEL_CHARSET_NAME_UTF8;
            return 0;
        case ZEL_CHARSET_ID_UTF16BE:
            *encoding = "UTF-16BE";
            return 0;
        case ZEL_CHARSET_ID_UTF16LE:
            *encoding = "UTF-16LE";
            return 0;
    }
    // An id outside the cases above is an error that carries the id, and *encoding is not written.
    return zelError_set(error, "check charset", ZEL_ERR_INVALID_CHARSET_ID,
            (int) charsetId);
}

//-----------------------------------------------------------------------------
// zelKivoDoc_getContent()
//   Documents made from raw content or read as stored ask the library for
// the content's encoding; every other document's content is UTF-8 text.
//-----------------------------------------------------------------------------
int zelKivoDoc_getContent(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength, const char **encoding)
{
    return zelKivoDoc_run(__func__, doc, [&](zelErrorContext *error) {
        // All three outputs are checked before the content is read, so a null encoding is refused
        // before *value is written. zelKivoDoc_getBytes repeats the first two checks but knows
        // nothing of the encoding.
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
                zelError_checkNotNull(error, valueLength,
                        ZEL_PARAMETER(valueLength)) < 0 ||
                zelError_checkNotNull(error, encoding,
                        ZEL_PARAMETER(encoding)) < 0 ||
                zelKivoDoc_getBytes(doc, VXL_ATTR_KIVO_CONTENT, value,
                        valueLength, "get content", error) < 0)
            return -1;
        // The library is not asked here, so such a document reports UTF-8 even when its content is
        // empty.
        if (!doc->binaryContent) {
            *encoding = ZEL_CHARSET_NAME_UTF8;
            return 0;
        }
        // Starting at 0 means that a character set the library leaves unwritten reads as unknown
        // and gives a null name. The content outputs are already filled at this point, so a
        // failure below leaves them set although the call fails.
        uint16_t charsetId = 0;
        if (zelVxl_attrGet(doc->handle, VXL_HTYPE_KIVO_DOC, &charsetId,
                nullptr, VXL_ATTR_KIVO_JSON_CHARSET_ID, "get charset",
                error) < 0)
            return -1;
        return zelKivoDoc_encodingName(charsetId, encoding, error);
    });
}
