// vxlJson.h - JSON documents: the tree a JSON descriptor holds, the
// operations its document offers (vxlJsonDom.cpp), the stored binary form
// (vxlJsonBinary.cpp), JSON text (vxlJsonText.cpp), and JSON as binds,
// defines and column values (vxlJsonBind.cpp).
#ifndef VXL_JSON_H
#define VXL_JSON_H

#include "vxlInternal.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- messages (40440-40459) ----------------------------------------------
#define VXL_ERR_JSON_SYNTAX      40441, "JSON syntax error at byte %zu: %s"
#define VXL_ERR_JSON_READ_ONLY   40442, "the JSON document is read only: make the descriptor mutable first"
#define VXL_ERR_JSON_DAMAGED     40443, "the stored JSON value is damaged at byte %zu"
#define VXL_ERR_JSON_NODE        40444, "a JSON node of this kind cannot be used here: %s"
#define VXL_ERR_JSON_KIND        40445, "JSON scalar kind %u with a value of %u bytes is not valid"
#define VXL_ERR_JSON_NESTING     40446, "JSON value nested more than %u levels deep"
#define VXL_ERR_JSON_PATH        40447, "invalid JSON path expression '%.*s'"

// The deepest nesting of objects and arrays a document may have: text and
// stored values are read recursively.
inline constexpr unsigned VXL_JSON_MAX_DEPTH = 1000;

struct VXLJsonNode {
    uint8_t node = VXL_JSON_NODE_SCALAR;
    uint8_t scalar = VXL_JSON_NULL;         // scalar kind, as read
    bool attached = false;                  // owned by a parent or the document
    std::string bytes;                      // string, binary; a number's VXLNumber
    VXLJsonDateTime time{};                 // dates and timestamps
    VXLJsonIntervalYM yearMonth{};
    VXLJsonIntervalDS daySecond{};
    float real4 = 0;
    double real8 = 0;
    // object fields in the order put, array elements in order
    std::vector<std::pair<std::string, std::unique_ptr<VXLJsonNode>>> fields;
    std::vector<std::unique_ptr<VXLJsonNode>> elements;
};

using VxlJsonTree = std::unique_ptr<VXLJsonNode>;

// The document of a descriptor: the operation table first.
struct VxlJsonDoc : VXLJsonDomDoc {
    VxlJsonTree root;   // none: no document
    bool mutableDoc = false;
};

struct VXLJson : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_JSON;

    VxlJsonDoc doc;

    VXLJson();
};

// Copies a failure recorded while no error handle was at hand (parsing and
// decoding also run inside the engine's SQL functions) onto one.
int vxlJson_report(VXLError *error, const VxlErrorRecord &record);

// A fresh scalar of a read kind.
VxlJsonTree vxlJson_scalar(uint8_t kind);

// The stored form: "VJ" and a version byte, then the root node (see
// docs/vxl.md "JSON"). Encoding cannot fail; decoding checks every byte.
std::string vxlJsonBinary_encode(const VXLJsonNode &root);
int vxlJsonBinary_decode(VxlErrorRecord &record, const void *data, size_t size, VxlJsonTree &root);
// Whether bytes begin as the stored form does.
bool vxlJsonBinary_is(const void *data, size_t size);

// JSON text (UTF-8) into a tree; ZKV-40441 for malformed text.
int vxlJsonText_parse(VxlErrorRecord &record, std::string_view text, VxlJsonTree &root);
// A tree as JSON text: numbers in their exact decimal digits, dates and
// timestamps as ISO 8601 strings, binary values as hexadecimal strings.
std::string vxlJsonText_write(const VXLJsonNode &root);

#endif // VXL_JSON_H
