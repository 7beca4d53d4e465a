// vxlKivoErrors.h - the messages of the document store (40650-40699, and
// 24801 for a collection without a data guide, the number its callers
// look for).
#ifndef VXL_KIVO_ERRORS_H
#define VXL_KIVO_ERRORS_H

// Each macro expands to two arguments, a number and a printf-style format, so one name fills both
// places in a call such as vxlError_set and the values for the format follow it. It cannot stand
// where a single expression is needed. Changing the conversions of a format means changing the
// arguments at its uses, in type and in order.
#define VXL_ERR_KIVO_METADATA        40650, "invalid collection metadata: %s"
#define VXL_ERR_KIVO_METADATA_DIFFERS 40651, "collection %s exists with different metadata"
#define VXL_ERR_KIVO_NAME            40652, "invalid collection name: %s"
#define VXL_ERR_KIVO_NO_COLLECTION   40653, "collection %s does not exist"
#define VXL_ERR_KIVO_READ_ONLY       40654, "collection %s is read only"
#define VXL_ERR_KIVO_KEY_NEEDED      40655, "collection %s assigns no keys: a document needs a key"
#define VXL_ERR_KIVO_KEY_GIVEN       40656, "collection %s assigns its keys: a document cannot bring one"
#define VXL_ERR_KIVO_NOT_JSON        40657, "the content of a document of collection %s is not JSON: %s"
// The format has no conversions, so no values follow it.
#define VXL_ERR_KIVO_NO_KEY_OPTION   40658, "replacing a document needs its key in the operation options"
#define VXL_ERR_KIVO_INDEX_SPEC      40659, "invalid index specification: %s"
#define VXL_ERR_KIVO_MAP_COLUMN      40660, "table %s has no column %s that the metadata names"
#define VXL_ERR_KIVO_BAD_FORMAT      40661, "document format %u is not valid"
// Both values must be size_t to match %zu, the key's length first and the limit second.
#define VXL_ERR_KIVO_KEY_LENGTH      40662, "a key of %zu bytes is longer than %zu bytes"
#define VXL_ERR_KIVO_MAP_CONTENT     40663, "column %s.%s is not of the content kind %s that the metadata names"
#define VXL_ERR_KIVO_NO_DATA_GUIDE   24801, "collection %s has no data guide: it holds no JSON documents"

#endif // VXL_KIVO_ERRORS_H
