// vxlJsonBinary.cpp - the stored form of JSON values: a tree written
// depth first, every scalar in a form that reads back exactly.
#include "vxlJson.h"

#include "vxlNumber.h"

#include <cstring>

namespace {

// Turns a JSON tree into the bytes a JSON column keeps, and back. Encoding walks the tree
// recursively and appends to one string: a tag byte for each node, then its payload, with lengths
// and entry counts as variable-length integers. Decoding runs a Reader over the bytes; it moves
// one shared position forward, builds nodes as it goes and stops at the first failure with that
// position in the error. The put functions and the Reader's read functions mirror each other, so a
// change on one side needs the same change on the other.
constexpr char MAGIC[] = {'V', 'J', 1};

// These numbers are written into stored data, so changing or reusing one would make existing
// values read back wrongly. They are separate from the VXL_JSON_ scalar kinds; the switches in
// encodeNode and Reader::node map between the two.
enum Tag : uint8_t {
    TAG_NULL = 0, TAG_FALSE = 1, TAG_TRUE = 2, TAG_STRING = 3, TAG_BINARY = 4, TAG_NUMBER = 5,
    TAG_FLOAT = 6, TAG_DOUBLE = 7, TAG_DATE = 8, TAG_TIMESTAMP = 9, TAG_INTERVAL_YM = 10,
    TAG_INTERVAL_DS = 11, TAG_OBJECT = 16, TAG_ARRAY = 17,
};

// Writes seven bits per byte, lowest first, with the high bit set while more follow. 300 is 0x12c:
// the first byte takes 0x2c and becomes 0xac, and the remaining 2 is written as 0x02.
void putCount(std::string &out, uint64_t value)
{
    // The body runs once even for zero, so an empty string or container still gets a count byte of
    // 0x00.
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        out += static_cast<char>(value ? byte | 0x80 : byte);
    } while (value);
}

template <class T>
void putFixed(std::string &out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // little-endian machines
    out.append(bytes, sizeof(T));
}

void putBytes(std::string &out, std::string_view bytes)
{
    // The length goes first because the content may hold any byte value, zero included, so no
    // terminator could mark its end.
    putCount(out, bytes.size());
    out.append(bytes);
}

void putDate(std::string &out, const VXLDate &date)
{
    putFixed(out, date.year);
    for (uint8_t part : {date.month, date.day, date.hour, date.minute, date.second})
        out += static_cast<char>(part);
}

// Recurses once per nesting level and sets no limit itself; vxlJsonBind_bind runs withinDepth on a
// tree before passing it here.
void encodeNode(std::string &out, const VXLJsonNode &node)
{
    if (node.node == VXL_JSON_NODE_OBJECT) {
        out += static_cast<char>(TAG_OBJECT);
        putCount(out, node.fields.size());
        // Fields are written in the order held and repeated names are kept; nothing is merged or
        // sorted.
        for (const auto &field : node.fields) {
            putBytes(out, field.first);
            encodeNode(out, *field.second);
        }
        return;
    }
    if (node.node == VXL_JSON_NODE_ARRAY) {
        out += static_cast<char>(TAG_ARRAY);
        putCount(out, node.elements.size());
        for (const auto &element : node.elements)
            encodeNode(out, *element);
        return;
    }
    switch (node.scalar) {
    case VXL_JSON_FALSE: out += static_cast<char>(TAG_FALSE); break;
    case VXL_JSON_TRUE: out += static_cast<char>(TAG_TRUE); break;
    case VXL_JSON_STRING:
        out += static_cast<char>(TAG_STRING);
        putBytes(out, node.bytes);
        break;
    case VXL_JSON_BINARY:
        out += static_cast<char>(TAG_BINARY);
        putBytes(out, node.bytes);
        break;
    case VXL_JSON_NUMBER: {
        // A number is stored as decimal text, not as its engine bytes. node.bytes must hold
        // VXL_NUMBER_SIZE bytes, as numberNode, fillScalar and Reader::node build it.
        VxlDecimal value;
        vxlDecimal_decode(reinterpret_cast<const uint8_t *>(node.bytes.data()), &value);
        char text[VXL_NUMBER_TEXT_MAX];
        out += static_cast<char>(TAG_NUMBER);
        putBytes(out, std::string_view(text, vxlDecimal_format(&value, text)));
        break;
    }
    case VXL_JSON_FLOAT:
        out += static_cast<char>(TAG_FLOAT);
        putFixed(out, node.real4);
        break;
    case VXL_JSON_DOUBLE:
        out += static_cast<char>(TAG_DOUBLE);
        putFixed(out, node.real8);
        break;
    case VXL_JSON_DATE:
        out += static_cast<char>(TAG_DATE);
        putDate(out, node.time.date);
        break;
    case VXL_JSON_TIMESTAMP:
        out += static_cast<char>(TAG_TIMESTAMP);
        putDate(out, node.time.date);
        putFixed(out, node.time.fsecond);
        break;
    case VXL_JSON_INTERVAL_YM:
        out += static_cast<char>(TAG_INTERVAL_YM);
        putFixed(out, node.yearMonth.years);
        putFixed(out, node.yearMonth.months);
        break;
    case VXL_JSON_INTERVAL_DS: {
        const VXLJsonIntervalDS &d = node.daySecond;
        out += static_cast<char>(TAG_INTERVAL_DS);
        for (int32_t part : {d.days, d.hours, d.minutes, d.seconds, d.fseconds})
            putFixed(out, part);
        break;
    }
    // JSON null ends up here, as does a scalar kind without a case above.
    default: out += static_cast<char>(TAG_NULL); break;
    }
}

// Reads the stored form; every read checks the bytes left.
class Reader {
public:
    Reader(VxlErrorRecord &record, const uint8_t *data, size_t size)
        : record_(record), data_(data), size_(size) {}

    int node(VxlJsonTree &out, unsigned depth);
    bool atEnd() const { return at_ == size_; }
    size_t at() const { return at_; }
    // Does no bounds check: vxlJsonBinary_decode calls it only once vxlJsonBinary_is has found
    // more bytes than the header.
    void skip(size_t n) { at_ += n; }
    int damaged() const { return vxlError_record(record_, VXL_ERR_JSON_DAMAGED, at_); }

private:
    // Undoes putCount: 0xac 0x02 gives 0x2c plus 2 << 7, which is 300. Fails when the bytes end
    // inside the number or when a tenth byte still announces another.
    bool count(uint64_t &value)
    {
        value = 0;
        for (int shift = 0; shift < 64 && at_ < size_; shift += 7) {
            uint8_t byte = data_[at_++];
            value |= uint64_t{byte & 0x7fu} << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    bool bytes(std::string &out)
    {
        uint64_t length;
        // Compares with the bytes left instead of adding to at_, since a huge length could wrap
        // the sum. at_ never exceeds size_, so the subtraction cannot wrap.
        if (!count(length) || length > size_ - at_)
            return false;
        out.assign(reinterpret_cast<const char *>(data_ + at_), static_cast<size_t>(length));
        at_ += static_cast<size_t>(length);
        return true;
    }
    template <class T>
    bool fixed(T &value)
    {
        if (sizeof(T) > size_ - at_)
            return false;
        std::memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool date(VXLDate &date)
    {
        if (!fixed(date.year) || size_ - at_ < 5)
            return false;
        uint8_t *parts[] = {&date.month, &date.day, &date.hour, &date.minute, &date.second};
        for (uint8_t *part : parts)
            *part = data_[at_++];
        return true;
    }
    // Containers hold at least a byte per entry: a count beyond the bytes
    // left is damage, not a reason to reserve memory.
    bool entries(uint64_t &n) { return count(n) && n <= size_ - at_; }

    VxlErrorRecord &record_;
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// Reads one node and, for a container, its children by recursion. depth is the number of
// containers around the node, 0 for the root. On failure out may hold a partly built tree, which
// the callers drop.
int Reader::node(VxlJsonTree &out, unsigned depth)
{
    if (at_ >= size_)
        return damaged();
    uint8_t tag = data_[at_++];
    out = vxlJson_scalar(VXL_JSON_NULL);
    VXLJsonNode &node = *out;
    bool ok = true;
    switch (tag) {
    case TAG_NULL: break;
    case TAG_FALSE: node.scalar = VXL_JSON_FALSE; break;
    case TAG_TRUE: node.scalar = VXL_JSON_TRUE; break;
    case TAG_STRING:
        node.scalar = VXL_JSON_STRING;
        ok = bytes(node.bytes);
        break;
    case TAG_BINARY:
        node.scalar = VXL_JSON_BINARY;
        ok = bytes(node.bytes);
        break;
    case TAG_NUMBER: {
        std::string text;
        VxlDecimal value;
        ok = bytes(text) && vxlDecimal_parse(text.data(), text.size(), &value) == VxlNumberStatus::ok;
        if (ok) {
            // Encoded again into a zeroed buffer of full size, so that bytes has the fixed length
            // encodeNode relies on.
            uint8_t number[VXL_NUMBER_SIZE] = {};
            vxlDecimal_encode(&value, number);
            node.scalar = VXL_JSON_NUMBER;
            node.bytes.assign(reinterpret_cast<const char *>(number), VXL_NUMBER_SIZE);
        }
        break;
    }
    case TAG_FLOAT:
        node.scalar = VXL_JSON_FLOAT;
        ok = fixed(node.real4);
        break;
    case TAG_DOUBLE:
        node.scalar = VXL_JSON_DOUBLE;
        ok = fixed(node.real8);
        break;
    case TAG_DATE:
        node.scalar = VXL_JSON_DATE;
        ok = date(node.time.date);
        break;
    case TAG_TIMESTAMP:
        node.scalar = VXL_JSON_TIMESTAMP;
        ok = date(node.time.date) && fixed(node.time.fsecond);
        break;
    case TAG_INTERVAL_YM:
        node.scalar = VXL_JSON_INTERVAL_YM;
        ok = fixed(node.yearMonth.years) && fixed(node.yearMonth.months);
        break;
    case TAG_INTERVAL_DS: {
        VXLJsonIntervalDS &d = node.daySecond;
        node.scalar = VXL_JSON_INTERVAL_DS;
        ok = fixed(d.days) && fixed(d.hours) && fixed(d.minutes) && fixed(d.seconds) &&
             fixed(d.fseconds);
        break;
    }
    case TAG_OBJECT:
    case TAG_ARRAY: {
        // Checked before the children are read, which bounds the recursion. The root is at depth
        // 0, so 1000 containers may nest and one at depth 1000 is refused, while a scalar at that
        // depth is still accepted.
        if (depth >= VXL_JSON_MAX_DEPTH)
            return vxlError_record(record_, VXL_ERR_JSON_NESTING, VXL_JSON_MAX_DEPTH);
        uint64_t n;
        if (!entries(n))
            return damaged();
        node.node = tag == TAG_OBJECT ? VXL_JSON_NODE_OBJECT : VXL_JSON_NODE_ARRAY;
        for (uint64_t i = 0; i < n; i++) {
            std::string name;
            if (tag == TAG_OBJECT && !bytes(name))
                return damaged();
            VxlJsonTree child;
            // The child has already recorded its failure with the position where it happened, so
            // only the code is passed up.
            if (this->node(child, depth + 1) != VXL_SUCCESS)
                return VXL_ERROR;
            child->attached = true;
            if (tag == TAG_OBJECT)
                node.fields.emplace_back(std::move(name), std::move(child));
            else
                node.elements.push_back(std::move(child));
        }
        break;
    }
    default:
        // Steps back so that the error names the unknown tag itself, not the byte after it.
        at_--;
        return damaged();
    }
    return ok ? VXL_SUCCESS : damaged();
}

} // namespace

std::string vxlJsonBinary_encode(const VXLJsonNode &root)
{
    std::string out(MAGIC, sizeof MAGIC);
    encodeNode(out, root);
    return out;
}

bool vxlJsonBinary_is(const void *data, size_t size)
{
    // Strictly greater, because a root tag must follow the three header bytes. The size test comes
    // first so that memcmp never reads beyond a short buffer.
    return size > sizeof MAGIC && std::memcmp(data, MAGIC, sizeof MAGIC) == 0;
}

int vxlJsonBinary_decode(VxlErrorRecord &record, const void *data, size_t size, VxlJsonTree &root)
{
    try {
        Reader reader(record, static_cast<const uint8_t *>(data), size);
        // Nothing has been read yet, so a wrong header is reported as damage at byte 0.
        if (!vxlJsonBinary_is(data, size))
            return reader.damaged();
        reader.skip(sizeof MAGIC);
        VxlJsonTree tree;
        if (reader.node(tree, 0) != VXL_SUCCESS)
            return VXL_ERROR;
        // Bytes left over after a complete root count as damage.
        if (!reader.atEnd())
            return reader.damaged();
        tree->attached = true;
        // root changes only here, so a failed decode leaves the caller's earlier tree in place.
        root = std::move(tree);
        return VXL_SUCCESS;
    } catch (const std::bad_alloc &) {
        return vxlError_record(record, VXL_ERR_OUT_OF_MEMORY);
    }
}
