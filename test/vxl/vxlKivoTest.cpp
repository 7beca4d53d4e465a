// vxlKivoTest.cpp - the document store: collections and their metadata,
// documents, keys and versions, finds, bulk inserts, rights, indexes and
// the data guide.
#include "vxlKivoFilter.h"
#include "vxlStmtTestSupport.h"

#include <string>
#include <vector>

namespace {

// Fixture the tests share: every handle a helper or test registers through own() is kept in one
// list and freed when the test ends, so a test can stop at a failed ASSERT without leaking what it
// has registered. The helpers report failures through EXPECT and then return what they have,
// possibly null or empty.
class VxlKivoTest : public VxlStmtTest {
protected:
    // Frees the handles before the base class tears down. Each handle is freed once per entry in
    // the list, so it must be registered exactly once.
    void TearDown() override
    {
        for (auto [handle, type] : handles)
            VXLHandleFree(handle, type);
        VxlStmtTest::TearDown();
    }

    // Registers a handle for TearDown and returns it, so a call can be wrapped around an
    // allocation or another argument. Null passes through unregistered, which lets callers wrap
    // results that may be absent.
    template <class T>
    T *own(T *handle, uint32_t type)
    {
        if (handle)
            handles.emplace_back(handle, type);
        return handle;
    }

    // Creates the collection, or opens it if it is there with the same metadata. The check is an
    // EXPECT because ASSERT macros work only in functions returning void; after a failure the null
    // handle is returned, and tests that depend on it check for null themselves.
    VXLKivoColl *create(const std::string &name, const std::string &metadata = "",
                        uint32_t mode = 0, VxlTestSession *as = nullptr)
    {
        VXLKivoColl *coll = nullptr;
        EXPECT_EQ(VXLKivoCollCreateWithMetadata((as ? as : &s)->svc, name.data(), vxlLength(name),
                                                metadata.data(), vxlLength(metadata), &coll, error,
                                                mode),
                  VXL_SUCCESS)
            << name << ": " << vxlTestError(error).message;
        return own(coll, VXL_HTYPE_KIVO_COLL);
    }
    // The counterpart of create() for tests that expect a particular outcome: gives 0 on success
    // and otherwise the error code the failed call left. A collection that does get created is
    // still registered, so the caller need not care which way it went.
    int32_t createCode(const std::string &name, const std::string &metadata, uint32_t mode = 0)
    {
        VXLKivoColl *coll = nullptr;
        int result = VXLKivoCollCreateWithMetadata(s.svc, name.data(), vxlLength(name),
                                                   metadata.data(), vxlLength(metadata), &coll,
                                                   error, mode);
        own(coll, VXL_HTYPE_KIVO_COLL);
        return result == VXL_SUCCESS ? 0 : lastCode();
    }

    // Builds a document not yet stored. The detect flag is set before the content so that it is in
    // force when the content arrives; the encoding test reads the detected charset from such a
    // document with no insert in between.
    VXLKivoDoc *doc(const std::string &content, const std::string &key = "",
                    const std::string &mediaType = "")
    {
        auto *d = own(alloc<VXLKivoDoc>(VXL_HTYPE_KIVO_DOC), VXL_HTYPE_KIVO_DOC);
        uint32_t detect = 1;
        EXPECT_EQ(VXLAttrSet(d, VXL_HTYPE_KIVO_DOC, &detect, 0, VXL_ATTR_KIVO_DETECT_JSON_ENC, error),
                  VXL_SUCCESS);
        // An empty key means the attribute is not set at all. That matters because a collection
        // that assigns its own keys refuses a document that brings one.
        if (!key.empty())
            setText(d, VXL_HTYPE_KIVO_DOC, VXL_ATTR_KIVO_KEY, key);
        if (!mediaType.empty())
            setText(d, VXL_HTYPE_KIVO_DOC, VXL_ATTR_KIVO_MEDIA_TYPE, mediaType);
        setText(d, VXL_HTYPE_KIVO_DOC, VXL_ATTR_KIVO_CONTENT, content);
        return d;
    }

    // Inserts and gives the stored document (key, version, timestamps).
    VXLKivoDoc *insert(VXLKivoColl *coll, const std::string &content, const std::string &key = "")
    {
        // doc() has already registered the input handle. Registering d again below relies on the
        // call having put a different handle, the stored document, in its place.
        VXLKivoDoc *d = doc(content, key);
        EXPECT_EQ(VXLKivoInsertAndGet(s.svc, coll, &d, error, 0), VXL_SUCCESS)
            << content << ": " << vxlTestError(error).message;
        return own(d, VXL_HTYPE_KIVO_DOC);
    }

    // Reads a text attribute by pointer and length, so content with zero bytes in it is kept
    // whole. A null value with length 0 becomes an empty string, which is how the tests see a
    // version or timestamp the collection does not keep.
    std::string text(void *handle, uint32_t type, uint32_t attribute)
    {
        const char *value = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(VXLAttrGet(handle, type, &value, &length, attribute, error), VXL_SUCCESS)
            << attribute << ": " << vxlTestError(error).message;
        return std::string(value ? value : "", length);
    }
    std::string docText(VXLKivoDoc *d, uint32_t attribute) { return text(d, VXL_HTYPE_KIVO_DOC, attribute); }

    VXLKivoOperOptions *options()
    {
        return own(alloc<VXLKivoOperOptions>(VXL_HTYPE_KIVO_OPER_OPTIONS), VXL_HTYPE_KIVO_OPER_OPTIONS);
    }
    // The ASSERT leaves only this helper, not the test that called it; the failure is still
    // recorded.
    void setNumber(VXLKivoOperOptions *o, uint32_t attribute, uint32_t value)
    {
        ASSERT_EQ(VXLAttrSet(o, VXL_HTYPE_KIVO_OPER_OPTIONS, &value, 0, attribute, error), VXL_SUCCESS);
    }

    // The keys and contents of the documents a find gives, in order.
    std::vector<std::string> find(VXLKivoColl *coll, VXLKivoOperOptions *o = nullptr,
                                  bool contents = false)
    {
        std::vector<std::string> found;
        VXLKivoDocCursor *cursor = nullptr;
        int result = VXLKivoFind(s.svc, coll, o, VXL_KIVO_DOC_FORMAT_TEXT, &cursor, error, 0);
        // A find that selects nothing is a normal outcome with a result code of its own and no
        // cursor, so it gives an empty list rather than a failure.
        if (result == VXL_NO_DATA)
            return found;
        EXPECT_EQ(result, VXL_SUCCESS) << vxlTestError(error).message;
        own(cursor, VXL_HTYPE_KIVO_DOC_CURSOR);
        VXLKivoDoc *d = nullptr;
        // Each fetched document is a handle of its own and is registered before the next fetch
        // overwrites d. The loop ends at the first result other than VXL_SUCCESS.
        while (VXLKivoDocGetNext(s.svc, cursor, &d, error, 0) == VXL_SUCCESS) {
            own(d, VXL_HTYPE_KIVO_DOC);
            found.push_back(docText(d, contents ? VXL_ATTR_KIVO_CONTENT : VXL_ATTR_KIVO_KEY));
        }
        return found;
    }

    // Counts through the fixture's own session s, even when the collection handle was opened on
    // another one. The rights test uses this to see another session's committed insert.
    uint64_t count(VXLKivoColl *coll, VXLKivoOperOptions *o = nullptr)
    {
        uint64_t n = 0;
        EXPECT_EQ(VXLKivoDocCount(s.svc, coll, o, &n, error, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        return n;
    }

    // The type is kept beside the pointer because VXLHandleFree needs both.
    std::vector<std::pair<void *, uint32_t>> handles;
};

// Accepts upper-case digits only and an exact length: 32 digits stand for 16 bytes, 64 for the 32
// bytes of a SHA-256 hash.
bool isHex(const std::string &text, size_t length)
{
    return text.size() == length && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Each metadata form stores and reads documents its way: keys, versions,
// timestamps and content.
TEST_F(VxlKivoTest, MetadataVariantsStoreAndReadDocuments)
{
    // With no metadata a collection has versions and timestamps. Once metadata is given, the cases
    // expect those only where their columns are named, while the key falls back to an assigned hex
    // value when no key column is described.
    struct Case {
        const char *metadata;
        const char *key;         // given with the document
        const char *keyWant;     // "hex": 32 hex digits; else the key itself
        const char *versionWant; // "hex", "sha", "1", "" (no version)
        bool timestamps;
        uint16_t contentType;
    } cases[] = {
        {"", "", "hex", "hex", true, VXL_KIVO_CONTENT_BLOB},
        {R"({"keyColumn":{"assignmentMethod":"CLIENT"},"contentColumn":{"sqlType":"CLOB"}})", "k1",
         "k1", "", false, VXL_KIVO_CONTENT_TEXT},
        {R"({"keyColumn":{"assignmentMethod":"SEQUENCE"},"contentColumn":{"sqlType":"BLOB"},"versionColumn":{"method":"SHA256"}})",
         "", "1", "sha", false, VXL_KIVO_CONTENT_BLOB},
        {R"({"contentColumn":{"sqlType":"JSON"},"versionColumn":{"name":"V","method":"SEQUENTIAL"},"lastModifiedColumn":{},"creationTimeColumn":{},"mediaTypeColumn":{}})",
         "", "hex", "1", true, VXL_KIVO_CONTENT_JSON},
        {R"({"keyColumn":{"name":"K","assignmentMethod":"CLIENT"},"contentColumn":{"name":"C","sqlType":"VARCHAR2"},"versionColumn":{"method":"UUID"}})",
         "a", "a", "hex", false, VXL_KIVO_CONTENT_TEXT},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metadata);
        // A new name for each case, since creating an existing name with different metadata fails.
        VXLKivoColl *coll = create("coll" + std::to_string(n++), c.metadata);
        ASSERT_NE(coll, nullptr);
        EXPECT_EQ(attr<uint16_t>(coll, VXL_HTYPE_KIVO_COLL, VXL_ATTR_KIVO_CONTENT_SQL_TYPE), c.contentType);
        VXLKivoDoc *stored = insert(coll, R"({"a": 1, "b": [true, "x"]})", c.key);
        std::string key = docText(stored, VXL_ATTR_KIVO_KEY);
        std::string version = docText(stored, VXL_ATTR_KIVO_VERSION);
        // "hex" in the table is a marker for an unpredictable value, so only its form is checked;
        // other entries are compared literally.
        if (std::string(c.keyWant) == "hex")
            EXPECT_TRUE(isHex(key, 32)) << key;
        else
            EXPECT_EQ(key, c.keyWant);
        std::string v = c.versionWant;
        if (v == "hex")
            EXPECT_TRUE(isHex(version, 32)) << version;
        else if (v == "sha")
            EXPECT_TRUE(isHex(version, 64)) << version;
        else
            EXPECT_EQ(version, v);
        std::string created = docText(stored, VXL_ATTR_KIVO_CREATE_TIMESTAMP);
        if (c.timestamps) {
            // 27 characters is the form 2001-02-03T04:05:06.123456Z: 10 for the date, the T at
            // index 10, 8 for the time, a point with six decimals, and the Z.
            ASSERT_EQ(created.size(), 27u) << created;
            EXPECT_EQ(created[10], 'T');
            EXPECT_EQ(created.back(), 'Z');
        } else
            EXPECT_EQ(created, "");
        // The document an insert gives back carries key, version and timestamps but not its
        // content. Reading the content takes a find, as below.
        EXPECT_EQ(docText(stored, VXL_ATTR_KIVO_CONTENT), "");

        auto *o = options();
        setText(o, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_KEY, key);
        VXLKivoDoc *one = nullptr;
        ASSERT_EQ(VXLKivoFindOne(s.svc, coll, o, VXL_KIVO_DOC_FORMAT_TEXT, &one, error, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        own(one, VXL_HTYPE_KIVO_DOC);
        std::string content = docText(one, VXL_ATTR_KIVO_CONTENT);
        // Looks only for the member name, so the check holds whatever spacing a content column
        // gives the JSON back with.
        EXPECT_NE(content.find("\"a\""), std::string::npos) << content;
        EXPECT_EQ(docText(one, VXL_ATTR_KIVO_VERSION), version);
        EXPECT_EQ(docText(one, VXL_ATTR_KIVO_CREATE_TIMESTAMP), created);
        // No case sets a media type, and the second has metadata that names no column for one, yet
        // a document read back reports the JSON type.
        EXPECT_EQ(docText(one, VXL_ATTR_KIVO_MEDIA_TYPE), "application/json");
    }
}

// A second create with the same metadata opens the collection; different
// metadata and malformed metadata fail, naming what is wrong.
TEST_F(VxlKivoTest, CreateIsIdempotentAndRefusesOtherMetadata)
{
    const std::string client = R"({"keyColumn":{"assignmentMethod":"CLIENT"}})";
    VXLKivoColl *first = create("c", client);
    insert(first, "{}", "k");
    // Spaced differently, and naming the key column ID outright. Both count as the same metadata,
    // since ID is the name used when none is given; the equal descriptors below confirm it.
    VXLKivoColl *again = create("c", R"({ "keyColumn" : {"assignmentMethod":"CLIENT", "name":"ID"} })");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text(again, VXL_HTYPE_KIVO_COLL, VXL_ATTR_KIVO_COLL_DESCRIPTOR),
              text(first, VXL_HTYPE_KIVO_COLL, VXL_ATTR_KIVO_COLL_DESCRIPTOR));
    // The document inserted through the first handle is seen through the second, so both stand for
    // one table.
    EXPECT_EQ(count(again), 1u);
    // Empty metadata is not a wildcard meaning "as it is": it asks for the default layout with
    // assigned keys, which differs from client keys.
    EXPECT_EQ(createCode("c", ""), 40651);
    // In turn: not an object, unclosed JSON, an unknown member, an unknown key method, an
    // unsupported content type, a version column whose name collides with the default key column
    // ID, a quote inside a column name, and a string where a boolean belongs. As none of them
    // creates anything, the name d can be used for all.
    const char *bad[] = {
        "[1]", "{", R"({"unknown":1})", R"({"keyColumn":{"assignmentMethod":"RANDOM"}})",
        R"({"contentColumn":{"sqlType":"NUMBER"}})", R"({"versionColumn":{"name":"ID"}})",
        R"({"keyColumn":{"name":"a\"b"}})", R"({"readOnly":"yes"})",
    };
    for (const char *metadata : bad)
        EXPECT_EQ(createCode("d", metadata), 40650) << metadata;
    // The empty metadata is valid by itself, so this code can come only from the empty name.
    EXPECT_EQ(createCode("", ""), 40652);
}

// Optimistic locking: a replace with a stale version changes nothing; one
// with the current version replaces and gives a new version.
TEST_F(VxlKivoTest, StaleVersionReplacesNothing)
{
    for (const char *method : {"UUID", "SHA256", "SEQUENTIAL"}) {
        SCOPED_TRACE(method);
        VXLKivoColl *coll =
            create(std::string("v") + method, std::string(R"({"versionColumn":{"method":")") + method + "\"}}");
        VXLKivoDoc *stored = insert(coll, R"({"n": 1})");
        std::string key = docText(stored, VXL_ATTR_KIVO_KEY);
        std::string v1 = docText(stored, VXL_ATTR_KIVO_VERSION);
        auto *o = options();
        setText(o, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_KEY, key);
        // With both key and version in the options, a document must match both to be replaced.
        setText(o, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_VERSION, v1);
        // The call puts the stored document in next, which is why next is registered again only
        // after it.
        VXLKivoDoc *next = doc(R"({"n": 2})");
        int replaced = 0;
        ASSERT_EQ(VXLKivoReplOneAndGet(s.svc, coll, o, &next, &replaced, error, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        own(next, VXL_HTYPE_KIVO_DOC);
        EXPECT_EQ(replaced, 1);
        std::string v2 = docText(next, VXL_ATTR_KIVO_VERSION);
        EXPECT_NE(v2, v1);
        // Only the counting method has a predictable second version, 1 followed by 2. The other
        // two are merely known to differ.
        if (std::string(method) == "SEQUENTIAL") {
            EXPECT_EQ(v2, "2");
        }
        // v1 is stale now.
        ASSERT_EQ(VXLKivoReplOne(s.svc, coll, o, doc(R"({"n": 3})"), &replaced, error, 0), VXL_SUCCESS);
        // A stale version is not an error: the call succeeds and reports 0 replaced. Callers must
        // look at the count, not the result code, to notice a lost race. The options still hold v1
        // here, because a replace does not move them on to the new version.
        EXPECT_EQ(replaced, 0);
        EXPECT_EQ(find(coll, nullptr, true), std::vector<std::string>{R"({"n": 2})"});
        EXPECT_EQ(find(coll).size(), 1u);
    }
}

// Save inserts a new document and replaces the document of a key that is
// there; a replace needs the key in its options.
TEST_F(VxlKivoTest, SaveInsertsOrReplacesByKey)
{
    // Sequential versions make the two paths of a save visible: version 1 means a document was
    // inserted, version 2 that the one with the same key was replaced.
    VXLKivoColl *client = create("saved", R"({"keyColumn":{"assignmentMethod":"CLIENT"},"versionColumn":{"method":"SEQUENTIAL"}})");
    VXLKivoDoc *first = doc(R"({"v": 1})", "k");
    ASSERT_EQ(VXLKivoSaveAndGet(s.svc, client, &first, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(docText(own(first, VXL_HTYPE_KIVO_DOC), VXL_ATTR_KIVO_VERSION), "1");
    VXLKivoDoc *second = doc(R"({"v": 2})", "k");
    ASSERT_EQ(VXLKivoSaveAndGet(s.svc, client, &second, error, 0), VXL_SUCCESS);
    EXPECT_EQ(docText(own(second, VXL_HTYPE_KIVO_DOC), VXL_ATTR_KIVO_VERSION), "2");
    EXPECT_EQ(find(client, nullptr, true), std::vector<std::string>{R"({"v": 2})"});
    // A client key of 256 characters is too long and is refused with a code of its own.
    EXPECT_EQ(VXLKivoSave(s.svc, client, doc("{}", std::string(256, 'k')), error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40662);

    // Where the collection assigns keys, a save without a key inserts. A save with a key no
    // document has fails instead of inserting under that key, so the count stays at 1.
    VXLKivoColl *assigned = create("assigned");
    ASSERT_EQ(VXLKivoSave(s.svc, assigned, doc("{}"), error, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLKivoSave(s.svc, assigned, doc("{}", "unknown"), error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40656);
    EXPECT_EQ(count(assigned), 1u);
    int replaced = 0;
    // A replace with options that hold no key is refused outright; it does not fall back to some
    // document or to all of them.
    EXPECT_EQ(VXLKivoReplOne(s.svc, assigned, options(), doc("{}"), &replaced, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40658);
}

// A bulk insert that fails at its third document reports two processed
// and keeps the two before it.
TEST_F(VxlKivoTest, BulkInsertFailingKeepsTheDocumentsBefore)
{
    // In both cases the third document is the faulty one and the fourth is good, so a count of 2
    // shows that the insert stopped there and did not skip ahead. The first case repeats key "a",
    // a unique violation with code 1. The second has broken JSON; the "[]" before it is accepted,
    // so the content need not be an object.
    struct Case {
        const char *metadata;
        std::vector<std::pair<std::string, std::string>> docs; // content, key
        int32_t code;
    } cases[] = {
        {R"({"keyColumn":{"assignmentMethod":"CLIENT"}})", {{"{}", "a"}, {"{}", "b"}, {"{}", "a"}, {"{}", "c"}}, 1},
        {"", {{"{}", ""}, {"[]", ""}, {"{oops", ""}, {"{}", ""}}, 40657},
    };
    int n = 0;
    for (const Case &c : cases) {
        VXLKivoColl *coll = create("bulk" + std::to_string(n++), c.metadata);
        std::vector<VXLKivoDoc *> docs;
        for (const auto &[content, key] : c.docs)
            docs.push_back(doc(content, key));
        auto *out = own(alloc<VXLKivoOutOptions>(VXL_HTYPE_KIVO_OUT_OPTIONS), VXL_HTYPE_KIVO_OUT_OPTIONS);
        // A copy of the pointers as handed in, because a successful call overwrites the array with
        // the stored documents.
        std::vector<VXLKivoDoc *> given = docs;
        EXPECT_EQ(VXLKivoBulkInsertAndGet(s.svc, coll, docs.data(), uint32_t(docs.size()), out, error, 0),
                  VXL_ERROR);
        EXPECT_EQ(lastCode(), c.code);
        EXPECT_EQ(attr<uint32_t>(out, VXL_HTYPE_KIVO_OUT_OPTIONS, VXL_ATTR_KIVO_DOC_COUNT), 2u);
        EXPECT_EQ(docs, given); // no new handles after a failure
        EXPECT_EQ(count(coll), 2u);
    }
    // A bulk insert that succeeds gives a stored document for each, in order.
    VXLKivoColl *coll = create("bulkok", R"({"keyColumn":{"assignmentMethod":"SEQUENCE"}})");
    std::vector<VXLKivoDoc *> docs = {doc("{}"), doc("{}"), doc("{}")};
    // The out options may be null when the caller does not need the count of processed documents.
    ASSERT_EQ(VXLKivoBulkInsertAndGet(s.svc, coll, docs.data(), 3, nullptr, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    for (uint32_t i = 0; i < 3; i++) {
        // After success the slots hold new handles; the input ones were registered by doc().
        own(docs[i], VXL_HTYPE_KIVO_DOC);
        EXPECT_EQ(docText(docs[i], VXL_ATTR_KIVO_KEY), std::to_string(i + 1));
    }
}

// Keys, key lists, skip and limit select documents in key order; count
// and remove take the same selection; truncate empties the collection.
TEST_F(VxlKivoTest, OptionsSelectDocuments)
{
    VXLKivoColl *coll = create("sel", R"({"keyColumn":{"assignmentMethod":"SEQUENCE"}})");
    std::vector<VXLKivoDoc *> docs;
    // Twelve documents take the sequence past 9, where number order and text order part.
    for (int i = 0; i < 12; i++)
        docs.push_back(doc("{\"i\":" + std::to_string(i) + "}"));
    // The plain bulk insert leaves the array alone, so unlike after the AndGet form nothing more
    // is registered.
    ASSERT_EQ(VXLKivoBulkInsert(s.svc, coll, docs.data(), 12, nullptr, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    auto *window = options();
    setNumber(window, VXL_ATTR_KIVO_SKIP, 8);
    setNumber(window, VXL_ATTR_KIVO_LIMIT, 3);
    // Of keys 1 to 12, skipping 8 and taking 3 gives 9, 10, 11. In text order (1, 10, 11, 12, 2,
    // 3, ...) the same window would give 6, 7, 8.
    EXPECT_EQ(find(coll, window), (std::vector<std::string>{"9", "10", "11"})); // numeric key order
    // Skip and limit apply to a count too: it gives 3, not 12.
    EXPECT_EQ(count(coll, window), 3u);
    auto *keys = options();
    // No document has key 99. A key without a document is passed over, not reported as an error,
    // so find gives two and remove takes two, leaving 10.
    const char *list[] = {"2", "5", "99"};
    uint32_t lengths[] = {1, 1, 2};
    ASSERT_EQ(VXLKivoOperKeysSet(keys, list, lengths, 3, error, 0), VXL_SUCCESS);
    EXPECT_EQ(find(coll, keys), (std::vector<std::string>{"2", "5"}));
    uint64_t removed = 0;
    ASSERT_EQ(VXLKivoRemove(s.svc, coll, keys, &removed, error, 0), VXL_SUCCESS);
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(count(coll), 10u);
    auto *hinted = options();
    setText(hinted, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_HINT, "INDEX(x)");
    // The fetch size sets how many documents come at a time, not how many in all: with 2 the find
    // still gives 10, and the hint changes nothing in the result either.
    setNumber(hinted, VXL_ATTR_KIVO_FETCH_ARRAY_SIZE, 2);
    EXPECT_EQ(find(coll, hinted).size(), 10u);
    // A locking find holds the writer lock in a transaction of the session.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    auto *locking = options();
    uint8_t lock = 1;
    ASSERT_EQ(VXLAttrSet(locking, VXL_HTYPE_KIVO_OPER_OPTIONS, &lock, 0, VXL_ATTR_KIVO_LOCK, error), VXL_SUCCESS);
    // The commit above ended the transaction the inserts and the remove had opened. Without it the
    // flag would already be 1 and the check after the locking find would prove nothing.
    EXPECT_EQ(attr<uint8_t>(s.session, VXL_HTYPE_SESSION, VXL_ATTR_TRANSACTION_IN_PROGRESS), 0);
    EXPECT_EQ(find(coll, locking).size(), 10u);
    EXPECT_EQ(attr<uint8_t>(s.session, VXL_HTYPE_SESSION, VXL_ATTR_TRANSACTION_IN_PROGRESS), 1);
    ASSERT_EQ(VXLKivoCollTruncate(s.svc, coll, error, 0), VXL_SUCCESS);
    EXPECT_EQ(count(coll), 0u);
    VXLKivoDocCursor *cursor = nullptr;
    // The empty result find() relies on: VXL_NO_DATA and no cursor, hence nothing to free.
    EXPECT_EQ(VXLKivoFind(s.svc, coll, nullptr, VXL_KIVO_DOC_FORMAT_TEXT, &cursor, error, 0), VXL_NO_DATA);
    EXPECT_EQ(cursor, nullptr);
}

// Collections list from a start name, open (none when absent) and drop
// (the table with them, once).
TEST_F(VxlKivoTest, ListOpenAndDrop)
{
    // Created out of order so that the sorted list below cannot come from creation order.
    for (const char *name : {"b", "a", "d", "c"})
        create(name);
    VXLKivoCollCursor *cursor = nullptr;
    // The start name is inclusive: from "b" the list gives b, c, d and leaves out a.
    ASSERT_EQ(VXLKivoCollList(s.svc, "b", 1, &cursor, error, 0), VXL_SUCCESS);
    own(cursor, VXL_HTYPE_KIVO_COLL_CURSOR);
    std::vector<std::string> names;
    VXLKivoColl *coll = nullptr;
    while (VXLKivoCollGetNext(s.svc, cursor, &coll, error, 0) == VXL_SUCCESS)
        names.push_back(text(own(coll, VXL_HTYPE_KIVO_COLL), VXL_HTYPE_KIVO_COLL, VXL_ATTR_KIVO_COLL_NAME));
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d"}));

    VXLKivoColl *opened = nullptr;
    // Opening a name that does not exist succeeds with a null handle, so callers must test the
    // handle as well as the result.
    ASSERT_EQ(VXLKivoCollOpen(s.svc, "none", 4, &opened, error, 0), VXL_SUCCESS);
    EXPECT_EQ(opened, nullptr);
    ASSERT_EQ(VXLKivoCollOpen(s.svc, "c", 1, &opened, error, 0), VXL_SUCCESS);
    ASSERT_NE(own(opened, VXL_HTYPE_KIVO_COLL), nullptr);
    int dropped = 0;
    ASSERT_EQ(VXLKivoCollDrop(s.svc, opened, &dropped, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(dropped, 1);
    // Dropping again through the same handle succeeds and reports 0. The handle itself outlives
    // the collection and is freed in TearDown.
    ASSERT_EQ(VXLKivoCollDrop(s.svc, opened, &dropped, error, 0), VXL_SUCCESS);
    EXPECT_EQ(dropped, 0);
    // Code 942 says the table does not exist. The name is quoted because collections keep their
    // lower case, which an unquoted SQL name would not.
    EXPECT_EQ(sql(s.svc, "select count(*) from \"c\""), 942);
    EXPECT_EQ(createCode("c", ""), 0); // the name is free again
}

// Map mode makes a collection over a table of the user's, which a drop
// leaves in place; a column the metadata names must be there.
TEST_F(VxlKivoTest, MapModeOverAnExistingTable)
{
    // An unquoted name is stored in upper case, hence EMP_DOCS, K and BODY in the metadata.
    ASSERT_EQ(userSql(s.svc, "create table emp_docs (k varchar2(100) primary key, body clob)"), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(userSql(s.svc, "insert into emp_docs values ('x', '{\"name\":\"amy\"}')"), 0);
    const std::string metadata =
        R"({"tableName":"EMP_DOCS","keyColumn":{"name":"K","assignmentMethod":"CLIENT"},"contentColumn":{"name":"BODY","sqlType":"CLOB"}})";
    EXPECT_EQ(createCode("emp", metadata, VXL_KIVO_MAP_MODE), 0) << vxlTestError(error).message;
    VXLKivoColl *coll = nullptr;
    ASSERT_EQ(VXLKivoCollOpen(s.svc, "emp", 3, &coll, error, 0), VXL_SUCCESS);
    ASSERT_NE(own(coll, VXL_HTYPE_KIVO_COLL), nullptr);
    // The row was written by plain SQL, not by the store, and still reads as a document.
    EXPECT_EQ(find(coll, nullptr, true), std::vector<std::string>{R"({"name":"amy"})"});
    insert(coll, R"({"name":"bob"})", "y");
    EXPECT_EQ(value(s.svc, "select count(*) from EMP_DOCS"), "2");
    int dropped = 0;
    ASSERT_EQ(VXLKivoCollDrop(s.svc, coll, &dropped, error, 0), VXL_SUCCESS);
    // The count is 2 as before the drop: only the collection is gone, the table and its rows stay.
    EXPECT_EQ(value(s.svc, "select count(*) from EMP_DOCS"), "2");
    // A column missing from an existing table has its own code, while a missing table gives the
    // usual 942.
    EXPECT_EQ(createCode("emp2", R"({"tableName":"EMP_DOCS","contentColumn":{"name":"NOPE"}})",
                         VXL_KIVO_MAP_MODE),
              40660);
    EXPECT_EQ(createCode("emp3", R"({"tableName":"MISSING"})", VXL_KIVO_MAP_MODE), 942);
    // the content column must be of the kind the metadata says (BLOB when
    // it says none): JSON bytes in a CLOB or JSON column would read back
    // damaged
    EXPECT_EQ(createCode("emp4", R"({"tableName":"EMP_DOCS","keyColumn":{"name":"K"},"contentColumn":{"name":"BODY"}})",
                         VXL_KIVO_MAP_MODE),
              40663);
}

// Filters select the same documents whatever column keeps the content,
// and a filter that fails changes nothing.
TEST_F(VxlKivoTest, FiltersSelectInEveryContentKind)
{
    // The sequence gives keys 1 to 4 in this order, so each key equals its document's n.
    const char *docs[] = {R"({"n": 1, "tag": "a"})", R"({"n": 2, "tag": ["a", "b"]})",
                          R"({"n": 3, "sub": {"x": true}})", R"({"n": 4})"};
    // The expected keys are in result order. A plain value such as "a" matches a scalar and also
    // an element of an array, so documents 1 and 2 both qualify; the last filter picks n below 4
    // and sorts descending, giving 3, 2, 1.
    struct Filter {
        const char *filter;
        std::vector<std::string> keys;
    } filters[] = {
        {R"({"n": {"$gte": 2}})", {"2", "3", "4"}},
        {R"({"tag": "a"})", {"1", "2"}},
        {R"({"sub.x": {"$exists": true}})", {"3"}},
        {R"({"$or": [{"n": 1}, {"n": 4}]})", {"1", "4"}},
        {R"({"$query": {"n": {"$lt": 4}}, "$orderby": {"n": -1}})", {"3", "2", "1"}},
    };
    for (const char *type : {"BLOB", "JSON", "CLOB"}) {
        SCOPED_TRACE(type);
        VXLKivoColl *coll = create(std::string("f") + type,
                                   std::string(R"({"keyColumn":{"assignmentMethod":"SEQUENCE"},"contentColumn":{"sqlType":")") +
                                       type + "\"}}");
        for (const char *d : docs)
            insert(coll, d);
        for (const Filter &f : filters) {
            auto *o = options();
            setText(o, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_FILTER, f.filter);
            EXPECT_EQ(find(coll, o), f.keys) << f.filter;
            EXPECT_EQ(count(coll, o), f.keys.size()) << f.filter;
        }
        auto *bad = options();
        setText(bad, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_FILTER, R"({"n": {"$near": 1}})");
        // Starts at 9 so that the 0 below shows the failing call itself reset the count.
        uint64_t removed = 9;
        EXPECT_EQ(VXLKivoRemove(s.svc, coll, bad, &removed, error, 0), VXL_ERROR);
        EXPECT_EQ(lastCode(), 40461);
        EXPECT_EQ(removed, 0u);
        auto *some = options();
        setText(some, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_FILTER, R"({"n": {"$gt": 2}})");
        ASSERT_EQ(VXLKivoRemove(s.svc, coll, some, &removed, error, 0), VXL_SUCCESS);
        // Documents 3 and 4 go and two remain, which also shows that the failed remove before took
        // none of the four.
        EXPECT_EQ(removed, 2u);
        EXPECT_EQ(count(coll), 2u);
    }
}

// An index over a field is an engine index on the expression a filter on
// that field compares, so the engine uses it; it is dropped by name once.
TEST_F(VxlKivoTest, IndexOverAFieldServesFilters)
{
    VXLKivoColl *coll = create("ix");
    for (int i = 0; i < 20; i++)
        insert(coll, "{\"n\": " + std::to_string(i) + "}");
    const std::string spec = R"({"name": "ix_n", "fields": [{"path": "n", "datatype": "number"}]})";
    ASSERT_EQ(VXLKivoIndexCreate(s.svc, coll, spec.data(), vxlLength(spec), error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    // The expressions for content and key must be those the store uses for a default collection.
    // If the cast differed from the indexed expression, the engine would not match the index and
    // the plan check below would fail.
    VxlKivoColumns columns{"CAST(\"JSON_DOCUMENT\" AS TEXT)", "\"ID\""};
    VxlKivoQuery query;
    ASSERT_EQ(vxlKivoFilter_translate(error, R"({"n": 7})", columns, query), VXL_SUCCESS);
    std::string condition;
    // Puts the value in place of each placeholder so the condition can be explained without
    // binding anything. It works because 7 is the filter's only value.
    for (char c : query.condition)
        condition += c == '?' ? std::string("7") : std::string(1, c);
    VxlRows plan;
    ASSERT_EQ(sql(s.svc, "EXPLAIN QUERY PLAN SELECT 1 FROM \"ix\" WHERE " + condition, &plan), 0)
        << vxlTestError(error).message;
    std::string steps;
    // The last column of each plan row is the readable description of the step.
    for (const auto &row : plan)
        steps += row.back() + "; ";
    EXPECT_NE(steps.find("USING INDEX SCOTT.ix_n"), std::string::npos) << steps << condition;
    auto *o = options();
    setText(o, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_FILTER, R"({"n": 7})");
    // The plan shows that the index can be used; this shows that the filter still gives the right
    // answer, one document of the twenty.
    EXPECT_EQ(count(coll, o), 1u);

    // In turn: no name, no fields, a search index that also lists fields, a path through array
    // elements, and an order that is not a known word.
    const char *bad[] = {R"({"fields": [{"path": "n"}]})", R"({"name": "x", "fields": []})",
                         R"({"name": "x", "search": true, "fields": [{"path": "n"}]})",
                         R"({"name": "x", "fields": [{"path": "a[*]"}]})",
                         R"({"name": "x", "fields": [{"path": "n", "order": "up"}]})"};
    for (const char *b : bad) {
        EXPECT_EQ(VXLKivoIndexCreate(s.svc, coll, b, vxlLength(b), error, 0), VXL_ERROR) << b;
        EXPECT_TRUE(lastCode() == 40659 || lastCode() == 40463) << b << ": " << lastCode();
    }
    // A nested field needs a further index, which goes with its index.
    const std::string nested = R"({"name": "ix_sub", "fields": [{"path": "sub.n"}]})";
    ASSERT_EQ(VXLKivoIndexCreate(s.svc, coll, nested.data(), vxlLength(nested), error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    const std::string indexes = "select count(*) from user_objects where object_type = 'INDEX' and object_name like 'ix%'";
    // ix_n, ix_sub, and the further index of ix_sub. The collection is also called ix, but the
    // query looks at indexes only.
    EXPECT_EQ(value(s.svc, indexes), "3");
    int dropped = 0;
    for (const char *name : {"ix_n", "ix_sub"}) {
        ASSERT_EQ(VXLKivoIndexDrop(s.svc, name, vxlLength(name), &dropped, error, 0), VXL_SUCCESS);
        EXPECT_EQ(dropped, 1);
    }
    // Two drops by name removed three indexes, so the further one went with ix_sub.
    EXPECT_EQ(value(s.svc, indexes), "0");
    // Dropping an index that is gone succeeds and reports 0, as for collections.
    ASSERT_EQ(VXLKivoIndexDrop(s.svc, "ix_n", 4, &dropped, error, VXL_KIVO_MAP_MODE), VXL_SUCCESS);
    EXPECT_EQ(dropped, 0);

    // A search index covers the scalar fields the documents have.
    VXLKivoColl *searched = create("searched");
    const std::string search = R"({"name": "ix_all", "search": true})";
    // An empty collection has no fields to index, so the create fails until a document is there.
    EXPECT_EQ(VXLKivoIndexCreate(s.svc, searched, search.data(), vxlLength(search), error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24801);
    insert(searched, R"({"a": 1, "b": {"c": "x"}, "t": [1]})");
    ASSERT_EQ(VXLKivoIndexCreate(s.svc, searched, search.data(), vxlLength(search), error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    // The array t adds no index, which keeps the number at 3.
    EXPECT_EQ(value(s.svc, indexes), "3"); // a; b.c and the type of b
    // The one name stands for the whole group of three.
    ASSERT_EQ(VXLKivoIndexDrop(s.svc, "ix_all", 6, &dropped, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(s.svc, indexes), "0");
}

// The data guide lists the paths and types of the JSON documents; a
// collection without JSON documents has none (ZKV-24801).
TEST_F(VxlKivoTest, DataGuide)
{
    VXLKivoColl *coll = create("guide");
    VXLKivoDoc *guide = nullptr;
    // An empty collection has nothing to describe, which is an error and not an empty guide.
    EXPECT_EQ(VXLKivoDataGuideGet(s.svc, coll, VXL_KIVO_DOC_FORMAT_TEXT, &guide, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24801);
    insert(coll, R"({"a": 1, "b": {"c": "x"}, "t": [1, "y"]})");
    insert(coll, R"({"a": "one"})");
    ASSERT_EQ(VXLKivoDataGuideGet(s.svc, coll, VXL_KIVO_DOC_FORMAT_TEXT, &guide, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    own(guide, VXL_HTYPE_KIVO_DOC);
    // A path with values of two types gets an entry for each: $.a is a number in the first
    // document and a string in the second, and the elements of $.t differ within one document.
    // Entries are ordered by path, then by type.
    EXPECT_EQ(docText(guide, VXL_ATTR_KIVO_CONTENT),
              R"({"fields":[{"path":"$","type":"object"},{"path":"$.a","type":"number"},)"
              R"({"path":"$.a","type":"string"},{"path":"$.b","type":"object"},)"
              R"({"path":"$.b.c","type":"string"},{"path":"$.t","type":"array"},)"
              R"({"path":"$.t[*]","type":"number"},{"path":"$.t[*]","type":"string"}]})");

    VXLKivoColl *other = create("media", R"({"keyColumn":{"assignmentMethod":"CLIENT"},"mediaTypeColumn":{}})");
    // With another media type the content need not be JSON. The collection then has a document but
    // no JSON one, so the guide fails as for an empty collection.
    VXLKivoDoc *png = doc("\x89PNG", "p", "image/png");
    ASSERT_EQ(VXLKivoInsert(s.svc, other, png, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(VXLKivoDataGuideGet(s.svc, other, VXL_KIVO_DOC_FORMAT_TEXT, &guide, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 24801);
}

// Another user's collection is a table of that user's: without a grant it
// does not exist for the session, and each use needs its own privilege.
TEST_F(VxlKivoTest, AnotherUsersCollectionNeedsGrants)
{
    insert(create("shared"), R"({"a": 1})");
    // Another session sees only committed work, so the document has to be committed before jones
    // looks for it.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    ASSERT_EQ(VXLDatabaseUserCreate(env, error, connect.data(), vxlLength(connect), "jones", 5, "pw", 2, 0),
              VXL_SUCCESS);
    VxlTestSession jones = connectAs("jones", "pw");
    VXLKivoColl *coll = nullptr;
    ASSERT_EQ(VXLKivoCollOpen(jones.svc, "SCOTT.shared", 12, &coll, error, 0), VXL_SUCCESS);
    // Without any right the open answers as for a name that does not exist, so it does not give
    // away that the collection is there.
    EXPECT_EQ(coll, nullptr);
    ASSERT_EQ(sql(s.svc, "grant select on \"shared\" to jones"), 0) << vxlTestError(error).message;
    ASSERT_EQ(VXLKivoCollOpen(jones.svc, "SCOTT.shared", 12, &coll, error, 0), VXL_SUCCESS);
    ASSERT_NE(own(coll, VXL_HTYPE_KIVO_COLL), nullptr);
    uint64_t n = 0;
    // Called directly because count() would use the owner's session and test nothing about jones's
    // rights.
    ASSERT_EQ(VXLKivoDocCount(jones.svc, coll, nullptr, &n, error, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(n, 1u);
    // Without INSERT the table is not there for an insert, as in SQL.
    EXPECT_EQ(VXLKivoInsert(jones.svc, coll, doc("{}"), error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 942);
    ASSERT_EQ(sql(s.svc, "grant insert on \"shared\" to jones"), 0);
    // The call commits its own work; otherwise the owner's count below would still be 1.
    ASSERT_EQ(VXLKivoInsert(jones.svc, coll, doc("{}"), error, VXL_KIVO_ATOMIC_COMMIT), VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(count(coll), 2u);
    int dropped = 0;
    // The rights to read and insert do not include dropping the collection.
    EXPECT_EQ(VXLKivoCollDrop(jones.svc, coll, &dropped, error, 0), VXL_ERROR);
    EXPECT_EQ(dropped, 0);
    end(jones);
}

// Content in UTF-16 is detected and kept as UTF-8 JSON; a read-only
// collection refuses changes; a failed insert leaves the session's earlier
// work alone.
TEST_F(VxlKivoTest, EncodingsReadOnlyAndFailedCalls)
{
    VXLKivoColl *coll = create("enc");
    std::string utf16le;
    // For ASCII characters, little-endian UTF-16 is the byte followed by a zero: '{' becomes 7B
    // 00.
    for (char c : std::string(R"({"k": "v"})")) {
        utf16le += c;
        utf16le += '\0';
    }
    VXLKivoDoc *d = doc(utf16le);
    EXPECT_EQ(attr<uint16_t>(d, VXL_HTYPE_KIVO_DOC, VXL_ATTR_KIVO_JSON_CHARSET_ID), 2002);
    ASSERT_EQ(VXLKivoInsert(s.svc, coll, d, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(find(coll, nullptr, true), std::vector<std::string>{R"({"k": "v"})"});
    // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so no encoding is detected
    // and the id is 0.
    EXPECT_EQ(attr<uint16_t>(doc("\xc3\x28"), VXL_HTYPE_KIVO_DOC, VXL_ATTR_KIVO_JSON_CHARSET_ID), 0);

    // A failing insert takes nothing of the transaction with it.
    EXPECT_EQ(VXLKivoInsert(s.svc, coll, doc("{}", "given"), error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40656);
    // The first insert is still uncommitted here. It survives the failure of the second, and the
    // rollback below then removes it, leaving the collection in place but empty.
    EXPECT_EQ(count(coll), 1u);
    ASSERT_EQ(VXLTransRollback(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(count(coll), 0u);
    // With this flag the insert is committed at once, so the rollback after it has nothing to undo
    // and the document stays.
    ASSERT_EQ(VXLKivoInsert(s.svc, coll, doc("{}"), error, VXL_KIVO_ATOMIC_COMMIT), VXL_SUCCESS);
    ASSERT_EQ(VXLTransRollback(s.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(count(coll), 1u);

    VXLKivoColl *frozen = create("frozen", R"({"readOnly": true})");
    EXPECT_EQ(VXLKivoInsert(s.svc, frozen, doc("{}"), error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40654);
}

// Filters select documents in every kind of content column, beside keys
// (their numbered placeholders come first), with their order, in find,
// count and remove.
TEST_F(VxlKivoTest, FiltersSelectDocumentsOfEveryContentKind)
{
    int n = 0;
    for (const char *content : {"JSON", "CLOB", "BLOB"}) {
        std::string name = "filtered" + std::to_string(++n);
        VXLKivoColl *coll = create(name, std::string(R"({"keyColumn":{"assignmentMethod":"CLIENT"},)") +
                                             R"("contentColumn":{"sqlType":")" + content + "\"}}");
        // The ages are chosen to tell types apart: the number 41, the string "41" and the number
        // 7.
        insert(coll, R"({"name":"ann","age":41,"tags":["a","b"]})", "k1");
        insert(coll, R"({"name":"bob","age":"41"})", "k2");
        insert(coll, R"({"name":"cy","age":7,"address":[{"city":"Oslo"}]})", "k3");
        // Puts the filter on the options given, or on new ones, and returns them for use inside a
        // call. Passing existing options keeps what they already select, such as a list of keys.
        auto filtered = [&](const std::string &filter, VXLKivoOperOptions *o = nullptr) {
            o = o ? o : options();
            setText(o, VXL_HTYPE_KIVO_OPER_OPTIONS, VXL_ATTR_KIVO_FILTER, filter);
            return o;
        };
        using Keys = std::vector<std::string>;
        // Comparison respects type: the number 41 does not match the string "41" of k2.
        EXPECT_EQ(find(coll, filtered(R"({"age":41})")), Keys{"k1"}) << content;
        // Both conditions must hold. The first alone would also admit k3 with age 7.
        EXPECT_EQ(find(coll, filtered(R"({"age":{"$gt":5},"tags":"b"})")), Keys{"k1"}) << content;
        // The address is an array, and the path reaches into the objects that are its elements.
        EXPECT_EQ(find(coll, filtered(R"({"address.city":{"$startsWith":"O"}})")), Keys{"k3"}) << content;
        // Strings sort above numbers, so descending order puts "41" first, then 41, then 7.
        EXPECT_EQ(find(coll, filtered(R"({"$query":{"age":{"$exists":true}},"$orderby":{"age":-1}})")),
                  (Keys{"k2", "k1", "k3"}))
            << content;
        auto *keyed = options();
        const char *list[] = {"k2", "k3"};
        uint32_t lengths[] = {2, 2};
        ASSERT_EQ(VXLKivoOperKeysSet(keyed, list, lengths, 2, error, 0), VXL_SUCCESS);
        // The filter alone would match k1 and k3, the key list k2 and k3; only k3 is in both.
        EXPECT_EQ(find(coll, filtered(R"({"age":{"$in":[7,41]}})", keyed)), Keys{"k3"}) << content;
        EXPECT_EQ(count(coll, filtered(R"({"name":{"$regex":"^[ab]"}})")), 2u) << content;
        uint64_t removed = 0;
        // Here the string is asked for, so k2 is removed and k1 with the number 41 stays.
        ASSERT_EQ(VXLKivoRemove(s.svc, coll, filtered(R"({"age":"41"})"), &removed, error, 0), VXL_SUCCESS);
        EXPECT_EQ(removed, 1u) << content;
        uint64_t counted = 0;
        // A count with an unknown operator fails as a remove does, rather than ignoring the
        // condition and counting everything.
        EXPECT_EQ(VXLKivoDocCount(s.svc, coll, filtered(R"({"age":{"$foo":1}})"), &counted, error, 0),
                  VXL_ERROR);
        EXPECT_EQ(lastCode(), 40461) << content;
    }
}

} // namespace
