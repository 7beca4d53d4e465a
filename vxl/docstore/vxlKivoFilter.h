// vxlKivoFilter.h - the query-by-example filters of the document store,
// translated into the engine's SQL over each document's JSON text.
//
// A filter is a JSON object (docs/vxl.md "Document filters"): fields with a
// value or an object of operators ($eq $ne $gt $gte $lt $lte $in $nin
// $exists $startsWith $regex $not), the logical operators $and $or $nor
// over arrays of filters, $id over the collection's keys, and at its top
// $query (the filter proper) and $orderby. Translation is a pure function:
// it needs no session, and everything taken from the filter reaches the
// SQL as a bind value, except field paths, which are checked and written as
// quoted JSON path literals (so that an index over the same expression can
// serve the query).
#ifndef VXL_KIVO_FILTER_H
#define VXL_KIVO_FILTER_H

#include "vxlDbErrors.h"
#include "vxlInternal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One bind value of a translated filter.
struct VxlKivoValue {
    enum class Kind : uint8_t { text, integer, real };
    Kind kind = Kind::text;
    std::string text;
    int64_t integer = 0;
    double real = 0;
};

// What a filter works on: SQL expressions of the collection's table, as
// the query that uses the translation names them (a column, or a function
// of one). `document` must give the document's JSON text.
struct VxlKivoColumns {
    std::string document;
    std::string key;
};

// A filter as the engine's SQL.
struct VxlKivoQuery {
    // A condition over the engine's SQL with ? placeholders; "" for a
    // filter that matches every document.
    std::string condition;
    // The values of the placeholders of `condition`, in order.
    std::vector<VxlKivoValue> binds;
    // The ORDER BY list of $orderby without the words ORDER BY ("" when
    // none); it holds no placeholders.
    std::string orderBy;
    // The keys a $id at the filter's top names (also part of `condition`).
    std::vector<std::string> keys;
};

// Translates a filter (UTF-8 JSON text; an empty text is the empty filter).
// A filter that is no JSON fails with ZKV-40441; one that is no object, an
// unknown operator, an operand of the wrong kind, a bad field path or
// $orderby entry with ZKV-40460 to 40465, whose message names the operator
// and the operand it expects.
int vxlKivoFilter_translate(VXLError *error, std::string_view filter, const VxlKivoColumns &columns,
                            VxlKivoQuery &query);

// The JSON path literal of a field path ("a.b[1]" gives '$."a"."b"[1]',
// quoted for SQL); array steps other than positions ([*]) are refused
// here. ZKV-40463 for a bad path.
int vxlKivoFilter_jsonPath(VXLError *error, std::string_view field, std::string &literal);

// The indexes over a field that serve the conditions of filters on it,
// each as the list of its expressions: "json_type(doc, path),
// json_extract(doc, path)", and for a path through nested objects ("a.b")
// one "json_type(doc, prefix)" for each value on the way ("a"), which
// finds the documents whose path crosses an array. Create them all; [*]
// is refused (ZKV-40463).
int vxlKivoFilter_indexExpressions(VXLError *error, std::string_view field,
                                   const std::string &document, std::vector<std::string> &indexes);

#endif // VXL_KIVO_FILTER_H
