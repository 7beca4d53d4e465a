// vxlObjectStore.cpp - writing and reading the stored form of instances.
#include "vxlObjectStore.h"

#include "vxlObjectErrors.h"
#include "vxlObjectLob.h"

#include <cstring>

namespace {

// Four raw bytes without a closing zero, the last being the number 1 and not the digit. They are
// therefore written and compared with an explicit length of 4.
constexpr char MAGIC[4] = {'V', 'X', 'O', 1};

bool timestampCode(uint16_t code)
{
    return code == VXL_TYPECODE_TIMESTAMP || code == VXL_TYPECODE_TIMESTAMP_TZ ||
           code == VXL_TYPECODE_TIMESTAMP_LTZ;
}

// Appends the stored form of an instance to a string. instance() and slot() call each other for
// nested values, so an inner instance is laid out just like the outer one. Reader takes the bytes
// in the same order, and a change to one needs the same change in the other.
class Writer {
public:
    Writer(VXLError *error, std::string &out) : error_(error), out_(out) {}

    // VXL_SUCCESS, or the failure of a value that could not be written.
    int status() const { return status_; }

    template <class T>
    void put(T value)
    {
        // The low byte goes first on every machine: put<uint32_t>(258) appends 02 01 00 00. T
        // alone sets the width, which is why callers spell it out or pass a variable of the exact
        // type.
        for (size_t i = 0; i < sizeof(T); i++)
            out_ += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xff);
    }
    void bytes(const std::string &text)
    {
        // The length takes four bytes, low byte first: "abc" becomes 03 00 00 00 61 62 63.
        put<uint32_t>(static_cast<uint32_t>(text.size()));
        out_ += text;
    }
    void instance(const VxlInstance &value)
    {
        // This byte is 1 when the instance is null, the reverse of the byte slot() writes, which
        // is 1 when a value is present. The attributes follow even for a null instance, so the
        // layout does not depend on the flag.
        put<uint8_t>(value.indicator[0] == -1);
        const VxlTypeDef &def = *value.def;
        // Entry 0 of the indicator is the instance itself, so attribute i has entry i + 1.
        for (size_t i = 0; i < def.attributes.size(); i++)
            slot(value.attributes[i], def.attributes[i].type, value.indicator[i + 1] == -1);
        if (def.collection()) {
            put<uint32_t>(static_cast<uint32_t>(value.elements.size()));
            // The map yields the elements in ascending order. Each is written with its index, so
            // gaps left by deleted elements survive.
            for (const auto &[index, element] : value.elements) {
                put<uint32_t>(static_cast<uint32_t>(index));
                slot(element, def.element, element.null == -1);
            }
        }
    }

private:
    void slot(const VxlSlot &s, const VxlValueType &type, bool null)
    {
        uint16_t code = type.typeCode;
        bool present = !null;
        // A value not marked null may still have no holder, descriptor, instance or locator. It is
        // stored as absent, which also keeps the switch below from following a null pointer.
        if (code == VXL_TYPECODE_VARCHAR2 || code == VXL_TYPECODE_CHAR)
            present = present && s.string;
        else if (code == VXL_TYPECODE_RAW)
            present = present && s.raw;
        else if (timestampCode(code))
            present = present && s.timestamp;
        else if (type.type)
            present = present && s.instance;
        else if (vxlObjectLob_is(code))
            present = present && s.lob;
        put<uint8_t>(present);
        if (!present)
            return;
        switch (code) {
        case VXL_TYPECODE_VARCHAR2:
        case VXL_TYPECODE_CHAR: bytes(s.string->bytes); break;
        case VXL_TYPECODE_RAW: bytes(s.raw->bytes); break;
        case VXL_TYPECODE_NUMBER:
        case VXL_TYPECODE_INTEGER:
        // Numbers have a fixed size and go in byte for byte, with no length before them.
        case VXL_TYPECODE_FLOAT: out_.append(reinterpret_cast<const char *>(s.number.bytes), VXL_NUMBER_SIZE); break;
        case VXL_TYPECODE_BFLOAT: {
            uint32_t bits;
            // The bits are moved into an integer so that put() can write them in its fixed byte
            // order; converting the value would lose the fraction.
            std::memcpy(&bits, &s.real4, 4);
            put(bits);
            break;
        }
        case VXL_TYPECODE_BDOUBLE: {
            uint64_t bits;
            std::memcpy(&bits, &s.real8, 8);
            put(bits);
            break;
        }
        case VXL_TYPECODE_DATE:
            // A date takes 7 bytes: two for the year, then one for each other field. The year 2024
            // is written as E8 07.
            put<uint16_t>(static_cast<uint16_t>(s.date.year));
            for (uint8_t field : {s.date.month, s.date.day, s.date.hour, s.date.minute, s.date.second})
                put(field);
            break;
        case VXL_TYPECODE_OBJECT:
        case VXL_TYPECODE_NAMEDCOLLECTION: instance(*s.instance); break;
        case VXL_TYPECODE_CLOB:
        case VXL_TYPECODE_BLOB:
        case VXL_TYPECODE_BFILE: {
            std::string value;
            // A failure is remembered and the walk goes on with an empty value.
            // vxlObjectStore_write returns this status at the end, and the output is of use only
            // when it is VXL_SUCCESS.
            if (vxlSlot_lobStored(error_, s, value) != VXL_SUCCESS)
                status_ = VXL_ERROR;
            bytes(value);
            break;
        }
        default:
            // A timestamp takes 14 bytes: 8 for the seconds, 4 for the nanoseconds and 2 for the
            // offset.
            if (timestampCode(code)) {
                put<uint64_t>(static_cast<uint64_t>(s.timestamp->seconds));
                put<uint32_t>(s.timestamp->nanoseconds);
                put<uint16_t>(static_cast<uint16_t>(s.timestamp->offsetMinutes));
            } else {
                put<uint32_t>(static_cast<uint32_t>(s.integer));
            }
        }
    }

    VXLError *error_;
    std::string &out_;
    int status_ = VXL_SUCCESS;
};

// Takes apart what Writer wrote, guided by the definition of the instance being filled, as the
// bytes carry no type codes. at_ must not pass the end of in_, since the length checks subtract it
// from the size and would wrap around.
class Reader {
public:
    Reader(VXLError *error, std::string_view in, const std::string &typeName)
        : error_(error), in_(in), typeName_(typeName) {}

    template <class T>
    bool get(T &value)
    {
        if (in_.size() - at_ < sizeof(T))
            return false;
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); i++)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(in_[at_ + i])) << (8 * i);
        at_ += sizeof(T);
        value = static_cast<T>(v);
        return true;
    }
    bool bytes(std::string &out)
    {
        uint32_t length = 0;
        // The length is compared with what is left before anything is copied, so a damaged one
        // cannot cause a huge allocation.
        if (!get(length) || in_.size() - at_ < length)
            return false;
        out.assign(in_.substr(at_, length));
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == in_.size(); }
    size_t at() const { return at_; }
    // Moves without a check, so n has to be known to fit; vxlObjectStore_read passes the length
    // header() has verified.
    void skip(size_t n) { at_ += n; }

    int instance(VxlInstance &value)
    {
        uint8_t null = 0;
        if (!get(null))
            return broken();
        value.indicator[0] = null ? -1 : 0;
        const VxlTypeDef &def = *value.def;
        for (size_t i = 0; i < def.attributes.size(); i++) {
            bool present = false;
            if (slot(value, value.attributes[i], def.attributes[i].type, present) != VXL_SUCCESS)
                return VXL_ERROR;
            // The indicator is not stored as such but rebuilt from each slot's presence byte.
            value.indicator[i + 1] = present ? 0 : -1;
        }
        if (def.collection()) {
            uint32_t count = 0;
            if (!get(count))
                return broken();
            // The count is not used to reserve memory. Each element needs at least 5 bytes, 4 of
            // index and 1 of flag, so a count that is too large ends at the first read beyond the
            // data.
            for (uint32_t n = 0; n < count; n++) {
                uint32_t index = 0;
                bool present = false;
                if (!get(index))
                    return broken();
                VxlSlot &element = value.elements[static_cast<int32_t>(index)];
                if (slot(value, element, def.element, present) != VXL_SUCCESS)
                    return VXL_ERROR;
                element.null = present ? 0 : -1;
            }
        }
        return VXL_SUCCESS;
    }

    int broken() { return vxlError_set(error_, VXL_ERR_STORED_OBJECT, typeName_.c_str(), "it is cut short"); }

private:
    int slot(VxlInstance &owner, VxlSlot &s, const VxlValueType &type, bool &present)
    {
        uint8_t flag = 0;
        if (!get(flag))
            return broken();
        present = flag != 0;
        // Nothing follows the flag of an absent value, and the slot keeps the empty state it was
        // cleared to.
        if (!present)
            return VXL_SUCCESS;
        uint16_t code = type.typeCode;
        switch (code) {
        case VXL_TYPECODE_VARCHAR2:
        case VXL_TYPECODE_CHAR:
        case VXL_TYPECODE_RAW: {
            std::string text;
            if (!bytes(text))
                return broken();
            // The declared maximum length is applied here too, so reading can fail on a value that
            // is complete but too long.
            return vxlSlot_setBytes(error_, owner, s, type, std::move(text));
        }
        case VXL_TYPECODE_CLOB:
        case VXL_TYPECODE_BLOB:
        case VXL_TYPECODE_BFILE: {
            std::string value;
            if (!bytes(value))
                return broken();
            return vxlSlot_setLobValue(error_, owner, s, type, std::move(value));
        }
        case VXL_TYPECODE_NUMBER:
        case VXL_TYPECODE_INTEGER:
        case VXL_TYPECODE_FLOAT:
            if (in_.size() - at_ < VXL_NUMBER_SIZE)
                return broken();
            std::memcpy(s.number.bytes, in_.data() + at_, VXL_NUMBER_SIZE);
            at_ += VXL_NUMBER_SIZE;
            return VXL_SUCCESS;
        case VXL_TYPECODE_BFLOAT: {
            uint32_t bits = 0;
            if (!get(bits))
                return broken();
            std::memcpy(&s.real4, &bits, 4);
            return VXL_SUCCESS;
        }
        case VXL_TYPECODE_BDOUBLE: {
            uint64_t bits = 0;
            if (!get(bits))
                return broken();
            std::memcpy(&s.real8, &bits, 8);
            return VXL_SUCCESS;
        }
        case VXL_TYPECODE_DATE: {
            uint16_t year = 0;
            if (!get(year) || !get(s.date.month) || !get(s.date.day) || !get(s.date.hour) ||
                !get(s.date.minute) || !get(s.date.second))
                return broken();
            s.date.year = static_cast<int16_t>(year);
            return VXL_SUCCESS;
        }
        case VXL_TYPECODE_OBJECT:
        case VXL_TYPECODE_NAMEDCOLLECTION:
            // The nested instance gets `owner` as its parent, as in vxlSlot_assign, before its own
            // contents are read into it.
            if (!s.instance &&
                vxlInstance_create(owner.env, error_, type.type, &owner, s.instance) != VXL_SUCCESS)
                return VXL_ERROR;
            return instance(*s.instance);
        default:
            if (timestampCode(code)) {
                uint64_t seconds = 0;
                uint16_t offset = 0;
                uint32_t nanoseconds = 0;
                if (!get(seconds) || !get(nanoseconds) || !get(offset))
                    return broken();
                return vxlSlot_setTimestamp(error_, owner, s, code, static_cast<int64_t>(seconds),
                                            nanoseconds, static_cast<int16_t>(offset));
            }
            uint32_t integer = 0;
            if (!get(integer))
                return broken();
            s.integer = static_cast<int32_t>(integer);
            return VXL_SUCCESS;
        }
    }

    VXLError *error_;
    std::string_view in_;
    // A reference, so the string behind it must outlive the reader; vxlObjectStore_read keeps it
    // in a local declared earlier.
    const std::string &typeName_;
    size_t at_ = 0;
};

// FNV-1a over the declarations of the type and of every type it names.
void hashInto(const VxlTypeDef &def, uint64_t &hash)
{
    for (unsigned char c : def.fullName() + "=" + vxlTypeDef_source(def)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Following the named types makes a change to a nested type alter the hash of each type that
    // contains it. The recursion ends only if no type contains itself.
    for (const VxlTypeAttr &attr : def.attributes)
        if (attr.type.type)
            hashInto(*attr.type.type, hash);
    if (def.element.type)
        hashInto(*def.element.type, hash);
}

// The header's type name and hash; false for bytes that are no stored form.
bool header(std::string_view stored, std::string &fullName, uint64_t &hash, size_t &length)
{
    // The header is the 4 magic bytes, a 2-byte name length, the name and an 8-byte hash. For the
    // name "HR.POINT" the length is 8, the name fills bytes 6 to 13, the hash bytes 14 to 21, and
    // the value starts at 22.
    if (stored.size() < 6 || std::memcmp(stored.data(), MAGIC, 4) != 0)
        return false;
    // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
    // turn into a huge size.
    size_t n = static_cast<uint8_t>(stored[4]) | static_cast<size_t>(static_cast<uint8_t>(stored[5])) << 8;
    if (stored.size() < 6 + n + 8)
        return false;
    fullName.assign(stored.substr(6, n));
    hash = 0;
    for (size_t i = 0; i < 8; i++)
        hash |= static_cast<uint64_t>(static_cast<uint8_t>(stored[6 + n + i])) << (8 * i);
    length = 6 + n + 8;
    return true;
}

} // namespace

uint64_t vxlObjectStore_typeHash(const VxlTypeDef &def)
{
    // The usual 64-bit FNV start value. Stored values carry the resulting hash, so a change here
    // or in hashInto makes those written earlier unreadable.
    uint64_t hash = 14695981039346656037ull;
    hashInto(def, hash);
    return hash;
}

int vxlObjectStore_write(VXLError *error, const VxlInstance &instance, std::string &out)
{
    return vxlGuard(error, [&] {
        // Replaces whatever `out` held; the writer then appends to it.
        out.assign(MAGIC, 4);
        Writer writer(error, out);
        std::string name = instance.def->fullName();
        writer.put<uint16_t>(static_cast<uint16_t>(name.size()));
        out += name;
        writer.put<uint64_t>(vxlObjectStore_typeHash(*instance.def));
        writer.instance(instance);
        return writer.status();
    });
}

int vxlObjectStore_read(VXLError *error, std::string_view stored, VxlInstance &instance)
{
    const VxlTypeDef &def = *instance.def;
    std::string fullName = def.fullName(), named;
    uint64_t hash = 0;
    size_t length = 0;
    if (!header(stored, named, hash, length))
        return vxlError_set(error, VXL_ERR_STORED_OBJECT, fullName.c_str(), "it holds no value of an object type");
    // The name alone is not enough: a type replaced under the same name has another hash, and its
    // attributes might no longer line up with the bytes. Both checks precede the clearing, so a
    // refused value leaves the instance untouched.
    if (named != fullName || hash != vxlObjectStore_typeHash(def))
        return vxlError_set(error, VXL_ERR_STORED_OBJECT, fullName.c_str(),
                            ("it holds a value of " + named + " as it was declared then").c_str());
    return vxlGuard(error, [&] {
        // Reader expects empty slots, because it leaves those of absent values alone. After a
        // failure further on, the instance holds only what was read so far.
        for (VxlSlot &slot : instance.attributes)
            vxlSlot_clear(slot);
        for (auto &[index, slot] : instance.elements)
            vxlSlot_clear(slot);
        instance.elements.clear();
        Reader reader(error, stored, fullName);
        reader.skip(length);
        if (reader.instance(instance) != VXL_SUCCESS)
            return VXL_ERROR;
        // Bytes left over mean that layout and definition disagree, so they count as a failure
        // too.
        return reader.atEnd() ? VXL_SUCCESS : reader.broken();
    });
}

bool vxlObjectStore_typeOf(std::string_view stored, std::string &schema, std::string &name)
{
    std::string fullName;
    uint64_t hash = 0;
    size_t length = 0;
    if (!header(stored, fullName, hash, length))
        return false;
    // The last dot separates the two: "A.B.C" gives schema "A.B" and name "C". Without a dot the
    // outputs stay unchanged. The hash is not compared, so no definition is needed here.
    size_t dot = fullName.rfind('.');
    if (dot == std::string::npos)
        return false;
    schema = fullName.substr(0, dot);
    name = fullName.substr(dot + 1);
    return true;
}
