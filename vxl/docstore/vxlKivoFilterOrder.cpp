// vxlKivoFilterOrder.cpp - $orderby of document filters.
#include "vxlKivoFilterOrder.h"

#include "vxlKivoFilter.h"
#include "vxlKivoFilterPath.h"

#include <string_view>

namespace {

// Turns a $orderby value into the text of an ORDER BY list. The object form and the array form
// differ only in how they are checked; both end in appendItem, which adds one item at a time to
// the shared orderBy string. The first bad entry stops the work with an error, and items already
// added stay in the string.
int badEntry(VXLError *error, const std::string &reason)
{
    return vxlError_set(error, VXL_ERR_KIVO_ORDERBY, reason.c_str());
}

bool isString(const VXLJsonNode &node)
{
    return node.node == VXL_JSON_NODE_SCALAR && node.scalar == VXL_JSON_STRING;
}

// The number a node holds when it is exactly 1 or -1; 0 otherwise.
int unitNumber(const VXLJsonNode &node)
{
    if (node.node != VXL_JSON_NODE_SCALAR || node.scalar != VXL_JSON_NUMBER)
        return 0;
    // Comparing the written text keeps a fraction such as 1.5 from being cut down to 1. The 0 for
    // everything else is what the caller rejects.
    std::string text = vxlJsonText_write(node);
    return text == "1" ? 1 : text == "-1" ? -1 : 0;
}

// One item: the value at `field`, as `datatype` has it compare.
int appendItem(VXLError *error, const std::string &document, std::string_view field,
               std::string_view datatype, bool descending, std::string &orderBy)
{
    // The field name becomes part of the SQL text, not a bind value, so it must go through the
    // path check and quoting first.
    std::string path;
    if (vxlKivoFilter_jsonPath(error, field, path) != VXL_SUCCESS)
        return VXL_ERROR;
    std::string args = document + ", " + path;
    std::string value = "json_extract(" + args + ")";
    std::string type = "json_type(" + args + ")";
    // The CASE forms have no ELSE, so a value of another type becomes null and sorts with the
    // documents that lack the field: under "number", the string "12" sorts as missing. "date"
    // keeps only the day, so two times on one day tie.
    std::string item;
    if (datatype.empty())
        item = value;
    else if (datatype == "number")
        item = "CASE WHEN " + type + " IN ('integer', 'real') THEN " + value + " END";
    else if (datatype == "string")
        item = "CASE WHEN " + type + " IS 'text' THEN " + value + " END";
    else if (datatype == "date" || datatype == "datetime")
        // ISO 8601 texts; julianday orders times across their offsets
        item = std::string(datatype == "date" ? "date" : "julianday") + "(CASE WHEN " + type +
               " IS 'text' THEN " + value + " END)";
    else
        return badEntry(error, "datatype \"" + std::string(datatype) +
                                   "\" is not string, number, date or datetime");
    // The separator is added only after the datatype is accepted, so a refused entry leaves no
    // trailing comma.
    if (!orderBy.empty())
        orderBy += ", ";
    // SQLite counts nulls as smallest by default; naming their place puts missing values last
    // ascending and first descending.
    orderBy += item + (descending ? " DESC NULLS FIRST" : " ASC NULLS LAST");
    return VXL_SUCCESS;
}

// {"path": ..., "datatype": ..., "order": ...}
int appendEntry(VXLError *error, const VXLJsonNode &entry, const std::string &document,
                std::string &orderBy)
{
    if (entry.node != VXL_JSON_NODE_OBJECT)
        return badEntry(error, "an entry of the array is an object with \"path\"");
    const VXLJsonNode *path = nullptr;
    // These are views into the entry's nodes, so they are valid only while the tree lives. Left
    // empty, they mean plain comparison and ascending order.
    std::string_view datatype, order;
    for (const auto &[name, value] : entry.fields) {
        if (name != "path" && name != "datatype" && name != "order")
            return badEntry(error, "\"" + name + "\" is not path, datatype or order");
        if (!isString(*value))
            return badEntry(error, "\"" + name + "\" expects a string");
        if (name == "path")
            path = value.get();
        else if (name == "datatype")
            datatype = value->bytes;
        else
            order = value->bytes;
    }
    if (!path)
        return badEntry(error, "an entry of the array is an object with \"path\"");
    if (!order.empty() && order != "asc" && order != "desc")
        return badEntry(error, "order \"" + std::string(order) + "\" is not asc or desc");
    return appendItem(error, document, path->bytes, datatype, order == "desc", orderBy);
}

} // namespace

int vxlKivoOrder_translate(VXLError *error, const VXLJsonNode &orderby, const std::string &document,
                           std::string &orderBy)
{
    // appendItem takes a non-empty string as a sign that a comma is needed, so old text must go
    // first.
    orderBy.clear();
    if (orderby.node == VXL_JSON_NODE_OBJECT) {
        // Field order is sort priority: {"a": 1, "b": -1} sorts by a ascending, then by b
        // descending among equal a. An empty object succeeds with an empty list.
        for (const auto &[field, direction] : orderby.fields) {
            int unit = unitNumber(*direction);
            if (unit == 0)
                return badEntry(error, "field \"" + field + "\" expects 1 or -1");
            if (appendItem(error, document, field, {}, unit < 0, orderBy) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        return VXL_SUCCESS;
    }
    if (orderby.node == VXL_JSON_NODE_ARRAY) {
        for (const auto &entry : orderby.elements)
            if (appendEntry(error, *entry, document, orderBy) != VXL_SUCCESS)
                return VXL_ERROR;
        return VXL_SUCCESS;
    }
    return badEntry(error, "$orderby expects an object of fields or an array of entries");
}
