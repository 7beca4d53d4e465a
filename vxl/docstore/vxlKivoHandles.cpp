// vxlKivoHandles.cpp - the records of the document store's handles, their
// attributes, and the content encodings of documents.
#include "vxlKivo.h"

#include "vxlDbErrors.h"
#include "vxlKivoErrors.h"

#include <cstring>

namespace {

// Values are read from the collection's own record, without a statement. The getters below work
// the same way: the handle is cast to its type, and an attribute the type does not know ends in
// vxlAttr_invalid.
int collGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
            VXLError *error)
{
    const auto *c = static_cast<const VXLKivoColl *>(handle);
    switch (attribute) {
    case VXL_ATTR_KIVO_COLL_NAME: return vxlAttr_getText(c->nameText, value, valueLength);
    case VXL_ATTR_KIVO_COLL_DESCRIPTOR: return vxlAttr_getText(c->descriptor, value, valueLength);
    case VXL_ATTR_KIVO_CONTENT_SQL_TYPE: {
        // Whatever is neither JSON nor blob is reported as text, so a new content kind needs its
        // own branch here.
        uint16_t type = c->metadata.content == VxlKivoContent::json   ? VXL_KIVO_CONTENT_JSON
                        : c->metadata.content == VxlKivoContent::blob ? VXL_KIVO_CONTENT_BLOB
                                                                      : VXL_KIVO_CONTENT_TEXT;
        return vxlAttr_getScalar(type, value, valueLength);
    }
    case VXL_ATTR_KIVO_CONTENT_NATIVE:
        // The explicit uint8_t makes the attribute one byte wide; a deduced type would be that of
        // the comparison, bool.
        return vxlAttr_getScalar<uint8_t>(c->metadata.content == VxlKivoContent::json, value,
                                          valueLength);
    default: return vxlAttr_invalid(handle, attribute, error);
    }
}

// All collection attributes are fixed from here. Known ones are listed only so that the caller
// gets the read-only error and not the one for an unknown attribute.
int collSet(VxlHandle *handle, uint32_t attribute, const void *, uint32_t, VXLError *error)
{
    switch (attribute) {
    case VXL_ATTR_KIVO_COLL_NAME:
    case VXL_ATTR_KIVO_COLL_DESCRIPTOR:
    case VXL_ATTR_KIVO_CONTENT_SQL_TYPE:
    case VXL_ATTR_KIVO_CONTENT_NATIVE: return vxlAttr_readOnly(handle, attribute, error);
    default: return vxlAttr_invalid(handle, attribute, error);
    }
}

int docGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
           VXLError *error)
{
    const auto *d = static_cast<const VXLKivoDoc *>(handle);
    switch (attribute) {
    case VXL_ATTR_KIVO_KEY: return vxlAttr_getText(d->key, value, valueLength);
    case VXL_ATTR_KIVO_VERSION: return vxlAttr_getText(d->version, value, valueLength);
    case VXL_ATTR_KIVO_LASTMOD_TIMESTAMP: return vxlAttr_getText(d->lastModified, value, valueLength);
    case VXL_ATTR_KIVO_CREATE_TIMESTAMP: return vxlAttr_getText(d->created, value, valueLength);
    case VXL_ATTR_KIVO_MEDIA_TYPE: return vxlAttr_getText(d->mediaType, value, valueLength);
    case VXL_ATTR_KIVO_CONTENT: return vxlAttr_getText(d->content, value, valueLength);
    case VXL_ATTR_KIVO_JSON_CHARSET_ID: return vxlAttr_getScalar(d->charsetId, value, valueLength);
    case VXL_ATTR_KIVO_DETECT_JSON_ENC: return vxlAttr_getScalar(d->detect, value, valueLength);
    default: return vxlAttr_invalid(handle, attribute, error);
    }
}

// Sets what an application may give a document. The two timestamps can be read but not set.
// Attributes affect each other: setting the content also sets the character set, so a character
// set of the caller's choice has to be set after the content, and the detection switch before it.
int docSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
           VXLError *error)
{
    auto *d = static_cast<VXLKivoDoc *>(handle);
    switch (attribute) {
    case VXL_ATTR_KIVO_KEY: return vxlAttr_setText(handle, d->key, value, valueLength, error);
    case VXL_ATTR_KIVO_VERSION: return vxlAttr_setText(handle, d->version, value, valueLength, error);
    case VXL_ATTR_KIVO_MEDIA_TYPE:
        return vxlAttr_setText(handle, d->mediaType, value, valueLength, error);
    case VXL_ATTR_KIVO_CONTENT:
        if (vxlAttr_setText(handle, d->content, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // Set once the text is stored, also for empty content, which differs from a document that
        // was given none.
        d->hasContent = true;
        // Without detection the content is taken as UTF-8.
        d->charsetId = d->detect ? vxlKivo_detectCharset(value, valueLength) : 873;
        return VXL_SUCCESS;
    case VXL_ATTR_KIVO_JSON_CHARSET_ID: {
        // Read into a local first, so that a refused id leaves the document's character set as it
        // was.
        uint16_t id = 0;
        if (vxlAttr_setScalar(handle, attribute, id, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // These are the ids vxlKivo_detectCharset can return, with 0 for content it could not
        // place.
        if (id != 0 && id != 873 && id != 2000 && id != 2002)
            return vxlError_set(error, VXL_ERR_INVALID_CHARSET, id);
        d->charsetId = id;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_KIVO_DETECT_JSON_ENC:
        return vxlAttr_setScalar(handle, attribute, d->detect, value, valueLength, error);
    case VXL_ATTR_KIVO_LASTMOD_TIMESTAMP:
    case VXL_ATTR_KIVO_CREATE_TIMESTAMP: return vxlAttr_readOnly(handle, attribute, error);
    default: return vxlAttr_invalid(handle, attribute, error);
    }
}

int operGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
            VXLError *error)
{
    const auto *o = static_cast<const VXLKivoOperOptions *>(handle);
    switch (attribute) {
    case VXL_ATTR_KIVO_KEY: return vxlAttr_getText(o->key, value, valueLength);
    case VXL_ATTR_KIVO_VERSION: return vxlAttr_getText(o->version, value, valueLength);
    case VXL_ATTR_KIVO_FILTER: return vxlAttr_getText(o->filter, value, valueLength);
    case VXL_ATTR_KIVO_HINT: return vxlAttr_getText(o->hint, value, valueLength);
    case VXL_ATTR_KIVO_SKIP: return vxlAttr_getScalar(o->skip, value, valueLength);
    case VXL_ATTR_KIVO_LIMIT: return vxlAttr_getScalar(o->limit, value, valueLength);
    case VXL_ATTR_KIVO_FETCH_ARRAY_SIZE: return vxlAttr_getScalar(o->fetchArraySize, value, valueLength);
    case VXL_ATTR_KIVO_LOCK: return vxlAttr_getScalar(o->lock, value, valueLength);
    default: return vxlAttr_invalid(handle, attribute, error);
    }
}

// Stores the options without checking them against each other or parsing the filter;
// vxlKivo_selection does that when an operation runs, so a malformed filter is reported there. The
// key list is set through VXLKivoOperKeysSet instead.
int operSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
            VXLError *error)
{
    auto *o = static_cast<VXLKivoOperOptions *>(handle);
    switch (attribute) {
    case VXL_ATTR_KIVO_KEY: return vxlAttr_setText(handle, o->key, value, valueLength, error);
    case VXL_ATTR_KIVO_VERSION: return vxlAttr_setText(handle, o->version, value, valueLength, error);
    case VXL_ATTR_KIVO_FILTER: return vxlAttr_setText(handle, o->filter, value, valueLength, error);
    case VXL_ATTR_KIVO_HINT: return vxlAttr_setText(handle, o->hint, value, valueLength, error);
    case VXL_ATTR_KIVO_SKIP: return vxlAttr_setScalar(handle, attribute, o->skip, value, valueLength, error);
    case VXL_ATTR_KIVO_LIMIT: return vxlAttr_setScalar(handle, attribute, o->limit, value, valueLength, error);
    case VXL_ATTR_KIVO_FETCH_ARRAY_SIZE:
        return vxlAttr_setScalar(handle, attribute, o->fetchArraySize, value, valueLength, error);
    case VXL_ATTR_KIVO_LOCK: return vxlAttr_setScalar(handle, attribute, o->lock, value, valueLength, error);
    default: return vxlAttr_invalid(handle, attribute, error);
    }
}

int outGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
           VXLError *error)
{
    const auto *o = static_cast<const VXLKivoOutOptions *>(handle);
    if (attribute == VXL_ATTR_KIVO_DOC_COUNT)
        return vxlAttr_getScalar(o->docCount, value, valueLength);
    return vxlAttr_invalid(handle, attribute, error);
}

// The document count is for reading only, and this type has no other attribute.
int outSet(VxlHandle *handle, uint32_t attribute, const void *, uint32_t, VXLError *error)
{
    if (attribute == VXL_ATTR_KIVO_DOC_COUNT)
        return vxlAttr_readOnly(handle, attribute, error);
    return vxlAttr_invalid(handle, attribute, error);
}

// One constant for each handle type, tying it to its name and its attribute functions. The two
// cursor types have no attributes and pass null for both functions.
constexpr VxlKind collKind = vxlKindOf<VXLKivoColl>(false, "document collection", collGet, collSet);
constexpr VxlKind docKind = vxlKindOf<VXLKivoDoc>(false, "document", docGet, docSet);
constexpr VxlKind collCursorKind =
    vxlKindOf<VXLKivoCollCursor>(false, "collection cursor", nullptr, nullptr);
constexpr VxlKind operKind =
    vxlKindOf<VXLKivoOperOptions>(false, "document operation options", operGet, operSet);
constexpr VxlKind outKind =
    vxlKindOf<VXLKivoOutOptions>(false, "document output options", outGet, outSet);
constexpr VxlKind docCursorKind =
    vxlKindOf<VXLKivoDocCursor>(false, "document cursor", nullptr, nullptr);
// These objects register the kinds during static initialization. The kinds are constexpr and so
// have their values by then, whatever the order in which files are initialized.
const VxlKindRegistration collRegistration(collKind);
const VxlKindRegistration docRegistration(docKind);
const VxlKindRegistration collCursorRegistration(collCursorKind);
const VxlKindRegistration operRegistration(operKind);
const VxlKindRegistration outRegistration(outKind);
const VxlKindRegistration docCursorRegistration(docCursorKind);

// Maps a record type to its kind for vxlKivo_make. The general form has no body, so a further type
// needs a specialization here besides its instantiation below.
template <class T>
const VxlKind &kindOf();
template <> const VxlKind &kindOf<VXLKivoColl>() { return collKind; }
template <> const VxlKind &kindOf<VXLKivoDoc>() { return docKind; }
template <> const VxlKind &kindOf<VXLKivoCollCursor>() { return collCursorKind; }
template <> const VxlKind &kindOf<VXLKivoDocCursor>() { return docCursorKind; }

// The length of the UTF-8 sequence at text[at], 0 when it is malformed.
size_t utf8Sequence(const uint8_t *text, size_t size, size_t at)
{
    uint8_t lead = text[at];
    // The leading bits give the length: 0xC3 >> 5 is 6, so 2 bytes, and 0xE2 >> 4 is 14, so 3. A
    // continuation byte such as 0x80 fits no case and gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is malformed; the test also keeps the loop below
    // from reading past the buffer.
    if (length == 0 || at + length > size)
        return 0;
    // Every byte after the first must have the form 10xxxxxx.
    for (size_t i = 1; i < length; i++)
        if ((text[at + i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// Appends one code point in 1 to 4 bytes, six bits to each byte after the first: 0xE9 becomes C3
// A9 and 0x20AC becomes E2 82 AC. Surrogates are not checked here; vxlKivo_utf8 sorts them out
// before it calls.
void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Creates an empty record of type T in the environment. Any failure is reported as out of memory
// and gives null, with the error already set for the caller.
template <class T>
T *vxlKivo_make(VXLEnv *env, VXLError *error)
{
    VxlHandle *record = nullptr;
    if (vxlHandle_create(env, kindOf<T>(), 0, nullptr, &record) != VXL_SUCCESS) {
        vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return static_cast<T *>(record);
}
// The body of the template is in this file, so other files can link only to the types instantiated
// here.
template VXLKivoColl *vxlKivo_make<VXLKivoColl>(VXLEnv *, VXLError *);
template VXLKivoDoc *vxlKivo_make<VXLKivoDoc>(VXLEnv *, VXLError *);
template VXLKivoCollCursor *vxlKivo_make<VXLKivoCollCursor>(VXLEnv *, VXLError *);
template VXLKivoDocCursor *vxlKivo_make<VXLKivoDocCursor>(VXLEnv *, VXLError *);

// The text is allocated with the allocator of the owner's environment, so `owner` must be a live
// handle that belongs to one.
int vxlKivo_setText(VXLError *error, const VxlHandle *owner, VxlText &text, const std::string &value)
{
    if (!text.assign(owner->env->allocator, value.data(), value.size()))
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    return VXL_SUCCESS;
}

// Copies a row into a new document handle, which the caller then owns. The row itself is left as
// it was.
VXLKivoDoc *vxlKivo_docOf(VXLEnv *env, VXLError *error, const VxlKivoRow &row)
{
    VXLKivoDoc *doc = vxlKivo_make<VXLKivoDoc>(env, error);
    if (!doc)
        return nullptr;
    if (vxlKivo_setText(error, doc, doc->key, row.key) != VXL_SUCCESS ||
        vxlKivo_setText(error, doc, doc->version, row.version) != VXL_SUCCESS ||
        vxlKivo_setText(error, doc, doc->lastModified, row.lastModified) != VXL_SUCCESS ||
        vxlKivo_setText(error, doc, doc->created, row.created) != VXL_SUCCESS ||
        vxlKivo_setText(error, doc, doc->mediaType, row.mediaType) != VXL_SUCCESS ||
        vxlKivo_setText(error, doc, doc->content, row.content) != VXL_SUCCESS) {
        // A document with only some of its texts is destroyed here, so the caller gets either a
        // complete one or null.
        vxlHandle_destroy(doc);
        return nullptr;
    }
    // The text alone cannot tell empty content from none, so the flag is carried over with it.
    doc->hasContent = row.hasContent;
    doc->charsetId = row.charsetId;
    return doc;
}

// Tells the encoding from the bytes alone: 2000 is big-endian UTF-16, 2002 little-endian, 873
// UTF-8, and 0 means none of them fits. Byte order marks are tried first, then the zero byte
// pattern, and last the whole text is checked as UTF-8. Empty content counts as UTF-8.
uint16_t vxlKivo_detectCharset(const void *data, size_t size)
{
    const auto *b = static_cast<const uint8_t *>(data);
    if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return 2000;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return 2002;
    // JSON text starts with an ASCII character, whose UTF-16 form has a
    // zero byte on one side.
    if (size >= 2 && size % 2 == 0 && b[0] == 0 && b[1] != 0)
        return 2000;
    // The text {} in this form is 7B 00 7D 00. This has to come before the UTF-8 check, which
    // would accept those bytes too, as zero is a valid single byte there.
    if (size >= 2 && size % 2 == 0 && b[0] != 0 && b[1] == 0)
        return 2002;
    for (size_t at = 0; at < size;) {
        size_t length = utf8Sequence(b, size, at);
        if (length == 0)
            return 0;
        at += length;
    }
    return 873;
}

// Converts content to UTF-8 without a byte order mark, or returns false when the bytes do not fit
// the character set. Any id but the two of UTF-16 is checked as UTF-8, including the 0 of unknown
// content. `utf8` is to be used only after true, since a UTF-16 error can leave part of the text
// in it.
bool vxlKivo_utf8(const std::string &content, uint16_t charsetId, std::string &utf8)
{
    const auto *b = reinterpret_cast<const uint8_t *>(content.data());
    size_t size = content.size();
    if (charsetId != 2000 && charsetId != 2002) {
        // EF BB BF is the byte order mark of UTF-8; it is left out of the result.
        size_t start = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
        for (size_t at = start; at < size;) {
            size_t length = utf8Sequence(b, size, at);
            if (length == 0)
                return false;
            at += length;
        }
        utf8.assign(content, start);
        return true;
    }
    // UTF-16 comes in units of two bytes; with an even size, unit() can read two bytes at any
    // position below it.
    if (size % 2)
        return false;
    bool big = charsetId == 2000;
    // Puts two bytes together in the order of the character set: 00 7B is 0x7B in big-endian, and
    // so is 7B 00 in little-endian.
    auto unit = [&](size_t at) { return big ? uint32_t(b[at] << 8 | b[at + 1]) : uint32_t(b[at + 1] << 8 | b[at]); };
    utf8.clear();
    // The mark reads as 0xFEFF once the right byte order is applied, so one test serves both.
    size_t at = size >= 2 && unit(0) == 0xFEFF ? 2 : 0;
    while (at < size) {
        uint32_t cp = unit(at);
        at += 2;
        // A high surrogate needs a low one right after it. The pair D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A missing partner, or a low surrogate on its own, makes
        // the content invalid.
        if (cp >= 0xD800 && cp < 0xDC00) {
            if (at >= size)
                return false;
            uint32_t low = unit(at);
            if (low < 0xDC00 || low >= 0xE000)
                return false;
            at += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp < 0xE000)
            return false;
        appendUtf8(utf8, cp);
    }
    return true;
}

// Replaces the key list of the options; keys are copied, so the caller's arrays are needed only
// during the call. A count of 0 takes the restriction away, and operations then select as if no
// list had been given.
int VXLKivoOperKeysSet(VXLKivoOperOptions *options, const char **keys, const uint32_t *keyLengths,
                       uint32_t count, VXLError *error, uint32_t mode)
{
    VXLKivoOperOptions *o = vxlHandle_as<VXLKivoOperOptions>(options);
    if (!o)
        return VXL_INVALID_HANDLE;
    if (mode != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (count && (!keys || !keyLengths))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, keys ? "keyLengths" : "keys");
    return vxlGuard(error, [&] {
        // Built aside and moved in at the end, so a bad entry or a lack of memory leaves the
        // earlier list in force.
        std::vector<std::string> given;
        for (uint32_t i = 0; i < count; i++) {
            // A null key is accepted with length 0 and stands for the empty key.
            if (!keys[i] && keyLengths[i])
                return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "keys");
            given.emplace_back(keys[i] ? keys[i] : "", keyLengths[i]);
        }
        o->keys = std::move(given);
        o->keysSet = count > 0;
        return VXL_SUCCESS;
    });
}
