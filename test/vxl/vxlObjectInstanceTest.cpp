// Instances of object and collection types: attributes with their
// indicators, nested values copied in, collections of every kind, copies,
// freeing, and the calls on many threads at once.
#include "vxlObjectTestSupport.h"
#include "vxlLob.h"
#include "vxlObjectStore.h"
#include "vxlStored.h"

#include <thread>
#include <vector>

namespace {

// Tests object and collection instances first as values in memory and then as column values.
// VxlObjectInstances creates the types point_t, tags_t and shape_t and offers helpers that make
// instances, set and read attributes by name and convert numbers and strings; what make returns is
// recorded in made and freed in TearDown. VxlObjectColumns adds a table with columns of such types
// and helpers that bind, run and fetch instances on the current session s. The tests turn on
// copying: a value that was set, copied or stored no longer depends on its source.
class VxlObjectInstances : public VxlObjectTest {
protected:
    void SetUp() override
    {
        VxlObjectTest::SetUp();
        // shape_t names the other two as attribute types, so they are created before it.
        run("create type point_t as object (x number, label varchar2(20), at timestamp, ok boolean)");
        run("create type tags_t as table of varchar2(10)");
        run("create type shape_t as object (id binary_integer, origin point_t, tags tags_t)");
        point = typeNamed("point_t");
        shape = typeNamed("shape_t");
    }
    void TearDown() override
    {
        // Instances are freed before the base class takes down the environment, and each free must
        // succeed: a test that frees an instance itself has to take it out of made first.
        for (void *instance : made)
            EXPECT_EQ(VXLObjectFree(env, error, instance, 0), VXL_SUCCESS);
        VxlObjectTest::TearDown();
    }

    // The code has to agree with the kind of type: collections need VXL_TYPECODE_NAMEDCOLLECTION,
    // and a mismatch is refused with 22315.
    void *make(VXLType *type, uint16_t code = VXL_TYPECODE_OBJECT)
    {
        void *instance = nullptr;
        EXPECT_EQ(VXLObjectNew(env, error, s.svc, code, type, nullptr, VXL_DURATION_SESSION, 1,
                               &instance),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        made.push_back(instance);
        return instance;
    }
    // What value points to depends on the attribute: a number or boolean itself, the address of a
    // string, timestamp, LOB or collection pointer, or a nested object instance directly. A null
    // of -1 without a value makes the attribute null.
    int set(void *instance, const char *name, const void *value, int16_t null = 0)
    {
        uint32_t length = static_cast<uint32_t>(strlen(name));
        return VXLObjectSetAttr(env, error, instance, nullptr, nullptr, &name, &length, 1, nullptr,
                                0, null, nullptr, value);
    }
    // The attribute's null status and value address; status -2 when the call failed.
    std::pair<int16_t, void *> get(void *instance, const char *name, void **nullStruct = nullptr)
    {
        uint32_t length = static_cast<uint32_t>(strlen(name));
        // -2 is neither of the indicator values 0 and -1 used here, so a failed call cannot be
        // taken for a null attribute. nullStruct, when given, receives the indicator structure of
        // a nested object.
        int16_t status = -2;
        void *value = nullptr;
        if (VXLObjectGetAttr(env, error, instance, nullptr, nullptr, &name, &length, 1, nullptr, 0,
                             &status, nullStruct, &value, nullptr) != VXL_SUCCESS)
            return {-2, nullptr};
        return {status, value};
    }
    VXLNumber number(int64_t value)
    {
        VXLNumber n{};
        EXPECT_EQ(VXLNumberFromInt(error, &value, sizeof value, VXL_NUMBER_SIGNED, &n), VXL_SUCCESS);
        return n;
    }
    int64_t integer(const void *n)
    {
        int64_t value = 0;
        EXPECT_EQ(VXLNumberToInt(error, static_cast<const VXLNumber *>(n), sizeof value,
                                 VXL_NUMBER_SIGNED, &value),
                  VXL_SUCCESS);
        return value;
    }
    VXLString *string(const std::string &text)
    {
        VXLString *holder = nullptr;
        EXPECT_EQ(VXLStringAssignText(env, error, text.data(), vxlLength(text), &holder),
                  VXL_SUCCESS);
        holders.push_back(holder);
        return holder;
    }
    std::string textOf(const void *value)
    {
        // Attribute and element reads return the address of the holder pointer, so it is
        // dereferenced once.
        const VXLString *holder = *static_cast<VXLString *const *>(value);
        return std::string(VXLStringPtr(env, holder), VXLStringSize(env, holder));
    }

    VXLType *point = nullptr, *shape = nullptr;
    std::vector<void *> made;
    std::vector<VXLString *> holders;
};

// Slot 0 of the indicator structure stands for the whole object, and slots 1 to 4 for x, label, at
// and ok in declared order. A new point is not null itself, but its four attributes are. The
// pointer leads to the live structure, so later sets show through it: slots 1 and 2 turn 0 once X
// and LABEL have values.
TEST_F(VxlObjectInstances, AttributesKeepValuesAndNulls)
{
    void *p = make(point);
    int16_t *indicator = nullptr;
    ASSERT_EQ(VXLObjectGetInd(env, error, p, reinterpret_cast<void **>(&indicator)), VXL_SUCCESS);
    EXPECT_EQ(indicator[0], 0);
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(indicator[i], -1);
    EXPECT_EQ(get(p, "X").first, -1);

    VXLNumber n = number(42);
    VXLString *label = string("north");
    int32_t yes = 1;
    ASSERT_EQ(set(p, "X", &n), VXL_SUCCESS);
    ASSERT_EQ(set(p, "LABEL", &label), VXL_SUCCESS);
    ASSERT_EQ(set(p, "OK", &yes), VXL_SUCCESS);
    // The instance keeps a copy: the holder changes and goes away.
    ASSERT_EQ(VXLStringAssignText(env, error, "south", 5, &label), VXL_SUCCESS);
    EXPECT_EQ(integer(get(p, "X").second), 42);
    EXPECT_EQ(textOf(get(p, "LABEL").second), "north");
    EXPECT_EQ(*static_cast<int32_t *>(get(p, "OK").second), 1);
    EXPECT_EQ(indicator[1], 0);
    EXPECT_EQ(indicator[2], 0);

    ASSERT_EQ(set(p, "LABEL", nullptr, -1), VXL_SUCCESS);
    EXPECT_EQ(get(p, "LABEL").first, -1);
    EXPECT_EQ(indicator[2], -1);

    struct Case {
        const char *name;
        const void *value;
        int32_t code;
    } failures[] = {
        {"NOSUCH", &n, 22305},
        {"x", &n, 22305},          // names are as the type declares them
        {"LABEL", nullptr, 22319}, // not null, yet no value
        {"AT", &n, 22319},         // a timestamp attribute needs a timestamp descriptor
    };
    // One character over the 20 declared for label; the message is compared whole because it
    // carries both the actual and the maximum size.
    VXLString *tooLong = string(std::string(21, 'x'));
    // Points at a VXLNumber, not at an instance, so the call has to refuse it with 21602 instead
    // of reading it as an object.
    void *bogus = &n;
    EXPECT_EQ(set(p, "LABEL", &tooLong), VXL_ERROR);
    EXPECT_EQ(vxlTestError(error).message,
              "ZKV-12899: value too large for VARCHAR2(20 BYTE) (actual: 21, maximum: 20)");
    for (const Case &c : failures) {
        EXPECT_EQ(set(p, c.name, c.value), VXL_ERROR) << c.name;
        EXPECT_EQ(lastCode(), c.code) << c.name;
    }
    EXPECT_EQ(get(bogus, "X").first, -2);
    EXPECT_EQ(lastCode(), 21602);
}

TEST_F(VxlObjectInstances, TimestampsAreCopiedIn)
{
    void *p = make(point);
    VXLDateTime *at = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&at), VXL_DTYPE_TIMESTAMP, 0,
                                 nullptr),
              VXL_SUCCESS);
    ASSERT_EQ(VXLDateTimeConstruct(env, error, at, 2024, 2, 29, 12, 30, 15, 500, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(set(p, "AT", &at), VXL_SUCCESS);
    // Freed between the set and the read, so the date below has to come from a copy that the
    // instance made.
    EXPECT_EQ(VXLDescriptorFree(at, VXL_DTYPE_TIMESTAMP), VXL_SUCCESS);
    VXLDateTime *stored = *static_cast<VXLDateTime **>(get(p, "AT").second);
    int16_t year = 0;
    uint8_t month = 0, day = 0;
    ASSERT_EQ(VXLDateTimeGetDate(env, error, stored, &year, &month, &day), VXL_SUCCESS);
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(day, 29);
}

// p.X is 1 when p is set into the shape and 2 afterwards, so a nested X of 1 proves that the set
// copied the point.
TEST_F(VxlObjectInstances, NestedValuesAreDeepCopies)
{
    void *p = make(point);
    VXLNumber one = number(1), two = number(2);
    ASSERT_EQ(set(p, "X", &one), VXL_SUCCESS);
    void *sh = make(shape);
    void *nested = nullptr;
    // While the nested object is null there is no indicator structure to hand out either.
    EXPECT_EQ(get(sh, "ORIGIN", &nested).first, -1);
    EXPECT_EQ(nested, nullptr);
    ASSERT_EQ(set(sh, "ORIGIN", p), VXL_SUCCESS) << vxlTestError(error).message;
    ASSERT_EQ(set(p, "X", &two), VXL_SUCCESS);
    auto [status, origin] = get(sh, "ORIGIN", &nested);
    EXPECT_EQ(status, 0);
    ASSERT_NE(origin, nullptr);
    EXPECT_NE(origin, p);
    // The attribute read and VXLObjectGetInd on the nested instance must lead to the same
    // structure, since the test goes on to write null marks through it.
    EXPECT_EQ(nested, [&] {
        void *indicator = nullptr;
        VXLObjectGetInd(env, error, origin, &indicator);
        return indicator;
    }());
    EXPECT_EQ(integer(get(origin, "X").second), 1);
    // The nested instance is the shape's: changed in place, freed with it.
    ASSERT_EQ(set(origin, "X", &two), VXL_SUCCESS);
    EXPECT_EQ(integer(get(get(sh, "ORIGIN").second, "X").second), 2);
    EXPECT_EQ(VXLObjectFree(env, error, origin, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22314);
    // An instance of another type does not fit.
    EXPECT_EQ(set(sh, "ORIGIN", sh), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22318);
    // An atomically null value reads as a null attribute.
    static_cast<int16_t *>(nested)[0] = -1;
    EXPECT_EQ(get(sh, "ORIGIN").first, -1);

    // A copy shares nothing with its source.
    void *copy = make(shape);
    // Taken while ORIGIN is marked null. The copy still has a nested instance with an X of 2, so
    // the null mark does not drop the value beneath it, and the later change of the source to 1
    // does not reach it.
    ASSERT_EQ(VXLObjectCopy(env, error, s.svc, sh, nullptr, copy, nullptr, shape,
                            VXL_DURATION_SESSION, 0),
              VXL_SUCCESS);
    static_cast<int16_t *>(nested)[0] = 0;
    ASSERT_EQ(set(get(sh, "ORIGIN").second, "X", &one), VXL_SUCCESS);
    void *copied = get(copy, "ORIGIN").second;
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(integer(get(copied, "X").second), 2);
    // The source is a point while the type given and the target are shapes, and that mismatch is
    // refused.
    EXPECT_EQ(VXLObjectCopy(env, error, s.svc, p, nullptr, copy, nullptr, shape,
                            VXL_DURATION_SESSION, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 22318);
}

// The three kinds differ in what they allow. A VARRAY has a limit and refuses deletes; a nested
// table can lose elements in the middle; a table indexed by integers takes sparse and negative
// indexes. For the first two, these calls count positions from 0.
TEST_F(VxlObjectInstances, CollectionsOfEveryKind)
{
    run("create type nums_t as varray(3) of binary_integer");
    run("create type list_t as table of binary_integer");
    run("create type map_t as table of binary_integer index by pls_integer");
    VXLType *nums = typeNamed("nums_t"), *list = typeNamed("list_t"), *map = typeNamed("map_t");
    void *v = make(nums, VXL_TYPECODE_NAMEDCOLLECTION);
    void *t = make(list, VXL_TYPECODE_NAMEDCOLLECTION);
    void *m = make(map, VXL_TYPECODE_NAMEDCOLLECTION);
    int16_t present = 0, null = -1;
    // Returns the result instead of checking it, because some appends are expected to fail.
    auto append = [&](void *c, int32_t value) {
        return VXLCollAppend(env, error, &value, &present, c);
    };
    // What the collection holds: "index=value" in order, "~" for null.
    auto contents = [&](void *c) {
        std::string out;
        int32_t size = -1, index = 0;
        EXPECT_EQ(VXLTableSize(env, error, c, &size), VXL_SUCCESS);
        // An empty collection has no first index, and VXLTableFirst would fail on it with 22166.
        if (size == 0)
            return out;
        EXPECT_EQ(VXLTableFirst(env, error, c, &index), VXL_SUCCESS);
        // Walks by index and not by count, so holes and gaps are skipped. VXLTableNext moves index
        // forward and clears exists when nothing follows, which ends the loop.
        for (int exists = 1; exists;) {
            int found = 0;
            void *element = nullptr, *indicator = nullptr;
            EXPECT_EQ(VXLCollGetElem(env, error, c, index, &found, &element, &indicator),
                      VXL_SUCCESS);
            if (!out.empty())
                out += ' ';
            out.append(std::to_string(index)).append("=");
            out.append(*static_cast<int16_t *>(indicator) == -1
                           ? std::string("~")
                           : std::to_string(*static_cast<int32_t *>(element)));
            EXPECT_EQ(VXLTableNext(env, error, index, c, &index, &exists), VXL_SUCCESS);
        }
        return out;
    };
    for (void *c : {v, t})
        for (int32_t value : {10, 20, 30})
            ASSERT_EQ(append(c, value), VXL_SUCCESS);
    EXPECT_EQ(VXLCollMax(env, v), 3);
    EXPECT_EQ(append(v, 40), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22165);
    // With a null indicator no value is needed, and the element then shows as ~.
    EXPECT_EQ(VXLCollAssignElem(env, error, 1, nullptr, &null, v), VXL_SUCCESS);
    EXPECT_EQ(contents(v), "0=10 1=~ 2=30");
    EXPECT_EQ(VXLTableDelete(env, error, 0, v), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22160);

    // A nested table keeps holes where elements went; its size counts them.
    ASSERT_EQ(VXLTableDelete(env, error, 1, t), VXL_SUCCESS);
    int32_t size = 0, tableSize = 0;
    // The two sizes part here: positions 0 to 2 make VXLCollSize 3, while VXLTableSize leaves out
    // the deleted one and gives 2.
    VXLCollSize(env, error, t, &size);
    VXLTableSize(env, error, t, &tableSize);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(tableSize, 2);
    EXPECT_EQ(contents(t), "0=10 2=30");
    int exists = 1;
    void *element = nullptr;
    // Reading a hole is not an error: the call succeeds and reports through exists that nothing is
    // there.
    EXPECT_EQ(VXLCollGetElem(env, error, t, 1, &exists, &element, nullptr), VXL_SUCCESS);
    EXPECT_EQ(exists, 0);
    // Index 7 is past the three positions, and an assignment does not extend a nested table. size
    // merely serves as some integer to pass.
    EXPECT_EQ(VXLCollAssignElem(env, error, 7, &size, &present, t), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22165);
    int32_t prev = 0;
    // Going back from 2 steps over the hole at 1 and reaches 0. From 0 there is nothing before,
    // which exists reports without an error.
    ASSERT_EQ(VXLTablePrev(env, error, 2, t, &prev, &exists), VXL_SUCCESS);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(prev, 0);
    ASSERT_EQ(VXLTablePrev(env, error, 0, t, &prev, &exists), VXL_SUCCESS);
    EXPECT_EQ(exists, 0);

    // A sparse collection keeps the indexes it is given, in order.
    for (int32_t index : {10, -5, 3}) {
        int32_t value = index * 2;
        ASSERT_EQ(VXLCollAssignElem(env, error, index, &value, &present, m), VXL_SUCCESS);
    }
    // An append goes one past the highest index, here 11.
    ASSERT_EQ(append(m, 1), VXL_SUCCESS);
    EXPECT_EQ(contents(m), "-5=-10 3=6 10=20 11=1");
    // Trimming takes elements from the high end, so 11 and 10 go. Asking for 3 of the remaining 2
    // fails and removes nothing, as the trim of exactly 2 after it shows.
    ASSERT_EQ(VXLCollTrim(env, error, 2, m), VXL_SUCCESS);
    EXPECT_EQ(contents(m), "-5=-10 3=6");
    EXPECT_EQ(VXLCollTrim(env, error, 3, m), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22167);
    ASSERT_EQ(VXLCollTrim(env, error, 2, m), VXL_SUCCESS);
    // A marker value: the failed call must leave the output alone.
    int32_t first = 77;
    EXPECT_EQ(VXLTableFirst(env, error, m, &first), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22166);
    EXPECT_EQ(first, 77);

    // Collection calls on an object, and object calls on a collection.
    void *p = make(point);
    EXPECT_EQ(append(p, 1), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22317);
    EXPECT_EQ(get(v, "X").first, -2);
    EXPECT_EQ(lastCode(), 22316);
}

TEST_F(VxlObjectInstances, CollectionsOfObjectsAndCollectionAttributes)
{
    run("create type points_t as table of point_t");
    VXLType *points = typeNamed("points_t");
    void *c = make(points, VXL_TYPECODE_NAMEDCOLLECTION);
    void *p = make(point);
    for (int64_t x : {5, 6}) {
        VXLNumber n = number(x);
        ASSERT_EQ(set(p, "X", &n), VXL_SUCCESS);
        void *indicator = nullptr;
        VXLObjectGetInd(env, error, p, &indicator);
        // An object element is passed as the instance itself together with its indicator
        // structure, and not as the address of a pointer, which is how the string below goes in.
        ASSERT_EQ(VXLCollAppend(env, error, p, indicator, c), VXL_SUCCESS)
            << vxlTestError(error).message;
    }
    int exists = 0;
    void *element = nullptr, *indicator = nullptr;
    // For an object type the read returns the instance itself, so get works on it at once. The
    // indicator is the object's whole structure: slot 0 for the object, slot 1 for X.
    ASSERT_EQ(VXLCollGetElem(env, error, c, 1, &exists, &element, &indicator), VXL_SUCCESS);
    EXPECT_EQ(integer(get(element, "X").second), 6);
    EXPECT_EQ(static_cast<int16_t *>(indicator)[0], 0);
    EXPECT_EQ(static_cast<int16_t *>(indicator)[1], 0);

    // A collection attribute's value is a pointer to the collection.
    void *tags = make(typeNamed("tags_t"), VXL_TYPECODE_NAMEDCOLLECTION);
    VXLString *tag = string("red");
    int16_t present = 0;
    ASSERT_EQ(VXLCollAppend(env, error, &tag, &present, tags), VXL_SUCCESS);
    void *sh = make(shape);
    ASSERT_EQ(set(sh, "TAGS", &tags), VXL_SUCCESS) << vxlTestError(error).message;
    void *held = *static_cast<void **>(get(sh, "TAGS").second);
    ASSERT_EQ(VXLCollGetElem(env, error, held, 0, &exists, &element, &indicator), VXL_SUCCESS);
    EXPECT_EQ(textOf(element), "red");
}

TEST_F(VxlObjectInstances, FreeingKnowsWhatItFrees)
{
    int local = 0;
    // The address of a plain int has to be recognised as no instance; an instance already freed
    // gets the same code further down.
    EXPECT_EQ(VXLObjectFree(env, error, &local, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21602);
    void *p = make(point);
    // The test frees this one itself, so it leaves made; TearDown would otherwise free it a second
    // time and fail.
    made.pop_back();
    EXPECT_EQ(VXLObjectFree(env, error, p, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLObjectFree(env, error, p, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21602);
    // A holder resized to nothing is gone.
    VXLRaw *raw = nullptr;
    ASSERT_EQ(VXLRawAssignBytes(env, error, reinterpret_cast<const uint8_t *>("\x01\x02"), 2, &raw),
              VXL_SUCCESS);
    EXPECT_EQ(VXLRawSize(env, raw), 2u);
    ASSERT_EQ(VXLRawResize(env, error, 0, &raw), VXL_SUCCESS);
    EXPECT_EQ(raw, nullptr);
    // Wrong type codes and types that have no instances.
    void *none = nullptr;
    // point_t is an object type, so asking for an instance under the collection code fails.
    EXPECT_EQ(VXLObjectNew(env, error, s.svc, VXL_TYPECODE_NAMEDCOLLECTION, point, nullptr,
                           VXL_DURATION_SESSION, 1, &none),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 22315);
}

// Instances, holders and pins on one environment from many threads.
TEST_F(VxlObjectInstances, ThreadsShareTheEnvironment)
{
    // The threads share the environment, the session and the two types. They do not use make or
    // string, because those append to the fixture's vectors without a lock and report through its
    // one error handle.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            // One error handle per thread, so that a failure in one does not overwrite what
            // another is about to read.
            VXLError *mine = nullptr;
            // An assertion that fails in here returns from this thread's function alone; the other
            // threads run on.
            ASSERT_EQ(VXLHandleAlloc(env, reinterpret_cast<void **>(&mine), VXL_HTYPE_ERROR, 0,
                                     nullptr),
                      VXL_SUCCESS);
            for (int i = 0; i < 200; i++) {
                VXLType *type = nullptr;
                void *instance = nullptr;
                ASSERT_EQ(VXLObjectNew(env, mine, s.svc, VXL_TYPECODE_OBJECT, shape, nullptr,
                                       VXL_DURATION_SESSION, 1, &instance),
                          VXL_SUCCESS);
                void *p = nullptr;
                ASSERT_EQ(VXLObjectNew(env, mine, s.svc, VXL_TYPECODE_OBJECT, point, nullptr,
                                       VXL_DURATION_SESSION, 1, &p),
                          VXL_SUCCESS);
                VXLString *holder = nullptr;
                ASSERT_EQ(VXLStringAssignText(env, mine, "x", 1, &holder), VXL_SUCCESS);
                const char *name = "LABEL", *origin = "ORIGIN";
                uint32_t length = 5, originLength = 6;
                ASSERT_EQ(VXLObjectSetAttr(env, mine, p, nullptr, nullptr, &name, &length, 1,
                                           nullptr, 0, 0, nullptr, &holder),
                          VXL_SUCCESS);
                ASSERT_EQ(VXLObjectSetAttr(env, mine, instance, nullptr, nullptr, &origin,
                                           &originLength, 1, nullptr, 0, 0, nullptr, p),
                          VXL_SUCCESS);
                int16_t status = 0;
                void *value = nullptr;
                // Asking for the attribute's type hands it out pinned, so each round unpins it
                // once.
                ASSERT_EQ(VXLObjectGetAttr(env, mine, instance, nullptr, nullptr, &origin,
                                           &originLength, 1, nullptr, 0, &status, nullptr, &value,
                                           &type),
                          VXL_SUCCESS);
                EXPECT_EQ(VXLObjectUnpin(env, mine, type), VXL_SUCCESS);
                // A resize to 0 frees the holder.
                EXPECT_EQ(VXLStringResize(env, mine, 0, &holder), VXL_SUCCESS);
                // The point can go before the shape, because the shape holds a copy of its own.
                EXPECT_EQ(VXLObjectFree(env, mine, p, 0), VXL_SUCCESS);
                EXPECT_EQ(VXLObjectFree(env, mine, instance, 0), VXL_SUCCESS);
            }
            VXLHandleFree(mine, VXL_HTYPE_ERROR);
        });
    // The lambdas capture by reference and a running std::thread must not be destroyed, so the
    // joins have to come before the test returns.
    for (std::thread &thread : threads)
        thread.join();
}

// Columns of object and collection types: bound, constructed in SQL,
// fetched into new or given instances, and kept from a type that changed.
class VxlObjectColumns : public VxlObjectInstances {
protected:
    void SetUp() override
    {
        VxlObjectInstances::SetUp();
        // The limit of 5 is what later tests run into: a constructor with six values, an extend
        // past it and an assignment to position 6.
        run("create type nums_t as varray(5) of number");
        run("create table t (id number, p point_t, n nums_t)");
    }

    // Inserts (id, instance) binding the instance as an object of `type`.
    int32_t insertBound(int64_t id, void *instance)
    {
        VXLStmt *stmt = prepared("insert into t (id, p) values (:1, :2)");
        VXLBind *bindId = nullptr, *bindP = nullptr;
        // The arrays and id live on this function's stack and are bound by address; that holds
        // because runOnce executes the statement before the function returns.
        void *instances[1] = {instance};
        void *indicator = nullptr;
        // A null instance has no indicator structure to ask for. With both pointers null, the row
        // gets a null object.
        if (instance)
            VXLObjectGetInd(env, error, instance, &indicator);
        void *indicators[1] = {indicator};
        EXPECT_EQ(VXLBindByPos2(stmt, &bindId, error, 1, &id, sizeof id, VXL_TYPE_INTEGER, nullptr,
                                nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLBindByPos2(stmt, &bindP, error, 2, instances, sizeof(void *), VXL_TYPE_OBJECT,
                                nullptr, nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        // Adds what the plain bind lacks: the object type and the indicator array. The type is
        // point whatever instance is passed, which is how a shape comes to be refused with 22318.
        EXPECT_EQ(VXLBindObject(bindP, error, point, instances, nullptr, indicators, nullptr),
                  VXL_SUCCESS);
        return runOnce(stmt);
    }

    // Executes a statement once and releases it: 0, or the error's code
    // (its text in `message`).
    int32_t runOnce(VXLStmt *stmt)
    {
        // The code and the message are both read before the release, which is given the same error
        // handle.
        int32_t code = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0) == VXL_SUCCESS
                           ? 0
                           : lastCode();
        message = code ? vxlTestError(error).message : "";
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return code;
    }

    // Fetches the one row's column 1 of a query into an object define of
    // `type`: the instance delivered (owned by the caller, in `made`) and
    // its indicator structure; status the fetch's error code.
    struct Fetched {
        int32_t code = 0;
        void *instance = nullptr;
        int16_t *indicator = nullptr;
    };
    Fetched fetchOne(const std::string &query, VXLType *type)
    {
        Fetched out;
        VXLStmt *stmt = prepared(query);
        VXLDefine *define = nullptr;
        // Left null so that the fetch supplies the instance and its indicators.
        void *instances[1] = {nullptr};
        void *indicators[1] = {nullptr};
        // Executed with a count of 0, so no row is fetched before the define is in place.
        EXPECT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, 1, instances, sizeof(void *),
                                  VXL_TYPE_OBJECT, nullptr, nullptr, nullptr, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLDefineObject(define, error, type, instances, nullptr, indicators, nullptr),
                  VXL_SUCCESS);
        out.code = VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0) == VXL_SUCCESS ? 0 : lastCode();
        message = out.code ? vxlTestError(error).message : "";
        out.instance = instances[0];
        out.indicator = static_cast<int16_t *>(indicators[0]);
        if (out.instance)
            made.push_back(out.instance);
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return out;
    }
};

TEST_F(VxlObjectColumns, ColumnsDescribeAsTheirTypes)
{
    VXLStmt *stmt = prepared("select p, n from t");
    // Describes the query without running it, which is enough to read its column parameters.
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, VXL_EXEC_DESCRIBE_ONLY),
              VXL_SUCCESS);
    for (uint32_t position : {1u, 2u}) {
        void *param = nullptr;
        ASSERT_EQ(VXLParamGet(stmt, VXL_HTYPE_STMT, error, &param, position), VXL_SUCCESS);
        uint16_t dataType = 0;
        VXLAttrGet(param, VXL_DTYPE_PARAM, &dataType, nullptr, VXL_ATTR_DATA_TYPE, error);
        EXPECT_EQ(dataType, VXL_TYPE_OBJECT);
        EXPECT_EQ(text(param, VXL_ATTR_SCHEMA_NAME), "SCOTT");
        EXPECT_EQ(text(param, VXL_ATTR_TYPE_NAME), position == 1 ? "POINT_T" : "NUMS_T");
        VXLType *type = pinned(param);
        // For column 1 the type must be the very pointer the fixture holds, not a second
        // description of point_t. For column 2 there is no such pointer to compare with, so the
        // check compares type with itself.
        EXPECT_EQ(type, position == 1 ? point : type);
        EXPECT_EQ(VXLObjectUnpin(env, error, type), VXL_SUCCESS);
        VXLDescriptorFree(param, VXL_DTYPE_PARAM);
    }
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
    // A type in use by a table keeps its definition.
    EXPECT_EQ(exec("create or replace type point_t as object (x number)"), 2303);
    EXPECT_EQ(exec("drop type nums_t"), 2303);
    EXPECT_EQ(message, "ZKV-02303: cannot drop or replace a type with type or table dependents: "
                       "SCOTT.NUMS_T is used by SCOTT.T");
}

TEST_F(VxlObjectColumns, BoundInstancesComeBackWhole)
{
    void *p = make(point);
    VXLNumber n = number(7);
    VXLString *label = string("seven");
    ASSERT_EQ(set(p, "X", &n), VXL_SUCCESS);
    ASSERT_EQ(set(p, "LABEL", &label), VXL_SUCCESS);
    ASSERT_EQ(insertBound(1, p), 0) << message;
    ASSERT_EQ(insertBound(2, nullptr), 0) << message;
    Fetched row = fetchOne("select p from t where id = 1", point);
    ASSERT_EQ(row.code, 0) << message;
    ASSERT_NE(row.instance, nullptr);
    EXPECT_EQ(integer(get(row.instance, "X").second), 7);
    EXPECT_EQ(textOf(get(row.instance, "LABEL").second), "seven");
    EXPECT_EQ(get(row.instance, "AT").first, -1);
    EXPECT_EQ(row.indicator[0], 0);
    Fetched none = fetchOne("select p from t where id = 2", point);
    ASSERT_EQ(none.code, 0) << message;
    // A null object shows in slot 0 of the indicators, so the instance is not looked at.
    EXPECT_EQ(none.indicator[0], -1);
    // An instance of another type is refused; a define of another type
    // does not read the value.
    EXPECT_EQ(insertBound(3, make(shape)), 22318);
    Fetched wrong = fetchOne("select p from t where id = 1", shape);
    EXPECT_EQ(wrong.code, 22320);
}

TEST_F(VxlObjectColumns, ConstructorsMakeValuesInSql)
{
    run("insert into t (id, p, n) values (1, point_t(2.5, 'two', timestamp '2024-01-02 03:04:05', 1),"
        " nums_t(1, null, 3))");
    Fetched row = fetchOne("select p from t", point);
    ASSERT_EQ(row.code, 0) << message;
    std::string x;
    // X is 2.5, which the integer helper would cut to 2, so it is compared as text.
    ASSERT_EQ(vxlStored_numberToText(error, static_cast<const VXLNumber *>(get(row.instance, "X").second), x),
              VXL_SUCCESS);
    EXPECT_EQ(x, "2.5");
    EXPECT_EQ(textOf(get(row.instance, "LABEL").second), "two");
    EXPECT_EQ(get(row.instance, "AT").first, 0);

    // A fetched collection's indicator structure is its own allocation.
    VXLType *nums = typeNamed("nums_t");
    Fetched coll = fetchOne("select n from t", nums);
    ASSERT_EQ(coll.code, 0) << message;
    int32_t size = 0;
    VXLCollSize(env, error, coll.instance, &size);
    EXPECT_EQ(size, 3);
    int exists = 0;
    void *element = nullptr, *indicator = nullptr;
    // Index 1 is the second element, the null in nums_t(1, null, 3).
    ASSERT_EQ(VXLCollGetElem(env, error, coll.instance, 1, &exists, &element, &indicator), VXL_SUCCESS);
    EXPECT_EQ(*static_cast<int16_t *>(indicator), -1);
    // own is the structure the instance keeps, and the one the define delivered must be another.
    // Since made holds the instance alone, the delivered structure is freed separately below.
    void *own = nullptr;
    VXLObjectGetInd(env, error, coll.instance, &own);
    EXPECT_NE(static_cast<void *>(coll.indicator), own);
    EXPECT_EQ(coll.indicator[0], 0);
    EXPECT_EQ(VXLObjectFree(env, error, coll.indicator, 0), VXL_SUCCESS);

    // A constructor's value describes as its type too.
    Fetched selected = fetchOne("select point_t(1, null, null, 0) from dual", point);
    ASSERT_EQ(selected.code, 0) << message;
    EXPECT_EQ(integer(get(selected.instance, "X").second), 1);
    // 909 covers both too few arguments and more values than the VARRAY's limit. Arguments are
    // checked against the attribute types as well: 'x' is no number, and 21 characters exceed the
    // 20 of label.
    struct Case {
        const char *sql;
        int32_t code;
    } failures[] = {
        {"select point_t(1) from dual", 909},
        {"select nums_t(1, 2, 3, 4, 5, 6) from dual", 909},
        {"select point_t('x', null, null, 0) from dual", 1722},
        {"select point_t(1, rpad('x', 21, 'x'), null, 0) from dual", 12899},
        {"insert into t (id, p) values (9, nums_t(1))", 0}, // the column keeps what it is given
    };
    for (const Case &c : failures)
        EXPECT_EQ(exec(c.sql), c.code) << c.sql << ": " << message;
    // The nums_t value went into column p without an error; the mismatch comes out when it is read
    // as a point.
    Fetched misfit = fetchOne("select p from t where id = 9", point);
    EXPECT_EQ(misfit.code, 22320);
}

TEST_F(VxlObjectColumns, ValuesOfAChangedTypeAreNotMisread)
{
    run("insert into t (id, p) values (1, point_t(1, 'a', null, 0))");
    run("commit");
    // force is needed because table t still depends on the type; without it a drop is refused with
    // 2303, as for nums_t above.
    run("drop type point_t force");
    // Keeps the type's name and the attribute names but changes what they hold: x was a number and
    // is now text. Matching names are therefore not enough to decide whether a stored value can be
    // read.
    run("create type point_t as object (x varchar2(5), label number, at date, ok boolean)");
    VXLType *changed = typeNamed("point_t");
    EXPECT_NE(changed, point);
    Fetched row = fetchOne("select p from t", changed);
    EXPECT_EQ(row.code, 22320);
    EXPECT_EQ(message, "ZKV-22320: the stored value of a column of type SCOTT.POINT_T cannot be "
                       "read: it holds a value of SCOTT.POINT_T as it was declared then");
}

TEST_F(VxlObjectColumns, ValuesFollowTheirTransaction)
{
    run("insert into t (id, p) values (1, point_t(1, 'a', null, 0))");
    VxlTestSession other = connectAs("scott", "tiger");
    // run and one work on the session in s, so the test swaps s to act as the other session. Its
    // own session has to be back in s before other ends, since TearDown goes on to use s.
    VxlTestSession mine = s;
    s = other;
    // The insert is not committed yet, so the other session does not see it.
    EXPECT_EQ(one("select count(*) from t"), "0");
    s = mine;
    run("rollback");
    // Asked on the inserting session, which no longer finds the row after its rollback.
    EXPECT_EQ(one("select count(*) from t"), "0");
    run("insert into t (id, p) values (2, point_t(2, 'b', null, 0))");
    run("commit");
    s = other;
    EXPECT_EQ(one("select count(*) from t"), "1");
    s = mine;
    end(other);
}

// Procedural blocks take instances in binds and give new ones out.
TEST_F(VxlObjectColumns, BlocksTakeAndGiveInstances)
{
    VXLType *nums = typeNamed("nums_t");
    void *in = make(point);
    VXLNumber n = number(4);
    ASSERT_EQ(set(in, "X", &n), VXL_SUCCESS);
    // The first slot is the input; the execute fills the two null ones with new instances. The
    // addresses of the elements are bound, so the arrays have to stay in place until then.
    void *instances[3] = {in, nullptr, nullptr};
    void *indicators[3] = {nullptr, nullptr, nullptr};
    VXLObjectGetInd(env, error, in, &indicators[0]);
    VXLStmt *stmt = prepared("begin insert into t (id, p) values (5, :i); :o := point_t(3, 'c', null, 1);"
                             " :c := nums_t(7, 8); end;");
    VXLType *types[3] = {point, point, nums};
    for (uint32_t i = 0; i < 3; i++) {
        VXLBind *bind = nullptr;
        ASSERT_EQ(VXLBindByPos2(stmt, &bind, error, i + 1, &instances[i], sizeof(void *),
                                VXL_TYPE_OBJECT, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLBindObject(bind, error, types[i], &instances[i], nullptr, &indicators[i], nullptr),
                  VXL_SUCCESS);
    }
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
    ASSERT_NE(instances[1], nullptr);
    // Instances given out belong to the test; made takes them over, so that TearDown frees them.
    made.push_back(instances[1]);
    EXPECT_EQ(integer(get(instances[1], "X").second), 3);
    EXPECT_EQ(textOf(get(instances[1], "LABEL").second), "c");
    ASSERT_NE(instances[2], nullptr);
    made.push_back(instances[2]);
    int32_t size = 0;
    VXLCollSize(env, error, instances[2], &size);
    EXPECT_EQ(size, 2);
    // The collection's indicator structure is an allocation of its own and is freed here; the
    // point's is left to its instance.
    EXPECT_EQ(VXLObjectFree(env, error, indicators[2], 0), VXL_SUCCESS);
    // The insert is uncommitted but visible, because the fetch runs on the same session.
    Fetched row = fetchOne("select p from t where id = 5", point);
    ASSERT_EQ(row.code, 0) << message;
    EXPECT_EQ(integer(get(row.instance, "X").second), 4);

    // A block reads the attributes of an object bind.
    VXLStmt *reads = prepared("begin :n := :o.x + 1; :l := :o.label; end;");
    int64_t x = 0;
    char label[16] = {};
    int16_t labelNull = 0;
    VXLBind *bindN = nullptr, *bindO = nullptr, *bindL = nullptr;
    void *read[1] = {instances[1]};
    ASSERT_EQ(VXLBindByPos2(reads, &bindN, error, 1, &x, sizeof x, VXL_TYPE_INTEGER, nullptr,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos2(reads, &bindO, error, 2, read, sizeof(void *), VXL_TYPE_OBJECT, nullptr,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindObject(bindO, error, point, read, nullptr, nullptr, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos2(reads, &bindL, error, 3, label, sizeof label, VXL_TYPE_CHAR, &labelNull,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, reads, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    // The point made by the block above has an x of 3, plus 1.
    EXPECT_EQ(x, 4);
    // Looks at the first character alone, whatever follows it in the 16-byte buffer.
    EXPECT_EQ(std::string(label, 1), "c");
    VXLStmtRelease(reads, error, nullptr, 0, VXL_STRLS_DROP);

    // ... and sets them, in the instance bound.
    VXLStmt *writes = prepared("begin :o.x := :o.x * 10; :o.label := null; end;");
    VXLBind *bindW = nullptr;
    ASSERT_EQ(VXLBindByPos2(writes, &bindW, error, 1, read, sizeof(void *), VXL_TYPE_OBJECT, nullptr,
                            nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindObject(bindW, error, point, read, nullptr, nullptr, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, writes, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    // The bind keeps its instance: the block changes it in place, x from 3 to 30, and no new one
    // is delivered.
    EXPECT_EQ(read[0], instances[1]);
    EXPECT_EQ(integer(get(instances[1], "X").second), 30);
    EXPECT_EQ(get(instances[1], "LABEL").first, -1);
    VXLStmtRelease(writes, error, nullptr, 0, VXL_STRLS_DROP);
}

// A block sets attributes of attributes of an object bind; one on the way
// that is null is an uninitialized composite.
TEST_F(VxlObjectColumns, BlocksSetNestedAttributes)
{
    run("create table shapes (id number, s shape_t)");
    run("insert into shapes values (1, shape_t(7, point_t(2.5, 'x', null, 1), tags_t('a')))");
    run("insert into shapes values (2, shape_t(8, null, null))");
    // Binds the instance at position 1, the single one the blocks have however often they name :s,
    // and returns the error's code so that a failure can be expected too.
    auto runOn = [&](const char *block, void *instance) {
        VXLStmt *stmt = prepared(block);
        void *instances[1] = {instance};
        VXLBind *bind = nullptr;
        EXPECT_EQ(VXLBindByPos2(stmt, &bind, error, 1, instances, sizeof(void *), VXL_TYPE_OBJECT,
                                nullptr, nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLBindObject(bind, error, shape, instances, nullptr, nullptr, nullptr),
                  VXL_SUCCESS);
        return runOnce(stmt);
    };
    Fetched full = fetchOne("select s from shapes where id = 1", shape);
    ASSERT_EQ(full.code, 0) << message;
    // Works on the fetched instance: x goes from 2.5 to 5, id from 7 to 8 and the label becomes
    // it's. The block then inserts the changed instance as row 3, which the query below reads back
    // in SQL.
    ASSERT_EQ(runOn("begin :s.origin.x := :s.origin.x * 2; :s.origin.label := 'it''s';"
                    " :s.id := :s.id + 1; insert into shapes values (3, :s); end;",
                    full.instance),
              0)
        << message;
    EXPECT_EQ(one("select z.s.id || ',' || z.s.origin.x || ',' || z.s.origin.label || ',' ||"
                  " z.s.origin.ok from shapes z where z.id = 3"),
              "8,5,it's,1");
    Fetched bare = fetchOne("select s from shapes where id = 2", shape);
    ASSERT_EQ(bare.code, 0) << message;
    // Assigning below the null origin does not create a point; it fails with 6530.
    EXPECT_EQ(runOn("begin :s.origin.x := 1; end;", bare.instance), 6530);
}

// A block walks and changes a collection bound to it with the methods of
// its type: a nested table, a VARRAY and a table indexed by integers.
TEST_F(VxlObjectColumns, BlocksUseCollectionBinds)
{
    run("create type list_t as table of number");
    run("create type map_t as table of varchar2(10) index by pls_integer");
    // Runs a block on a collection of `type` made by `value` (bound as :c,
    // the instance kept in `bound`) and a text out bind (:t): the error's
    // code, or 0 and the text.
    void *bound = nullptr;
    auto runOn = [&](const char *type, const char *value, const char *block, std::string &text) {
        VXLType *collType = typeNamed(type);
        // A query on the constructor text builds the collection. fetchOne records the instance in
        // the fixture's made, which the local of the same name hides, so nothing has to be freed
        // here.
        Fetched made = fetchOne(std::string("select ") + value + " from dual", collType);
        EXPECT_EQ(made.code, 0) << message;
        VXLStmt *stmt = prepared(block);
        // Sets bound as well, so the caller can inspect the instance after the block has changed
        // it.
        void *instances[1] = {bound = made.instance};
        char out[64] = {};
        int16_t outNull = 0;
        uint32_t outLength = 0;
        VXLBind *bind = nullptr, *textBind = nullptr;
        // The name includes its colon, hence the length of 2.
        EXPECT_EQ(VXLBindByName2(stmt, &bind, error, ":c", 2, instances, sizeof(void *), VXL_TYPE_OBJECT,
                                 nullptr, nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLBindObject(bind, error, collType, instances, nullptr, nullptr, nullptr),
                  VXL_SUCCESS);
        // The result is left unchecked because several of the blocks do not mention :t.
        VXLBindByName2(stmt, &textBind, error, ":t", 2, out, sizeof out, VXL_TYPE_CHAR, &outNull,
                       &outLength, nullptr, 0, nullptr, 0);
        int32_t code = runOnce(stmt);
        text = outNull ? "~" : std::string(out, outLength);
        // Drops trailing blanks. For a blank or empty text find_last_not_of gives npos, and npos +
        // 1 wraps to 0, so the whole text goes.
        text.erase(text.find_last_not_of(' ') + 1);
        return code;
    };
    std::string text;
    // The loop sums to 60. extend(2) adds positions 4 and 5, and 5 takes the sum. After delete(1)
    // four elements remain, from 2 to 5, and position 3 has become 31. Nothing comes before 2 and
    // a nested table has no limit, so both print as -; 01 is exists(1) false and exists(4) true.
    ASSERT_EQ(runOn("list_t", "list_t(10, 20, 30)",
                    "declare s number := 0; i integer; begin i := :c.first;"
                    " while i is not null loop s := s + :c(i); i := :c.next(i); end loop;"
                    " :c.extend(2); :c(:c.last) := s; :c.delete(1); :c(3) := :c(3) + 1;"
                    " :t := :c.count || ',' || :c.first || ',' || :c.last || ',' || :c(5) || ','"
                    " || :c(3) || ',' || nvl(to_char(:c.prior(2)), '-') || ',' || :c.exists(1)"
                    " || :c.exists(4) || ',' || nvl(to_char(:c.limit), '-'); end;",
                    text),
              0)
        << message;
    EXPECT_EQ(text, "4,2,5,60,31,-,01,-");
    int32_t size = 0; // the changed collection is the caller's: positions to 5, the first deleted
    ASSERT_EQ(VXLCollSize(env, error, bound, &size), VXL_SUCCESS);
    EXPECT_EQ(size, 5);
    int exists = 1;
    void *element = nullptr, *elementIndicator = nullptr;
    // Position 1 in the block is index 0 in these calls.
    ASSERT_EQ(VXLCollGetElem(env, error, bound, 0, &exists, &element, &elementIndicator), VXL_SUCCESS);
    EXPECT_FALSE(exists);
    // With 7 deleted again, -5 and 100 are each other's neighbours and the count is 2; the gap
    // between them holds no elements.
    ASSERT_EQ(runOn("map_t", "map_t()",
                    "begin :c(-5) := 'a'; :c(100) := 'b'; :c(7) := 'c'; :c.delete(7);"
                    " :t := :c.first || ',' || :c.next(-5) || ',' || :c.prior(100) || ','"
                    " || :c(100) || ',' || :c.count; end;",
                    text),
              0)
        << message;
    EXPECT_EQ(text, "-5,100,-5,b,2");
    // trim leaves one element, and extend(4) brings the count to 5, exactly the limit.
    ASSERT_EQ(runOn("nums_t", "nums_t(1, 2)", "begin :c.trim; :c.extend(4); :t := :c.count || ',' || :c.limit; end;",
                    text),
              0)
        << message;
    EXPECT_EQ(text, "5,5");

    // Assigning past the count gives 6533 and past the limit 6532, while reading a position
    // without an element gives 1403. extend(3) on three elements would need six positions. A null
    // collection is not an empty one: even count fails on it, with 6531.
    struct Case {
        const char *type, *value, *block;
        int32_t code;
    } cases[] = {
        {"nums_t", "nums_t(1, 2, 3)", "begin :c(4) := 1; end;", 6533},  // past the count
        {"nums_t", "nums_t(1, 2, 3)", "begin :c(6) := 1; end;", 6532},  // past the limit
        {"nums_t", "nums_t(1, 2, 3)", "begin :c.extend(3); end;", 6532},
        {"nums_t", "nums_t(1, 2, 3)", "begin :c.delete(2); end;", 22160},
        {"nums_t", "nums_t(1, 2, 3)", "begin :t := :c(9); end;", 1403},
        {"list_t", "list_t(1)", "begin :c.delete(1); :t := :c(1); end;", 1403},
        {"list_t", "list_t(1)", "begin :c.trim(2); end;", 6533},
        {"map_t", "map_t()", "begin :c.extend; end;", 22323},
        {"list_t", "cast(null as list_t)", "begin :t := :c.count; end;", 6531},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runOn(c.type, c.value, c.block, text), c.code) << c.block << ": " << message;
}

TEST_F(VxlObjectColumns, AttributesReadInQueries)
{
    run("create table shapes (id number, s shape_t)");
    run("insert into shapes values (1, shape_t(7, point_t(2.5, 'x', null, 1), tags_t('a')))");
    run("insert into shapes values (2, shape_t(8, null, null))");
    run("insert into shapes values (3, null)");
    // Unlike an assignment in a block, reading through a null object is no error. Row 2 has a null
    // origin and row 3 a null shape, and the attributes beneath them read as null.
    EXPECT_EQ(rows("select z.s.id, z.s.origin.x, z.s.origin.label from shapes z order by z.id"),
              (std::vector<std::string>{"7|2.5|x", "8|~|~", "~|~|~"}));
    // Where x is null the comparison is not true, so row 1 alone counts.
    EXPECT_EQ(one("select count(*) from shapes q where q.s.origin.x > 2"), "1");
    EXPECT_EQ(one("select z.s.nosuch from shapes z where z.id = 1"),
              "error 22305: ZKV-22305: attribute NOSUCH of type SCOTT.SHAPE_T does not exist");
}

// LOB attributes and elements hold values of their own: a temporary LOB
// set in is copied (its free leaves the instance's value alone), a copy of
// the instance gets its own, and a value stored in a column comes back as
// a fetched value that reads but cannot be written through its locator.
TEST_F(VxlObjectColumns, LobAttributesHoldValuesOfTheirOwn)
{
    run("create type doc_t as object (id number, body clob, data blob)");
    run("create type bodies_t as table of nclob");
    run("create table docs (id number, d doc_t)");
    VXLType *doc = typeNamed("doc_t");
    auto temporary = [&](uint8_t kind, const std::string &value) {
        VXLLobLocator *lob = nullptr;
        EXPECT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&lob), VXL_DTYPE_LOB, 0, nullptr),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLLobCreateTemporary(s.svc, error, lob, 0, 1, kind, 1, VXL_DURATION_SESSION),
                  VXL_SUCCESS);
        // The amount is given in bytes, with the character count at 0, so text goes by its encoded
        // length.
        uint64_t bytes = value.size(), chars = 0;
        EXPECT_EQ(VXLLobWrite2(s.svc, error, lob, &bytes, &chars, 1, value.data(), value.size(),
                               VXL_ONE_PIECE, nullptr, nullptr, 0, 0),
                  VXL_SUCCESS);
        return lob;
    };
    auto readAll = [&](const void *value) {
        VXLLobLocator *lob = *static_cast<VXLLobLocator *const *>(value);
        // Reads in one piece into 64 bytes and cuts the buffer to what arrived, so the values used
        // here have to fit in that.
        std::string buffer(64, '\0');
        uint64_t bytes = 0, chars = 0;
        EXPECT_EQ(VXLLobRead2(s.svc, error, lob, &bytes, &chars, 1, buffer.data(), buffer.size(),
                              VXL_ONE_PIECE, nullptr, nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
        return buffer.substr(0, bytes);
    };

    void *d = make(doc);
    // The text has a two-byte character, 6 bytes for 5 characters, so mixing up the two counts
    // would show.
    VXLLobLocator *body = temporary(VXL_TEMP_CLOB, "h\xc3\xa9llo");
    // The length is spelled out because the value starts with a zero byte.
    VXLLobLocator *data = temporary(VXL_TEMP_BLOB, std::string("\x00\x01", 2));
    ASSERT_EQ(set(d, "BODY", &body), VXL_SUCCESS) << vxlTestError(error).message;
    ASSERT_EQ(set(d, "DATA", &data), VXL_SUCCESS);
    EXPECT_EQ(set(d, "BODY", &data), VXL_ERROR); // a BLOB for a CLOB
    EXPECT_EQ(lastCode(), 22322);
    // From here on the instance's body can come from nothing but its own copy, which the next read
    // checks.
    ASSERT_EQ(VXLLobFreeTemporary(s.svc, error, body), VXL_SUCCESS);
    EXPECT_EQ(readAll(get(d, "BODY").second), "h\xc3\xa9llo");
    EXPECT_EQ(set(d, "BODY", &body), VXL_ERROR); // a locator without a value
    EXPECT_EQ(lastCode(), 22275);
    void *copy = make(doc);
    ASSERT_EQ(VXLObjectCopy(env, error, s.svc, d, nullptr, copy, nullptr, doc, VXL_DURATION_SESSION, 0),
              VXL_SUCCESS);
    // Nulling the source's body must leave the body of the copy readable.
    ASSERT_EQ(set(d, "BODY", nullptr, -1), VXL_SUCCESS);
    EXPECT_EQ(readAll(get(copy, "BODY").second), "h\xc3\xa9llo");

    // Stored through a block and read back, in SQL and as an instance.
    VXLStmt *insert = prepared("begin insert into docs values (1, :d); end;");
    VXLBind *bind = nullptr;
    void *instances[1] = {copy};
    ASSERT_EQ(VXLBindByPos2(insert, &bind, error, 1, instances, sizeof(void *), VXL_TYPE_OBJECT,
                            nullptr, nullptr, nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindObject(bind, error, doc, instances, nullptr, nullptr, nullptr), VXL_SUCCESS);
    ASSERT_EQ(VXLStmtExecute(s.svc, insert, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(insert, error, nullptr, 0, VXL_STRLS_DROP);
    // The text for data is taken as hexadecimal, so '0a0b' is two bytes and its length below is 2.
    run("insert into docs values (2, doc_t(2, 'made in SQL', '0a0b'))");
    EXPECT_EQ(rows("select x.d.body, length(x.d.data) from docs x order by x.id"),
              (std::vector<std::string>{"h\xc3\xa9llo|2", "made in SQL|2"}));
    Fetched row = fetchOne("select d from docs where id = 1", doc);
    ASSERT_EQ(row.code, 0) << message;
    EXPECT_EQ(readAll(get(row.instance, "BODY").second), "h\xc3\xa9llo");
    EXPECT_EQ(readAll(get(row.instance, "DATA").second), std::string("\x00\x01", 2));
    // This is the instance's own pointer and not a duplicate, which is why it is missing from the
    // descriptors freed at the end.
    VXLLobLocator *fetched = *static_cast<VXLLobLocator *const *>(get(row.instance, "BODY").second);
    uint64_t bytes = 1, chars = 0;
    EXPECT_EQ(VXLLobWrite2(s.svc, error, fetched, &bytes, &chars, 1, "x", 1, VXL_ONE_PIECE,
                           nullptr, nullptr, 0, 0),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21870);
    // The instance's own locator is freed with it, never by the caller.
    EXPECT_NE(VXLDescriptorFree(fetched, VXL_DTYPE_LOB), VXL_SUCCESS);

    // A LOB of a table row is no value an instance can hold.
    VXLLobLocator *rowLob = nullptr;
    VXLDescriptorAlloc(env, reinterpret_cast<void **>(&rowLob), VXL_DTYPE_LOB, 0, nullptr);
    run("create table texts (c clob)");
    run("insert into texts values ('in a row')");
    VXLStmt *query = prepared("select c from texts");
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLStmtExecute(s.svc, query, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
    // The define delivers a locator, so rowLob refers to the value in the table row and not to a
    // temporary LOB.
    ASSERT_EQ(VXLDefineByPos(query, &define, error, 1, &rowLob, sizeof rowLob, VXL_TYPE_CLOB,
                             nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLStmtFetch2(query, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(set(d, "BODY", &rowLob), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22321);
    VXLStmtRelease(query, error, nullptr, 0, VXL_STRLS_DROP);

    // Elements of a LOB type, with the national character set form.
    VXLType *bodies = typeNamed("bodies_t");
    void *list = make(bodies, VXL_TYPECODE_NAMEDCOLLECTION);
    int16_t present = 0;
    // data still has its value, since body alone was freed; it is refused for its kind.
    ASSERT_EQ(VXLCollAppend(env, error, &data, &present, list), VXL_ERROR); // a BLOB for an NCLOB
    VXLLobLocator *text = temporary(VXL_TEMP_CLOB, "one");
    ASSERT_EQ(VXLCollAppend(env, error, &text, &present, list), VXL_SUCCESS);
    int exists = 0;
    void *element = nullptr, *indicator = nullptr;
    ASSERT_EQ(VXLCollGetElem(env, error, list, 0, &exists, &element, &indicator), VXL_SUCCESS);
    EXPECT_EQ(readAll(element), "one");
    // The LOB was made as a plain CLOB; the element takes the character set form of the nclob type
    // it belongs to.
    EXPECT_EQ((*static_cast<VXLLobLocator **>(element))->charsetForm, 2);

    // A temporary LOB an instance holds ends with the session that made
    // it: the instance then holds no value to store.
    VxlTestSession mine = s;
    // s is swapped so that temporary and make work on a second session; the first one is put back
    // once that has ended.
    s = connectAs("scott", "tiger");
    VXLLobLocator *passing = temporary(VXL_TEMP_CLOB, "short lived");
    void *orphan = make(doc);
    ASSERT_EQ(set(orphan, "BODY", &passing), VXL_SUCCESS);
    end(s);
    s = mine;
    std::string stored;
    // Calls the store directly. A body whose session is gone has to be refused when it is written,
    // with the same code as a freed locator, instead of being stored as an empty value.
    EXPECT_EQ(vxlObjectStore_write(error, *vxlHandle_as<VxlInstance>(orphan), stored), VXL_ERROR);
    EXPECT_EQ(lastCode(), 22275);
    // These descriptors are the test's own and outlive their values: body's LOB was freed above
    // and passing's ended with its session.
    for (VXLLobLocator *lob : {body, data, text, rowLob, passing})
        VXLDescriptorFree(lob, VXL_DTYPE_LOB);
}

} // namespace
