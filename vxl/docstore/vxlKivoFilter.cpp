// vxlKivoFilter.cpp - query-by-example filters as the engine's SQL.
//
// A field path leads to a set of values: a field of an object, and of each
// object in an array on the way ("a.b" reaches b in every element of an
// array a), an element at a position ([n]) or every element ([*]). A
// condition holds when one value of the set satisfies it, or one element of
// a value that is an array, so {"tags": "x"} finds ["x", "y"] as well as
// "x". A path is read with json_extract and json_type while nothing on its
// way is an array; where something is, the engine walks the arrays with
// json_each (a row source for each later step), and the condition is an
// EXISTS over those rows.
//
// Every predicate is 0 or 1, never null (types are tested with IS, and a
// value is compared only once its type is known), so NOT of a predicate is
// its complement: {"a": {"$ne": 1}} finds the documents without a too.
#include "vxlKivoFilter.h"

#include "vxlJson.h"
#include "vxlKivoFilterOrder.h"
#include "vxlKivoFilterPath.h"
#include "vxlKivoFilterRegexp.h"
#include "vxlNumber.h"

#include <functional>

namespace {

using Steps = std::vector<VxlKivoPathStep>;

// Values a path reached, as SQL: a JSON path from `base`, usable while
// `guard` holds; with no path steps, `base` is the alias of a json_each row.
struct Node {
    std::string base;
    std::string guard;
    Steps path;

    std::string guarded(const std::string &expression) const
    {
        return guard.empty() ? expression : "CASE WHEN " + guard + " THEN " + expression + " END";
    }
    std::string value() const
    {
        return path.empty() ? base + ".value"
                            : guarded("json_extract(" + base + ", " + vxlKivoPath_literal(path) + ")");
    }
    std::string type() const
    {
        return path.empty() ? base + ".type"
                            : guarded("json_type(" + base + ", " + vxlKivoPath_literal(path) + ")");
    }
    // A json_each source of the elements of the value when it is an array
    // (the caller tests the type first).
    std::string elements() const
    {
        if (path.empty())
            return "json_each(CASE WHEN " + base + ".type IS 'array' THEN " + base + ".value END)";
        return "json_each(" + guarded(base) + ", " + vxlKivoPath_literal(path) + ")";
    }
};

// Writes a condition over one value (its SQL value and json type).
using Condition = std::function<void(std::string &sql, const std::string &value, const std::string &type)>;

bool isScalar(const VXLJsonNode &node, uint8_t kind)
{
    return node.node == VXL_JSON_NODE_SCALAR && node.scalar == kind;
}

bool isOperator(const std::string &name) { return !name.empty() && name[0] == '$'; }

class Translator {
public:
    Translator(VXLError *error, const VxlKivoColumns &columns, VxlKivoQuery &query)
        : error_(error), columns_(columns), query_(query)
    {
    }

    int translate(const VXLJsonNode &root)
    {
        if (root.node != VXL_JSON_NODE_OBJECT)
            return vxlError_set(error_, VXL_ERR_KIVO_FILTER_NOT_OBJECT);
        std::string sql;
        if (conjunction(root, true, sql) != VXL_SUCCESS)
            return VXL_ERROR;
        query_.condition = sql == "1" ? "" : sql;
        return VXL_SUCCESS;
    }

private:
    int expects(const std::string &name, const char *what)
    {
        return vxlError_set(error_, VXL_ERR_KIVO_OPERAND, name.c_str(), what);
    }

    std::string alias() { return "vxl_q" + std::to_string(++aliases_); }

    void bindText(std::string &sql, std::string text)
    {
        sql += '?';
        query_.binds.push_back({VxlKivoValue::Kind::text, std::move(text), 0, 0});
    }

    // A number as the engine compares it: an integer when it is one that
    // fits, else a real.
    void bindNumber(std::string &sql, const VXLJsonNode &number)
    {
        VxlDecimal decimal;
        vxlDecimal_decode(reinterpret_cast<const uint8_t *>(number.bytes.data()), &decimal);
        VxlKivoValue value;
        if ((decimal.count == 0 || decimal.pointIndex >= decimal.count) &&
            vxlDecimal_toInt64(&decimal, &value.integer) == VxlNumberStatus::ok) {
            value.kind = VxlKivoValue::Kind::integer;
        } else {
            value.kind = VxlKivoValue::Kind::real;
            vxlDecimal_toDouble(&decimal, &value.real);
        }
        sql += '?';
        query_.binds.push_back(std::move(value));
    }

    // The fields and logical operators of a filter object, all of which
    // must hold ("1" for none). At the top, also $query, $orderby and the
    // keys of $id.
    int conjunction(const VXLJsonNode &object, bool top, std::string &sql)
    {
        std::vector<std::string> parts;
        for (const auto &[name, value] : object.fields) {
            std::string part;
            int status;
            if (top && name == "$orderby") {
                status = vxlKivoOrder_translate(error_, *value, columns_.document, query_.orderBy);
                if (status != VXL_SUCCESS)
                    return status;
                continue;
            }
            if (top && name == "$query")
                status = value->node == VXL_JSON_NODE_OBJECT ? conjunction(*value, false, part)
                                                             : expects(name, "a filter object");
            else if (name == "$and" || name == "$or" || name == "$nor")
                status = logical(name, *value, part);
            else if (name == "$id")
                status = keys(*value, top, part);
            else if (isOperator(name))
                status = vxlError_set(error_, VXL_ERR_KIVO_UNKNOWN_OPERATOR, name.c_str());
            else
                status = field(name, *value, part);
            if (status != VXL_SUCCESS)
                return status;
            if (part != "1")
                parts.push_back(std::move(part));
        }
        sql = parts.empty() ? "1" : joined(parts, " AND ");
        return VXL_SUCCESS;
    }

    static std::string joined(const std::vector<std::string> &parts, const char *separator)
    {
        if (parts.size() == 1)
            return parts[0];
        std::string sql = "(";
        for (size_t i = 0; i < parts.size(); i++)
            sql += (i ? separator : "") + parts[i];
        return sql + ')';
    }

    // $and, $or, $nor over a non-empty array of filter objects.
    int logical(const std::string &name, const VXLJsonNode &operand, std::string &sql)
    {
        if (operand.node != VXL_JSON_NODE_ARRAY || operand.elements.empty())
            return expects(name, "a non-empty array of filter objects");
        std::vector<std::string> parts;
        for (const auto &element : operand.elements) {
            if (element->node != VXL_JSON_NODE_OBJECT)
                return expects(name, "a non-empty array of filter objects");
            std::string part;
            if (conjunction(*element, false, part) != VXL_SUCCESS)
                return VXL_ERROR;
            parts.push_back(std::move(part));
        }
        sql = joined(parts, name == "$and" ? " AND " : " OR ");
        if (name == "$nor")
            sql = "NOT " + (parts.size() == 1 ? "(" + sql + ")" : sql);
        return VXL_SUCCESS;
    }

    // $id: a key or a non-empty array of keys.
    int keys(const VXLJsonNode &operand, bool top, std::string &sql)
    {
        const char *what = "a key (a string) or a non-empty array of keys";
        std::vector<const VXLJsonNode *> keys;
        if (operand.node == VXL_JSON_NODE_ARRAY)
            for (const auto &element : operand.elements)
                keys.push_back(element.get());
        else
            keys.push_back(&operand);
        if (keys.empty())
            return expects("$id", what);
        sql = columns_.key + (keys.size() == 1 ? " = " : " IN (");
        for (size_t i = 0; i < keys.size(); i++) {
            if (!isScalar(*keys[i], VXL_JSON_STRING))
                return expects("$id", what);
            if (i)
                sql += ", ";
            bindText(sql, keys[i]->bytes);
            if (top)
                query_.keys.push_back(keys[i]->bytes);
        }
        if (keys.size() > 1)
            sql += ')';
        return VXL_SUCCESS;
    }

    // A field with a value to equal, or with an object of operators.
    int field(const std::string &name, const VXLJsonNode &value, std::string &sql)
    {
        Steps steps;
        if (vxlKivoPath_parse(error_, name, steps) != VXL_SUCCESS)
            return VXL_ERROR;
        bool operators = value.node == VXL_JSON_NODE_OBJECT && !value.fields.empty() &&
                         isOperator(value.fields[0].first);
        if (!operators) {
            for (const auto &inner : value.fields)
                if (isOperator(inner.first))
                    return vxlError_set(error_, VXL_ERR_KIVO_MIXED_OPERATORS, name.c_str(),
                                        inner.first.c_str());
            any(steps, true, equalTo(value), sql);
            return VXL_SUCCESS;
        }
        return operatorObject(name, steps, value, sql);
    }

    // Every operator of an object must hold.
    int operatorObject(const std::string &name, const Steps &steps, const VXLJsonNode &object,
                       std::string &sql)
    {
        std::vector<std::string> parts;
        for (const auto &[op, operand] : object.fields) {
            if (!isOperator(op))
                return vxlError_set(error_, VXL_ERR_KIVO_MIXED_OPERATORS, name.c_str(), op.c_str());
            std::string part;
            if (fieldOperator(name, steps, op, *operand, part) != VXL_SUCCESS)
                return VXL_ERROR;
            parts.push_back(std::move(part));
        }
        sql = joined(parts, " AND ");
        return VXL_SUCCESS;
    }

    int fieldOperator(const std::string &name, const Steps &steps, const std::string &op,
                      const VXLJsonNode &operand, std::string &sql)
    {
        if (op == "$eq" || op == "$ne") {
            sql = op == "$ne" ? "NOT " : "";
            any(steps, true, equalTo(operand), sql);
        } else if (op == "$gt" || op == "$gte" || op == "$lt" || op == "$lte") {
            if (!isScalar(operand, VXL_JSON_NUMBER) && !isScalar(operand, VXL_JSON_STRING))
                return expects(op, "a number or a string");
            any(steps, true, comparedWith(op, operand), sql);
        } else if (op == "$in" || op == "$nin") {
            if (operand.node != VXL_JSON_NODE_ARRAY)
                return expects(op, "an array of values");
            if (operand.elements.empty()) {
                sql = op == "$in" ? "0" : "1";
                return VXL_SUCCESS;
            }
            sql = op == "$nin" ? "NOT " : "";
            any(steps, true, equalToOneOf(operand), sql);
        } else if (op == "$exists") {
            bool exists = isScalar(operand, VXL_JSON_TRUE);
            if (!exists && !isScalar(operand, VXL_JSON_FALSE))
                return expects(op, "true or false");
            sql = exists ? "" : "NOT ";
            any(steps, false, [](std::string &s, const std::string &, const std::string &t) {
                s += t + " IS NOT NULL";
            }, sql);
        } else if (op == "$startsWith" || op == "$regex") {
            if (!isScalar(operand, VXL_JSON_STRING))
                return expects(op, "a string");
            std::string reason;
            if (op == "$regex" && !vxlKivoRegexp_check(operand.bytes, reason))
                return vxlError_set(error_, VXL_ERR_KIVO_REGEX, reason.c_str());
            any(steps, true, matching(op, operand.bytes), sql);
        } else if (op == "$not") {
            if (operand.node != VXL_JSON_NODE_OBJECT || operand.fields.empty() ||
                !isOperator(operand.fields[0].first))
                return expects(op, "an object of operators");
            std::string inner;
            if (operatorObject(name, steps, operand, inner) != VXL_SUCCESS)
                return VXL_ERROR;
            sql = "NOT (" + inner + ")";
        } else {
            return vxlError_set(error_, VXL_ERR_KIVO_UNKNOWN_OPERATOR, op.c_str());
        }
        return VXL_SUCCESS;
    }

    static std::string isNumber(const std::string &type)
    {
        return "(" + type + " IS 'integer' OR " + type + " IS 'real')";
    }

    // $gt $gte $lt $lte: numbers with numbers, strings with strings.
    Condition comparedWith(const std::string &op, const VXLJsonNode &operand)
    {
        const char *comparison = op == "$gt" ? " > " : op == "$gte" ? " >= " : op == "$lt" ? " < " : " <= ";
        return [this, comparison, &operand](std::string &s, const std::string &v, const std::string &t) {
            bool number = isScalar(operand, VXL_JSON_NUMBER);
            s += (number ? isNumber(t) : t + " IS 'text'") + " AND " + v + comparison;
            number ? bindNumber(s, operand) : bindText(s, operand.bytes);
        };
    }

    // $in: equal to one of the values of a non-empty array.
    Condition equalToOneOf(const VXLJsonNode &values)
    {
        return [this, &values](std::string &s, const std::string &v, const std::string &t) {
            s += '(';
            for (size_t i = 0; i < values.elements.size(); i++) {
                s += i ? " OR (" : "(";
                equalTo(*values.elements[i])(s, v, t);
                s += ')';
            }
            s += ')';
        };
    }

    // $startsWith and $regex over strings.
    Condition matching(const std::string &op, const std::string &text)
    {
        bool prefix = op == "$startsWith";
        return [this, prefix, &text](std::string &s, const std::string &v, const std::string &t) {
            s += t + " IS 'text' AND " + (prefix ? "instr(" + v + ", " : v + " REGEXP ");
            bindText(s, text);
            s += prefix ? ") = 1" : "";
        };
    }

    // Equality by JSON type: a number equals numbers only, a string
    // strings; objects and arrays compare as their JSON text.
    Condition equalTo(const VXLJsonNode &wanted)
    {
        return [this, &wanted](std::string &s, const std::string &v, const std::string &t) {
            if (wanted.node != VXL_JSON_NODE_SCALAR) {
                s += t + (wanted.node == VXL_JSON_NODE_OBJECT ? " IS 'object'" : " IS 'array'");
                s += " AND " + v + " = json(";
                bindText(s, vxlJsonText_write(wanted));
                s += ')';
            } else if (wanted.scalar == VXL_JSON_STRING) {
                s += t + " IS 'text' AND " + v + " = ";
                bindText(s, wanted.bytes);
            } else if (wanted.scalar == VXL_JSON_NUMBER) {
                s += isNumber(t) + " AND " + v + " = ";
                bindNumber(s, wanted);
            } else {
                s += t + (wanted.scalar == VXL_JSON_TRUE    ? " IS 'true'"
                          : wanted.scalar == VXL_JSON_FALSE ? " IS 'false'"
                                                            : " IS 'null'");
            }
        };
    }

    // Whether a value of the path (or, with `elements`, an element of one
    // that is an array) satisfies the condition.
    //
    // A path of names and positions is read directly first: while no value
    // on the way is an array, that is all there is to it, and an index over
    // the path serves it. Only when one is an array (or the path has a [*])
    // are the arrays walked.
    void any(const Steps &steps, bool elements, const Condition &condition, std::string &sql)
    {
        std::vector<std::string> sources;
        Node node = walk(steps, sources);
        if (sources.empty()) {
            sql += leaf(node, elements, condition);
            return;
        }
        std::string walked;
        for (const std::string &source : sources)
            walked += (walked.empty() ? "EXISTS (SELECT 1 FROM " : ", ") + source;
        std::string crossings; // the values on the way that would be walked
        for (size_t i = 1; i < steps.size(); i++) {
            if (steps[i].kind == VxlKivoPathStep::Kind::every) {
                crossings.clear();
                break;
            }
            if (steps[i].kind == VxlKivoPathStep::Kind::field) {
                Node before{columns_.document, {}, Steps(steps.begin(), steps.begin() + i)};
                crossings += (crossings.empty() ? "" : " OR ") + before.type() + " IS 'array'";
            }
        }
        if (crossings.empty()) {
            sql += walked + " WHERE " + leaf(node, elements, condition) + ')';
            return;
        }
        sql += '(' + leaf(Node{columns_.document, {}, steps}, elements, condition) + " OR ((" + crossings +
               ") AND " + walked + " WHERE ";
        sql += leaf(node, elements, condition) + ")))";
    }

    // The node a path leads to, and the json_each sources it walks.
    Node walk(const Steps &steps, std::vector<std::string> &sources)
    {
        Node node{columns_.document, {}, {}};
        for (const VxlKivoPathStep &step : steps) {
            if (&step == &steps.front()) {
                node.path.push_back(step); // a name: the document itself is an object
            } else if (step.kind == VxlKivoPathStep::Kind::field) {
                // the field of the value, or of each element when it is an array
                std::string a = alias(), v = node.value(), t = node.type();
                sources.push_back("json_each(CASE WHEN " + t + " IS 'array' THEN " + v + " WHEN " + t +
                                  " IS 'object' THEN '[' || " + v + " || ']' END) AS " + a);
                node = Node{a + ".value", a + ".type IS 'object'", {step}};
            } else if (step.kind == VxlKivoPathStep::Kind::position && node.path.empty()) {
                node = Node{node.base + ".value", node.base + ".type IS 'array'", {step}};
            } else if (step.kind == VxlKivoPathStep::Kind::position) {
                node.path.push_back(step);
            } else {
                std::string a = alias();
                sources.push_back("json_each(CASE WHEN " + node.type() + " IS 'array' THEN " +
                                  node.value() + " END) AS " + a);
                node = Node{a, {}, {}};
            }
        }
        return node;
    }

    // The condition over a node's value, or with `elements` also over each
    // element of it when it is an array.
    std::string leaf(const Node &node, bool elements, const Condition &condition)
    {
        std::string v = node.value(), t = node.type();
        std::string sql = "(";
        condition(sql, v, t);
        if (elements) {
            std::string a = alias();
            sql += " OR (" + t + " IS 'array' AND EXISTS (SELECT 1 FROM " + node.elements() + " AS " + a +
                   " WHERE ";
            condition(sql, a + ".value", a + ".type");
            sql += "))";
        }
        return sql + ')';
    }

    VXLError *error_;
    const VxlKivoColumns &columns_;
    VxlKivoQuery &query_;
    unsigned aliases_ = 0;
};

} // namespace

int vxlKivoFilter_translate(VXLError *error, std::string_view filter, const VxlKivoColumns &columns,
                            VxlKivoQuery &query)
{
    query = VxlKivoQuery{};
    if (filter.empty())
        return VXL_SUCCESS;
    return vxlGuard(error, [&] {
        VxlErrorRecord record;
        VxlJsonTree root;
        if (vxlJsonText_parse(record, filter, root) != VXL_SUCCESS)
            return vxlJson_report(error, record);
        Translator translator(error, columns, query);
        int status = translator.translate(*root);
        if (status != VXL_SUCCESS)
            query = VxlKivoQuery{};
        return status;
    });
}
