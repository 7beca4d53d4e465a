// vxlKivoCall.h - what the document calls share: the collection a call
// works on, documents' stored forms, and the selection the operation
// options make.
#ifndef VXL_KIVO_CALL_H
#define VXL_KIVO_CALL_H

#include "vxlKivo.h"
#include "vxlKivoFilter.h"

#include <string>
#include <vector>

class VxlStatement;

// The code of the error the call recorded last (0 when none).
int32_t vxlKivoCall_code(VxlCall &call);

// Now, as a TIMESTAMP column keeps it ("YYYY-MM-DD HH:MI:SS.fffffffff",
// UTC), and a kept timestamp as the documents give it (ISO 8601, UTC:
// "YYYY-MM-DDTHH:MI:SS.ffffffZ").
std::string vxlKivo_nowStored();
std::string vxlKivo_isoOf(std::string_view stored);

// A random key or version: 32 upper-case hexadecimal digits.
int vxlKivo_uuid(VXLError *error, std::string &out);
// The SHA-256 of content, in upper-case hexadecimal.
std::string vxlKivo_sha256(const std::string &content);

// What a document's content becomes in its collection's content column
// (JSON: the stored form; text: UTF-8; binary: as given), checked to be
// JSON unless its media type says otherwise (ZKV-40657).
int vxlKivo_storedContent(VXLError *error, const VXLKivoColl &coll, const VXLKivoDoc &doc,
                          std::string &stored, bool &isBlob);
// The content of a column value read back, for a document format; sets
// the row's content and character set.
int vxlKivo_readContent(VXLError *error, const VXLKivoColl &coll, const VxlStatement &row,
                        int column, uint32_t docFormat, VxlKivoRow &out);

// The JSON text of a row's document as SQL over the collection's table
// (null for content that is no JSON), which filters and indexes read.
std::string vxlKivo_documentSql(const VxlKivoMetadata &m);

// The columns a query of documents reads, in the order vxlKivo_readRow
// expects: key, version, created, last modified, media type, content.
std::string vxlKivo_selectList(const VxlKivoMetadata &m);
int vxlKivo_readRow(VXLError *error, const VXLKivoColl &coll, const VxlStatement &row,
                    uint32_t docFormat, VxlKivoRow &out);

// The documents options select, as SQL over the collection's table:
// `where` (possibly empty) with its values, and the order.
struct VxlKivoSelection {
    std::string where;
    std::vector<VxlKivoValue> values; // bound to its ? placeholders in order
    std::string orderBy;
    uint32_t skip = 0;
    uint32_t limit = 0;
    bool lock = false;

    // " WHERE ..." (or nothing), the order and the window.
    std::string tail() const;
    void bindTo(VxlStatement &statement) const;
};
int vxlKivo_selection(VxlCall &call, const VXLKivoColl &coll, const VXLKivoOperOptions *options,
                      VxlKivoSelection &out);
// Adds a query-by-example filter to a selection: its condition, its
// values and its order (ZKV errors of the filter's translator).
int vxlKivo_filter(VxlCall &call, const VXLKivoColl &coll, std::string_view filter,
                   VxlKivoSelection &out);

// Enters a call on a collection: the call, the collection and the checks
// of every document call (a live collection, live options when given, a
// valid mode).
int vxlKivo_enterCollection(VxlCall &call, VXLSvcCtx *svc, VXLKivoColl *coll,
                            VXLKivoOperOptions *options, uint32_t mode, VXLKivoColl *&c);
// Whether the call may change a collection so (VxlNameUse as an int):
// ZKV-40654 for a read-only collection, the rights of the use on its
// table otherwise (checked before a change waits for the writer lock).
int vxlKivo_writable(VxlCall &call, const VXLKivoColl &coll, int use);

#endif // VXL_KIVO_CALL_H
