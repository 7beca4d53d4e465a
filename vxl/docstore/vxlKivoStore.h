// vxlKivoStore.h - where the document store keeps its collections (the
// rows of main."VXL$KIVO"), how collection names resolve, and the rights
// a use of a collection needs.
#ifndef VXL_KIVO_STORE_H
#define VXL_KIVO_STORE_H

#include "vxlKivo.h"

// A collection's row: its metadata text and whether it maps a table of
// the user's (which a drop keeps).
struct VxlKivoStored {
    std::string metadataText;
    bool mapped = false;
};

bool vxlKivoStore_exists(VxlCall &call, VxlWork &work);
// Makes the table of collections on the work when it is not there yet.
int vxlKivoStore_ensure(VxlCall &call, VxlWork &work);
// The row of a collection; found false when there is none.
int vxlKivoStore_row(VxlCall &call, VxlWork &work, const std::string &schema,
                     const std::string &name, VxlKivoStored &out, bool &found);
// The same, read into metadata.
int vxlKivoStore_load(VxlCall &call, VxlWork &work, const std::string &schema,
                      const std::string &name, VxlKivoMetadata &out, bool &found);
// The next key of a collection that assigns keys from its sequence.
int vxlKivoStore_nextKey(VxlCall &call, VxlWork &work, const VXLKivoColl &coll, int64_t &key);

// Splits a collection name as a caller writes it: "name" in the session's
// current schema, "schema.name" in another (the schema in catalog case,
// the name as written); ZKV-40652 for a name that cannot be one.
int vxlKivoStore_scope(VxlCall &call, const std::string &written, std::string &schema,
                       std::string &name);
// Whether the session may use a table so (VxlNameUse as an int):
// ZKV-00942 when it cannot reach it, as for any table.
int vxlKivoStore_reach(VxlCall &call, const std::string &schema, const std::string &table, int use);

#endif // VXL_KIVO_STORE_H
