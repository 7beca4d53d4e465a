// vxlJsonFunctions.cpp - the SQL functions of JSON: vxl_store_json, which
// JSON columns' store triggers call, and JSON_VALUE.
#include "vxlJsonFunctions.h"

#include "vxlJson.h"
#include "vxlJsonBind.h"

#include "vxlNumber.h"
#include "vxlSqlFunctionValues.h"
#include "vxlStored.h"

#include <cctype>
#include <cstdio>

namespace {

// One step of a path: a field name, or an array position.
struct PathStep {
    bool isField;
    std::string name;
    size_t position;
};

// Parses "$", then ".name", ".\"quoted name\"" and "[n]" steps; false for
// any other text.
bool parsePath(std::string_view path, std::vector<PathStep> &steps)
{
    size_t at = 0;
    auto blanks = [&] {
        while (at < path.size() && path[at] == ' ')
            at++;
    };
    blanks();
    if (at >= path.size() || path[at++] != '$')
        return false;
    for (blanks(); at < path.size(); blanks()) {
        char c = path[at++];
        if (c == '.') {
            PathStep step{true, {}, 0};
            if (at < path.size() && path[at] == '"') {
                size_t end = path.find('"', at + 1);
                if (end == std::string_view::npos)
                    return false;
                step.name = std::string(path.substr(at + 1, end - at - 1));
                at = end + 1;
            } else {
                size_t start = at;
                while (at < path.size() && (std::isalnum(static_cast<unsigned char>(path[at])) ||
                                            path[at] == '_' || path[at] == '$'))
                    at++;
                if (at == start)
                    return false;
                step.name = std::string(path.substr(start, at - start));
            }
            steps.push_back(std::move(step));
        } else if (c == '[') {
            blanks();
            size_t start = at;
            size_t position = 0;
            while (at < path.size() && path[at] >= '0' && path[at] <= '9' && at - start < 9)
                position = position * 10 + static_cast<size_t>(path[at++] - '0');
            blanks();
            if (at == start || at >= path.size() || path[at++] != ']')
                return false;
            steps.push_back({false, {}, position});
        } else {
            return false;
        }
    }
    return true;
}

// The node a path leads to; none when it leads nowhere.
const VXLJsonNode *follow(const VXLJsonNode *node, const std::vector<PathStep> &steps)
{
    for (const PathStep &step : steps) {
        const VXLJsonNode *next = nullptr;
        if (step.isField && node->node == VXL_JSON_NODE_OBJECT) {
            for (const auto &field : node->fields)
                if (field.first == step.name) {
                    next = field.second.get();
                    break;
                }
        } else if (!step.isField && node->node == VXL_JSON_NODE_ARRAY &&
                   step.position < node->elements.size()) {
            next = node->elements[step.position].get();
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// A number as the engine compares it: an integer when it is one that fits,
// a real when its digits survive one, else its decimal text.
void resultNumber(sqlite3_context *context, const std::string &bytes)
{
    VxlDecimal value;
    vxlDecimal_decode(reinterpret_cast<const uint8_t *>(bytes.data()), &value);
    int64_t integer = 0;
    double real = 0;
    if ((value.count == 0 || value.pointIndex >= value.count) &&
        vxlDecimal_toInt64(&value, &integer) == VxlNumberStatus::ok)
        sqlite3_result_int64(context, integer);
    else if (value.count <= 15 && vxlDecimal_toDouble(&value, &real) == VxlNumberStatus::ok)
        sqlite3_result_double(context, real);
    else {
        char text[VXL_NUMBER_TEXT_MAX];
        sqlite3_result_text(context, text, static_cast<int>(vxlDecimal_format(&value, text)),
                            SQLITE_TRANSIENT);
    }
}

void resultScalar(sqlite3_context *context, const VXLJsonNode &node)
{
    switch (node.scalar) {
    case VXL_JSON_STRING: vxlSqlValues::resultText(context, node.bytes); break;
    case VXL_JSON_BINARY:
        sqlite3_result_blob(context, node.bytes.data(), static_cast<int>(node.bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    case VXL_JSON_NUMBER: resultNumber(context, node.bytes); break;
    case VXL_JSON_FLOAT: sqlite3_result_double(context, node.real4); break;
    case VXL_JSON_DOUBLE: sqlite3_result_double(context, node.real8); break;
    case VXL_JSON_TRUE: vxlSqlValues::resultText(context, "true"); break;
    case VXL_JSON_FALSE: vxlSqlValues::resultText(context, "false"); break;
    case VXL_JSON_DATE:
    case VXL_JSON_TIMESTAMP: {
        // the stored forms of DATE and TIMESTAMP, which fetch as times
        const VXLDate &d = node.time.date;
        char text[48];
        int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", d.year, d.month,
                              d.day, d.hour, d.minute, d.second);
        if (node.scalar == VXL_JSON_TIMESTAMP)
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%09u",
                               node.time.fsecond);
        sqlite3_result_text(context, text, n, SQLITE_TRANSIENT);
        break;
    }
    default: {
        // intervals: their JSON text without the quotes
        std::string text = vxlJsonText_write(node);
        vxlSqlValues::resultText(context, text.substr(1, text.size() - 2));
        break;
    }
    }
}

// JSON_VALUE(document, path): the scalar the path leads to in a document
// (the stored form of a JSON column, or JSON text); null when the document
// is null or not JSON, or the path leads to no scalar. A path that is no
// path fails with ZKV-40447.
void jsonValue(sqlite3_context *context, int, sqlite3_value **args)
{
    try {
        std::vector<PathStep> steps;
        std::string_view path = vxlSqlValues::textOf(args[1]);
        if (sqlite3_value_type(args[1]) != SQLITE_TEXT || !parsePath(path, steps)) {
            vxlSqlValues::raise(context, VXL_ERR_JSON_PATH, static_cast<int>(path.size()), path.data());
            return;
        }
        VxlErrorRecord record;
        VxlJsonTree root;
        int type = sqlite3_value_type(args[0]);
        int status = VXL_ERROR;
        if (type == SQLITE_BLOB)
            status = vxlJsonBinary_decode(record, sqlite3_value_blob(args[0]),
                                          static_cast<size_t>(sqlite3_value_bytes(args[0])), root);
        else if (type == SQLITE_TEXT)
            status = vxlJsonText_parse(record, vxlSqlValues::textOf(args[0]), root);
        const VXLJsonNode *node = status == VXL_SUCCESS ? follow(root.get(), steps) : nullptr;
        if (!node || node->node != VXL_JSON_NODE_SCALAR || node->scalar == VXL_JSON_NULL) {
            sqlite3_result_null(context);
            return;
        }
        resultScalar(context, *node);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

int vxlJsonFunctions_register(sqlite3 *db)
{
    using vxlSqlValues::pure;
    const vxlSqlValues::Function functions[] = {
        {"vxl_store_json", 1, pure, vxlJsonBind_store},
        {"json_value", 2, pure, jsonValue},
    };
    return vxlSqlValues::registerAll(db, functions);
}
