// Documents and cursors: what a new document sets, the encoding its
// content reports, storing documents one at a time and in bulk, replacing
// by version, and walking and closing cursors.
#include <functional>
#include <set>

#include "kivoTestSupport.h"

namespace {

// the document attributes set, in order
std::vector<uint32_t> zelTestDocSets;

// Adds the attribute id to zelTestDocSets when the handle is a document, then passes the call on
// with its arguments unchanged, so the driver keeps working while the order of its sets is
// recorded. The list is never emptied here: a test clears it right before the calls it wants to
// check.
int zelTestAttrSet(void *handle, uint32_t type, const void *value,
        uint32_t valueLength, uint32_t attribute, VXLError *error)
{
    // Without this condition an attribute set on another handle type would land in the list too
    // and upset the exact comparisons.
    if (type == VXL_HTYPE_KIVO_DOC)
        zelTestDocSets.push_back(attribute);
    return ZEL_TEST_VXL(VXLAttrSet)(handle, type, value, valueLength,
            attribute, error);
}

// the character set id documents report, and how often it was asked for
uint16_t zelTestCharsetId;
// Runs on until a test sets it back to 0, which has to happen just before the reads that are to be
// counted.
int zelTestCharsetReads;

// Answers the character set question for documents with zelTestCharsetId and counts it, without
// asking the library. A test can so choose the encoding a document reports while its content stays
// plain JSON text.
int zelTestAttrGet(const void *handle, uint32_t type, void *value,
        uint32_t *valueLength, uint32_t attribute, VXLError *error)
{
    // Both the handle type and the attribute must match; other attributes of a document still come
    // from the library.
    if (type == VXL_HTYPE_KIVO_DOC &&
            attribute == VXL_ATTR_KIVO_JSON_CHARSET_ID) {
        // The caller's buffer has to hold 16 bits, and valueLength is left as it was on this path.
        zelTestCharsetReads++;
        *static_cast<uint16_t *>(value) = zelTestCharsetId;
        return VXL_SUCCESS;
    }
    return ZEL_TEST_VXL(VXLAttrGet)(handle, type, value, valueLength,
            attribute, error);
}

// the metadata of a collection whose documents are read as text, with
// versions and timestamps
const char *const textContent = "{\"contentColumn\":{\"sqlType\":\"JSON\"},"
        "\"versionColumn\":{\"method\":\"UUID\"},\"lastModifiedColumn\":{},"
        "\"creationTimeColumn\":{}}";

// Adds one collection to the store of the base fixture, and helpers that turn driver results into
// C++ values. The handles these helpers obtain go through keep(), so TearDown of the base class
// releases them and a test must not release them itself.
class ZelKivoDocTest : public ZelKivoTest {
protected:
    // The base SetUp has to run first, because createCollection works on the db it fills in.
    void SetUp() override
    {
        ZelKivoTest::SetUp();
        coll = createCollection("docs", textContent);
        ASSERT_NE(coll, nullptr) << lastMessage();
    }

    // Stores a document and returns the stored one (key, version, no
    // content), or none.
    zelKivoDoc *insert(const std::string &content)
    {
        // createDocument has already kept doc, so the source and the stored document are two
        // handles, both released at the end.
        zelKivoDoc *doc = createDocument(content);
        zelKivoDoc *stored = nullptr;
        if (!doc || zelKivoColl_insertOneWithOptions(coll, doc, nullptr, 0,
                &stored) < 0)
            return nullptr;
        return keep(stored);
    }

    using Getter = int (*)(zelKivoDoc *, const char **, uint32_t *);
    // Calls one of the text getters, such as zelKivoDoc_getKey, and copies its pointer and length
    // into a string. A null value with length 0 gives "", so a test that compares with "" accepts
    // an absent text as well as an empty one. A failing getter is recorded as a test failure, but
    // the test runs on.
    std::string get(Getter getter, zelKivoDoc *doc)
    {
        const char *value = nullptr;
        uint32_t valueLength = 0;
        EXPECT_EQ(getter(doc, &value, &valueLength), 0) << lastMessage();
        return text(value, valueLength);
    }

    // Reads the content and, if asked, hands out the encoding name that came with it. The name is
    // passed on even when it is null, since null is a valid answer: character set id 0 gives it.
    std::string content(zelKivoDoc *doc, const char **encoding = nullptr)
    {
        const char *value = nullptr, *name = nullptr;
        uint32_t valueLength = 0;
        EXPECT_EQ(zelKivoDoc_getContent(doc, &value, &valueLength, &name), 0)
                << lastMessage();
        if (encoding)
            *encoding = name;
        return text(value, valueLength);
    }

    // The contents of every document a find with the options yields.
    std::vector<std::string> find(const zelKivoOperOptions *options)
    {
        zelKivoDocCursor *cursor = nullptr;
        std::vector<std::string> contents;
        EXPECT_EQ(zelKivoColl_find(coll, options, 0, &cursor), 0)
                << lastMessage();
        // After a failed find the cursor is still null, which keep() passes through without
        // recording it.
        if (!keep(cursor))
            return contents;
        zelKivoDoc *doc = nullptr;
        // Success with a null doc is how the cursor reports its end. A document is kept before its
        // content is read, so it is released even if the read fails.
        while (zelKivoDocCursor_getNext(cursor, 0, &doc) == 0 && doc)
            contents.push_back(content(keep(doc)));
        return contents;
    }

    // createCollection has kept it, so TearDown releases it and a test only borrows it.
    zelKivoColl *coll = nullptr;
};

// Watches the attribute sets through zelTestAttrSet for a document with content alone and for one
// with key, content and media type. The comparison is exact, so an extra, missing or reordered set
// fails it.
TEST_F(ZelKivoDocTest, ANewDocumentSetsOnlyWhatIsGiven)
{
    zelTestVxlStandIn<decltype(&VXLAttrSet)> standIn(zelVxlSymbols.VXLAttrSet,
            zelTestAttrSet);
    // The list is global and may hold sets of an earlier test.
    zelTestDocSets.clear();
    zelKivoDoc *doc = createDocument("{\"a\":1234}");
    ASSERT_NE(doc, nullptr) << lastMessage();
    // createDocument passes an empty key as a pointer that is not null with length 0, so it is the
    // length that makes the key count as not given. No media type is set either.
    EXPECT_EQ(zelTestDocSets, (std::vector<uint32_t> {
            VXL_ATTR_KIVO_DETECT_JSON_ENC, VXL_ATTR_KIVO_CONTENT }));
    EXPECT_EQ(get(zelKivoDoc_getKey, doc), "");
    const char *encoding = nullptr;
    EXPECT_EQ(content(doc, &encoding), "{\"a\":1234}");
    EXPECT_STREQ(encoding, "UTF-8");

    // Emptied again, or the two sets of the first document would stand before those of the second.
    zelTestDocSets.clear();
    zelKivoDoc *full = nullptr;
    ASSERT_EQ(zelKivoDb_createDocument(db, "k1", 2, "{}", 2,
            "application/json", 16, 0, &full), 0) << lastMessage();
    // Made by a direct call and not by createDocument, which has no media type parameter, so it
    // has to be kept by hand.
    keep(full);
    EXPECT_EQ(zelTestDocSets, (std::vector<uint32_t> { VXL_ATTR_KIVO_KEY,
            VXL_ATTR_KIVO_DETECT_JSON_ENC, VXL_ATTR_KIVO_CONTENT,
            VXL_ATTR_KIVO_MEDIA_TYPE }));
    EXPECT_EQ(get(zelKivoDoc_getKey, full), "k1");
    EXPECT_EQ(get(zelKivoDoc_getMediaType, full), "application/json");
}

// A document made from raw content reports the encoding the library gives
// it; documents read as text are UTF-8 without asking.
TEST_F(ZelKivoDocTest, ContentReportsItsEncoding)
{
    zelKivoDoc *doc = createDocument("{\"a\":1}");
    ASSERT_NE(doc, nullptr) << lastMessage();
    ASSERT_NE(insert("{\"b\":2}"), nullptr) << lastMessage();
    zelTestVxlStandIn<decltype(&VXLAttrGet)> standIn(zelVxlSymbols.VXLAttrGet,
            zelTestAttrGet);
    const struct {
        uint16_t charsetId;
        const char *encoding;
    } cases[] = {
        { 0, nullptr }, { 873, "UTF-8" }, { 2000, "UTF-16BE" },
        { 2002, "UTF-16LE" },
    };
    for (const auto &c : cases) {
        zelTestCharsetId = c.charsetId;
        // Starts as a text that is not expected in any case, so the driver has to write the name,
        // and for id 0 has to write null over it.
        const char *encoding = "unset";
        // The bytes are the same for each id: the id decides the name and converts nothing.
        EXPECT_EQ(content(doc, &encoding), "{\"a\":1}");
        EXPECT_STREQ(encoding, c.encoding) << c.charsetId;
    }

    zelTestCharsetId = 31;
    const char *value, *encoding;
    uint32_t valueLength;
    // Called directly because content() expects success and would report the wanted failure as a
    // broken test.
    EXPECT_EQ(zelKivoDoc_getContent(doc, &value, &valueLength, &encoding), -1);
    EXPECT_TRUE(failedWith("ZEL-1041: invalid character set id 31",
            "check charset"));

    // The id is still the refused 31 here. If the find asked for the character set of its
    // document, reading the content would fail and the count would no longer be 0.
    zelTestCharsetReads = 0;
    EXPECT_EQ(find(nullptr), (std::vector<std::string> { "{\"b\":2}" }));
    EXPECT_EQ(zelTestCharsetReads, 0);
}

// Walks three documents to the end, asks twice more, then closes. It keeps two states apart: at
// the end getNext succeeds with a null document, after the close it fails.
TEST_F(ZelKivoDocTest, ACursorYieldsNoneAtItsEndAndRefusesAfterClose)
{
    for (const char *content : { "{\"n\":1}", "{\"n\":2}", "{\"n\":3}" })
        ASSERT_NE(insert(content), nullptr) << lastMessage();
    zelKivoDocCursor *cursor = nullptr;
    ASSERT_EQ(zelKivoColl_find(coll, nullptr, 0, &cursor), 0)
            << lastMessage();
    keep(cursor);
    zelKivoDoc *doc = nullptr;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(zelKivoDocCursor_getNext(cursor, 0, &doc), 0)
                << lastMessage();
        // The next getNext overwrites doc, so the handle has to be kept now or nothing would
        // release it.
        ASSERT_NE(keep(doc), nullptr);
    }
    // doc still holds the third document, so null shows that the driver wrote it. The second round
    // checks that the end is stable and that asking past it is no error.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(zelKivoDocCursor_getNext(cursor, 0, &doc), 0)
                << lastMessage();
        EXPECT_EQ(doc, nullptr);
    }
    // Closing does not release: the cursor was kept, and TearDown still releases it after the
    // close.
    ASSERT_EQ(zelKivoDocCursor_close(cursor), 0) << lastMessage();
    EXPECT_EQ(zelKivoDocCursor_getNext(cursor, 0, &doc), -1);
    EXPECT_TRUE(failedWith("ZEL-1068: KIVO cursor was already closed",
            "check closed"));
    // A second close is refused with the same error as a read, not passed over as already done.
    EXPECT_EQ(zelKivoDocCursor_close(cursor), -1);
    EXPECT_TRUE(failedWith("ZEL-1068", "check closed"));
}

// A find that matches nothing is an empty result, not a closed cursor.
TEST_F(ZelKivoDocTest, AFindThatMatchesNothingIsAtItsEnd)
{
    ASSERT_NE(insert("{\"n\":1}"), nullptr) << lastMessage();
    zelKivoOperOptions options = {};
    options.key = "nothing";
    options.keyLength = 7;
    EXPECT_EQ(find(&options), std::vector<std::string> {});
    // find() keeps its cursor in cursors and does not return it. It is the only cursor of this
    // test so far, so back() is the one that has just reached its end.
    zelKivoDocCursor *cursor = cursors.back();
    // Success here shows that reaching the end had not closed the cursor; the getNext below then
    // fails because of this close.
    EXPECT_EQ(zelKivoDocCursor_close(cursor), 0) << lastMessage();
    zelKivoDoc *doc = nullptr;
    EXPECT_EQ(zelKivoDocCursor_getNext(cursor, 0, &doc), -1);
    EXPECT_TRUE(failedWith("ZEL-1068"));

    // The address of the test object serves only as a value that is not null and is never
    // followed. findOne has to replace it with null when nothing matches.
    zelKivoDoc *found = reinterpret_cast<zelKivoDoc *>(this);
    ASSERT_EQ(zelKivoColl_findOne(coll, &options, 0, &found), 0)
            << lastMessage();
    EXPECT_EQ(found, nullptr);
}

// What the store handed out outlives its connection, refuses work once the
// connection is closed, and is freed without leaks.
TEST_F(ZelKivoDocTest, DocumentsOfAClosedConnectionAreNotConnected)
{
    // The document, the cursor and the collection are all obtained before the close. Each is then
    // used once and must fail with the same error, and TearDown afterwards expects their releases
    // to return 0.
    zelKivoDoc *stored = insert("{\"n\":1}");
    ASSERT_NE(stored, nullptr) << lastMessage();
    zelKivoDocCursor *cursor = nullptr;
    ASSERT_EQ(zelKivoColl_find(coll, nullptr, 0, &cursor), 0)
            << lastMessage();
    keep(cursor);
    // TearDown of the fixture does not close conn itself, and it releases cursors, documents,
    // collections and the store in that order, here on a connection that is already closed.
    ASSERT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();

    const char *value;
    uint32_t valueLength;
    EXPECT_EQ(zelKivoDoc_getKey(stored, &value, &valueLength), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connection"));
    zelKivoDoc *doc = nullptr;
    EXPECT_EQ(zelKivoDocCursor_getNext(cursor, 0, &doc), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connection"));
    uint64_t count;
    EXPECT_EQ(zelKivoColl_getDocCount(coll, nullptr, 0, &count), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connection"));
}

// The insert hands out a second document with the generated key, version and timestamps, and
// writes none of this back to the document passed in. The version and both timestamps exist
// because textContent asks for those columns.
TEST_F(ZelKivoDocTest, InsertAndGetLeavesTheCallersDocumentAsItWas)
{
    zelKivoDoc *doc = createDocument("{\"n\":1}");
    zelKivoDoc *stored = nullptr;
    ASSERT_EQ(zelKivoColl_insertOneWithOptions(coll, doc, nullptr, 0,
            &stored), 0) << lastMessage();
    ASSERT_NE(keep(stored), nullptr);
    // Still "" after the insert, so the key the store generated has to be read from stored.
    EXPECT_EQ(get(zelKivoDoc_getKey, doc), "");
    EXPECT_EQ(content(doc), "{\"n\":1}");
    EXPECT_NE(get(zelKivoDoc_getKey, stored), "");
    EXPECT_NE(get(zelKivoDoc_getVersion, stored), "");
    EXPECT_NE(get(zelKivoDoc_getCreatedOn, stored), "");
    EXPECT_NE(get(zelKivoDoc_getLastModified, stored), "");
}

// Save needs 19.9; the result forms given options need a release of the
// two-way rule, and without options they do not.
TEST_F(ZelKivoDocTest, StoringChecksTheClientVersion)
{
    // One document is passed to all the calls below; this is possible because storing does not
    // change it.
    zelKivoDoc *doc = createDocument("{\"n\":1}");
    zelKivoOperOptions options = {};
    zelKivoDoc *stored = nullptr;
    {
        // The block ends the pretended version 19.8 before the next one starts, so the second
        // object saves and later puts back the real version information.
        zelTestClientVersion client(env(), 19, 8);
        EXPECT_EQ(zelKivoColl_saveWithOptions(coll, doc, nullptr, 0,
                nullptr), -1);
        EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at "
                "version 19.8 but version 19.9 or higher is needed"));
    }
    // Holds until the end of the test body, and is undone before TearDown releases the handles.
    zelTestClientVersion client(env(), 20, 1);
    EXPECT_EQ(zelKivoColl_insertOneWithOptions(coll, doc, &options, 0,
            &stored), -1);
    EXPECT_TRUE(failedWith("ZEL-1079", "check Varenta Client version"));
    // The address of the single handle serves as an array of one document.
    EXPECT_EQ(zelKivoColl_insertManyWithOptions(coll, 1, &doc, &options, 0,
            &stored), -1);
    EXPECT_TRUE(failedWith("ZEL-1079", "check Varenta Client version"));
    // options without a result are ignored
    EXPECT_EQ(zelKivoColl_insertOneWithOptions(coll, doc, &options, 0,
            nullptr), 0) << lastMessage();
    ASSERT_EQ(zelKivoColl_insertOneWithOptions(coll, doc, nullptr, 0,
            &stored), 0) << lastMessage();
    keep(stored);
    // The refusal needs both an options pointer and a result pointer; the call just after drops
    // the options and succeeds on the same client version.
    EXPECT_EQ(zelKivoColl_saveWithOptions(coll, doc, &options, 0, &stored),
            -1);
    EXPECT_TRUE(failedWith("ZEL-1079", "check Varenta Client version"));
    // stored still holds the document of the insert, which was kept. Without the reset, a save
    // that wrote nothing would pass the check below and the old handle would be kept, and
    // released, twice.
    stored = nullptr;
    ASSERT_EQ(zelKivoColl_saveWithOptions(coll, doc, nullptr, 0, &stored), 0)
            << lastMessage();
    ASSERT_NE(keep(stored), nullptr);
    EXPECT_NE(get(zelKivoDoc_getKey, stored), "");
}

// counts the library's bulk inserts
int zelTestBulkInserts;

// Counts the call and reports success without storing anything or passing it on. A count of 0
// therefore means that the driver gave up before it reached the library.
int zelTestBulkInsert(VXLSvcCtx *, VXLKivoColl *, VXLKivoDoc **, uint32_t,
        VXLKivoOutOptions *, VXLError *, uint32_t)
{
    zelTestBulkInserts++;
    return VXL_SUCCESS;
}

// Sends a zero count, a missing array and an array with a wrong handle, and expects each to be
// refused before VXLKivoBulkInsert is called.
TEST_F(ZelKivoDocTest, BulkInsertRefusesBadArgumentsFirst)
{
    zelKivoDoc *doc = createDocument("{}");
    // The second element is a collection handle passed off as a document. The calls with a count
    // of 0 and 1 do not reach it; the count of 2 does.
    zelKivoDoc *docs[] = { doc, reinterpret_cast<zelKivoDoc *>(coll) };
    zelTestVxlStandIn<decltype(&VXLKivoBulkInsert)> standIn(
            zelVxlSymbols.VXLKivoBulkInsert, zelTestBulkInsert);
    zelTestBulkInserts = 0;
    EXPECT_EQ(zelKivoColl_insertManyWithOptions(coll, 0, docs, nullptr, 0,
            nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1031: array size cannot be zero",
            "check num documents"));
    EXPECT_EQ(zelKivoColl_insertManyWithOptions(coll, 1, nullptr, nullptr, 0,
            nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter docs cannot be a NULL "
            "pointer", "check parameter docs"));
    // The first document is valid and the second is not, so the whole array has to be checked
    // before the library gets any of it.
    EXPECT_EQ(zelKivoColl_insertManyWithOptions(coll, 2, docs, nullptr, 0,
            nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1002: invalid zelKivoDoc handle",
            "check document"));
    EXPECT_EQ(zelTestBulkInserts, 0);
}

// A bulk insert that fails part way keeps the documents before the one
// that failed, says how many in its offset and returns no documents.
TEST_F(ZelKivoDocTest, BulkInsertFailingPartWayKeepsWhatWentBefore)
{
    // This local vector hides the fixture's docs. createDocument still records the handles in the
    // fixture's own vector, so they are released at the end.
    std::vector<zelKivoDoc *> docs;
    for (const char *content : { "{\"n\":1}", "{\"n\":2}", "not json",
            "{\"n\":4}" })
        docs.push_back(createDocument(content));
    // Runs once without and once with room for the results, since the offset and the documents
    // kept must be the same for both forms.
    for (bool withResults : { false, true }) {
        std::vector<zelKivoDoc *> inserted(docs.size(), nullptr);
        // Each round starts with an empty collection; otherwise the two documents of the first
        // round would make the second count 4.
        ASSERT_EQ(zelKivoColl_truncate(coll), 0) << lastMessage();
        EXPECT_EQ(zelKivoColl_insertManyWithOptions(coll,
                (uint32_t) docs.size(), docs.data(), nullptr, 0,
                withResults ? inserted.data() : nullptr), -1);
        // The bad document has index 2, so the offset is both its index and the number of
        // documents stored before it.
        EXPECT_EQ(lastError().offset, 2u) << lastMessage();
        // Not even the two documents that were stored are handed out, so after a failure there is
        // nothing to release.
        EXPECT_EQ(inserted, std::vector<zelKivoDoc *>(docs.size(), nullptr));
        uint64_t count = 0;
        ASSERT_EQ(zelKivoColl_getDocCount(coll, nullptr, 0, &count), 0)
                << lastMessage();
        EXPECT_EQ(count, 2u);
    }
    // the caller's documents are untouched
    EXPECT_EQ(content(docs[2]), "not json");
}

// Each slot of the result array must be filled with a document of its own, which the caller then
// has to release.
TEST_F(ZelKivoDocTest, BulkInsertReturnsOneStoredDocumentPerDocument)
{
    std::vector<zelKivoDoc *> docs;
    for (const char *content : { "{\"n\":1}", "{\"n\":2}", "{\"n\":3}" })
        docs.push_back(createDocument(content));
    std::vector<zelKivoDoc *> inserted(docs.size(), nullptr);
    ASSERT_EQ(zelKivoColl_insertManyWithOptions(coll, (uint32_t) docs.size(),
            docs.data(), nullptr, 0, inserted.data()), 0) << lastMessage();
    // A set drops duplicates, so three entries prove three different keys; a handle returned twice
    // would leave fewer.
    std::set<std::string> keys;
    for (zelKivoDoc *doc : inserted) {
        ASSERT_NE(keep(doc), nullptr);
        keys.insert(get(zelKivoDoc_getKey, doc));
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(find(nullptr).size(), 3u);
}

// The keys, key, skip and limit of the options each narrow what an
// operation works on.
TEST_F(ZelKivoDocTest, OptionsSelectTheDocuments)
{
    // keys[0] belongs to the document with n 1 and keys[4] to the one with n 5. The options below
    // point into these strings, so the vector must not change once they are set up.
    std::vector<std::string> keys;
    for (int i = 1; i <= 5; i++) {
        zelKivoDoc *stored = insert("{\"n\":" + std::to_string(i) + "}");
        ASSERT_NE(stored, nullptr) << lastMessage();
        keys.push_back(get(zelKivoDoc_getKey, stored));
    }
    const char *twoKeys[] = { keys[0].data(), keys[2].data() };
    uint32_t twoLengths[] = { (uint32_t) keys[0].size(),
            (uint32_t) keys[2].size() };
    // Selects the documents with n 1 and n 3. It is used first for a find and later for the
    // remove.
    zelKivoOperOptions byKeys = {};
    byKeys.numKeys = 2;
    byKeys.keys = twoKeys;
    byKeys.keyLengths = twoLengths;
    // Each case starts from zeroed options, sets its fields and says how many of the five
    // documents remain. The filter n > 3 leaves 4 and 5, so 2; skip 1 leaves 4.
    const struct {
        const char *what;
        std::function<void(zelKivoOperOptions &)> set;
        size_t found;
    } cases[] = {
        { "keys", [&](zelKivoOperOptions &o) { o = byKeys; }, 2 },
        { "key", [&](zelKivoOperOptions &o) {
                o.key = keys[1].data();
                o.keyLength = (uint32_t) keys[1].size(); }, 1 },
        { "filter", [](zelKivoOperOptions &o) {
                o.filter = "{\"n\":{\"$gt\":3}}";
                o.filterLength = (uint32_t) strlen(o.filter); }, 2 },
        { "skip", [](zelKivoOperOptions &o) { o.skip = 1; }, 4 },
        { "limit", [](zelKivoOperOptions &o) { o.limit = 2; }, 2 },
        { "skip and limit", [](zelKivoOperOptions &o) {
                // Skipping 4 of 5 leaves one document, so the limit of 3 is not reached. Applying
                // the limit first would leave nothing after the skip.
                o.skip = 4;
                o.limit = 3; }, 1 },
    };
    for (const auto &c : cases) {
        zelKivoOperOptions options = {};
        c.set(options);
        EXPECT_EQ(find(&options).size(), c.found) << c.what;
    }

    uint64_t count = 0;
    // Has to come after the finds, which count on five documents. It takes away n 1 and n 3, so
    // the count that follows is 3.
    ASSERT_EQ(zelKivoColl_remove(coll, &byKeys, 0, &count), 0)
            << lastMessage();
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(zelKivoColl_getDocCount(coll, nullptr, 0, &count), 0)
            << lastMessage();
    EXPECT_EQ(count, 3u);

    zelKivoOperOptions badFilter = {};
    badFilter.filter = "{\"n\":{\"$near\":1}}";
    badFilter.filterLength = (uint32_t) strlen(badFilter.filter);
    // An operator the store does not know fails the count, and the error names the operator, so
    // the text has come through from the store to the driver's message.
    EXPECT_EQ(zelKivoColl_getDocCount(coll, &badFilter, 0, &count), -1);
    EXPECT_TRUE(failedWith("ZKV-", "get document count"));
    EXPECT_NE(lastMessage().find("$near"), std::string::npos);

    zelKivoOperOptions missingKeys = {};
    // One key is announced but keys stays null, which is refused and not taken as a selection
    // without keys.
    missingKeys.numKeys = 1;
    EXPECT_EQ(zelKivoColl_getDocCount(coll, &missingKeys, 0, &count), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter keys", "check parameter keys"));
}

// the document formats finds asked for
std::vector<uint32_t> zelTestDocFormats;

// Records the format the driver asked for and passes the find on unchanged, so the cursor it
// returns is a real one.
int zelTestFind(VXLSvcCtx *svc, VXLKivoColl *coll,
        VXLKivoOperOptions *options, uint32_t docFormat,
        VXLKivoDocCursor **cursor, VXLError *error, uint32_t mode)
{
    zelTestDocFormats.push_back(docFormat);
    return ZEL_TEST_VXL(VXLKivoFind)(svc, coll, options, docFormat, cursor,
            error, mode);
}

// A collection of binary content is read as stored, and its documents
// report the encoding the library gives them.
TEST_F(ZelKivoDocTest, BinaryContentIsReadAsStored)
{
    // The second collection differs from coll in the type of its content column. createCollection
    // keeps it for release.
    zelKivoColl *binary = createCollection("binary",
            "{\"contentColumn\":{\"sqlType\":\"BLOB\"}}");
    ASSERT_NE(binary, nullptr) << lastMessage();
    ASSERT_EQ(zelKivoColl_insertOneWithOptions(binary,
            createDocument("{\"b\":1}"), nullptr, 0, nullptr), 0)
            << lastMessage();
    ASSERT_NE(insert("{\"t\":1}"), nullptr) << lastMessage();

    // This local name hides the fixture's find(), so the loop below opens its cursors itself.
    zelTestVxlStandIn<decltype(&VXLKivoFind)> find(zelVxlSymbols.VXLKivoFind,
            zelTestFind);
    zelTestVxlStandIn<decltype(&VXLAttrGet)> attrGet(
            zelVxlSymbols.VXLAttrGet, zelTestAttrGet);
    zelTestDocFormats.clear();
    zelTestCharsetReads = 0;
    // The stored bytes stay as they are; this only makes a document that asks for its character
    // set report UTF-16LE.
    zelTestCharsetId = 2002;
    for (zelKivoColl *c : { binary, coll }) {
        zelKivoDocCursor *cursor = nullptr;
        zelKivoDoc *doc = nullptr;
        ASSERT_EQ(zelKivoColl_find(c, nullptr, 0, &cursor), 0)
                << lastMessage();
        keep(cursor);
        ASSERT_EQ(zelKivoDocCursor_getNext(cursor, 0, &doc), 0)
                << lastMessage();
        ASSERT_NE(keep(doc), nullptr);
        const char *encoding = nullptr;
        // The returned text is not compared, but content() still checks that the read succeeds.
        content(doc, &encoding);
        EXPECT_STREQ(encoding, c == binary ? "UTF-16LE" : "UTF-8");
    }
    // The loop visits the binary collection first, so its format has to come first.
    EXPECT_EQ(zelTestDocFormats, (std::vector<uint32_t> {
            VXL_KIVO_DOC_FORMAT_BINARY, VXL_KIVO_DOC_FORMAT_TEXT }));
    // Two documents were read and one question was asked: the text document got its UTF-8 without
    // it.
    EXPECT_EQ(zelTestCharsetReads, 1);
}

// Optimistic locking: a replace that names a stale version replaces
// nothing and changes nothing.
TEST_F(ZelKivoDocTest, AStaleReplaceChangesNothing)
{
    // The key and version are copied into strings that the options point to, so both must live as
    // long as the options are used. The same options serve all three replaces; the first one makes
    // their version stale.
    zelKivoDoc *stored = insert("{\"v\":1}");
    ASSERT_NE(stored, nullptr) << lastMessage();
    std::string key = get(zelKivoDoc_getKey, stored);
    std::string version = get(zelKivoDoc_getVersion, stored);
    zelKivoOperOptions options = {};
    options.key = key.data();
    options.keyLength = (uint32_t) key.size();
    options.version = version.data();
    options.versionLength = (uint32_t) version.size();

    int replaced = 0;
    zelKivoDoc *result = nullptr;
    ASSERT_EQ(zelKivoColl_replaceOne(coll, &options,
            createDocument("{\"v\":2}"), 0, &replaced, &result), 0)
            << lastMessage();
    // The stored version matched. The replacement gets a new version, which is what makes the next
    // replace with the old one miss.
    EXPECT_EQ(replaced, 1);
    ASSERT_NE(keep(result), nullptr);
    EXPECT_NE(get(zelKivoDoc_getVersion, result), version);

    // A pointer that is not null, never followed, shows that the driver clears the result when
    // nothing was replaced.
    result = reinterpret_cast<zelKivoDoc *>(this);
    // A stale version is no error: the call returns 0, and a caller learns of the conflict only
    // from replaced, which goes from 1 to 0 here.
    ASSERT_EQ(zelKivoColl_replaceOne(coll, &options,
            createDocument("{\"v\":3}"), 0, &replaced, &result), 0)
            << lastMessage();
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(zelKivoColl_replaceOne(coll, &options,
            createDocument("{\"v\":3}"), 0, &replaced, nullptr), 0)
            << lastMessage();
    EXPECT_EQ(replaced, 0);

    // With the version still set the find would look for the old one. By key alone it returns v 2,
    // so neither attempt with v 3 was stored.
    options.version = nullptr;
    options.versionLength = 0;
    EXPECT_EQ(find(&options), (std::vector<std::string> { "{\"v\":2}" }));
}

}  // namespace
