// Collections: creating, opening and listing them, the versions their
// operations need, the modes their flags become, the operation options
// record of older callers, the data guide, drop and truncate.
#include <functional>

#include "kivoTestSupport.h"

namespace {

TEST_F(ZelKivoTest, OpeningAMissingCollectionYieldsNone)
{
    // A pointer that is not null and is never followed: finding null afterwards proves that the
    // call wrote the result. A missing collection is reported this way with status 0, not as an
    // error.
    zelKivoColl *coll = reinterpret_cast<zelKivoColl *>(this);
    ASSERT_EQ(zelKivoDb_openCollection(db, "missing", 7, 0, &coll), 0)
            << lastMessage();
    EXPECT_EQ(coll, nullptr);

    ASSERT_NE(createCollection("present"), nullptr) << lastMessage();
    ASSERT_EQ(zelKivoDb_openCollection(db, "present", 7, 0, &coll), 0)
            << lastMessage();
    ASSERT_NE(keep(coll), nullptr);
    const char *value = nullptr;
    uint32_t valueLength = 0;
    ASSERT_EQ(zelKivoColl_getName(coll, &value, &valueLength), 0)
            << lastMessage();
    EXPECT_EQ(text(value, valueLength), "present");
    ASSERT_EQ(zelKivoColl_getMetadata(coll, &value, &valueLength), 0)
            << lastMessage();
    // Only the opening brace is compared, enough to show a JSON object without tying the test to
    // the metadata's details.
    EXPECT_EQ(text(value, valueLength).substr(0, 1), "{");
}

// The names of a listing, each read through its pointer and length.
std::vector<std::string> namesOf(const zelKivoCollNames &names)
{
    // The lengths are needed because the names lie back to back in one buffer, with no terminator
    // between them.
    std::vector<std::string> result;
    for (uint32_t i = 0; i < names.numNames; i++)
        result.emplace_back(names.names[i], names.nameLengths[i]);
    return result;
}

TEST_F(ZelKivoTest, NamesAreListedFromAStartNameUpToALimit)
{
    zelKivoCollNames names = {};
    // With no collections the listing succeeds and leaves both the count and the pointer empty.
    ASSERT_EQ(zelKivoDb_getCollectionNames(db, nullptr, 0, 0, 0, &names), 0)
            << lastMessage();
    EXPECT_EQ(names.numNames, 0u);
    EXPECT_EQ(names.names, nullptr);

    // Created out of order on purpose: the listings below must come back sorted, whatever the
    // order of creation.
    for (const char *name : { "collection", "c", "colour" })
        ASSERT_NE(createCollection(name), nullptr) << lastMessage();
    // A limit of 0 means no limit. The start name need not exist: "coll" sorts after "c" and
    // before "collection", so the listing begins with "collection", and "d" lies behind all three
    // and gives none.
    const struct {
        const char *startName;
        uint32_t limit;
        std::vector<std::string> expected;
    } cases[] = {
        { nullptr, 0, { "c", "collection", "colour" } },
        { nullptr, 2, { "c", "collection" } },
        { "coll", 0, { "collection", "colour" } },
        { "d", 0, {} },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(zelKivoDb_getCollectionNames(db, c.startName,
                zelTestDatabase::length(c.startName), c.limit, 0, &names), 0)
                << lastMessage();
        EXPECT_EQ(namesOf(names), c.expected) << c.limit;
        // one buffer: each name starts where the one before it ends
        for (uint32_t i = 1; i < names.numNames; i++)
            EXPECT_EQ(names.names[i], names.names[i - 1] +
                    names.nameLengths[i - 1]);
        // Freeing also clears the record, which lets the next case fill the same one again.
        ASSERT_EQ(zelKivoDb_freeCollectionNames(db, &names), 0);
        EXPECT_EQ(names.numNames, 0u);
        EXPECT_EQ(names.names, nullptr);
    }
}

// Enough names, and long enough ones, that the lengths and the buffer have
// to grow while they are gathered.
TEST_F(ZelKivoTest, ManyLongNamesGrowTheListing)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 260; i++) {
        char prefix[8];
        // The zero-padded number makes the sorted order equal the order of creation, so expected
        // needs no sorting. The prefix is 5 characters, "n007_" for example, and with 123 more
        // each name has 128 bytes, 33280 for all 260.
        snprintf(prefix, sizeof prefix, "n%03d_", i);
        expected.push_back(prefix + std::string(123, 'x'));
        zelKivoColl *coll = nullptr;
        ASSERT_EQ(zelKivoDb_createCollection(db, expected.back().data(),
                (uint32_t) expected.back().size(), nullptr, 0, 0, &coll), 0)
                << lastMessage();
        // Released at once, as only the name matters here; otherwise 260 handles would be open
        // together.
        EXPECT_EQ(zelKivoColl_release(coll), 0);
    }
    zelKivoCollNames names = {};
    ASSERT_EQ(zelKivoDb_getCollectionNames(db, nullptr, 0, 0, 0, &names), 0)
            << lastMessage();
    EXPECT_EQ(namesOf(names), expected);
    EXPECT_EQ(zelKivoDb_freeCollectionNames(db, &names), 0);
}

// A client version and the failure an operation meets there (none: it
// proceeds).
struct ClientCase {
    // Used as the rows of a version table, where a null failure means the call must succeed.
    int major, minor;
    const char *failure;    // the message's start, or none
};

TEST_F(ZelKivoTest, TruncateNeedsClient20_1)
{
    zelKivoColl *coll = createCollection("truncated");
    ASSERT_NE(coll, nullptr) << lastMessage();
    zelKivoDoc *doc = createDocument("{\"a\":1}");
    // Without a stored document the count of 0 at the end would prove nothing about truncate.
    ASSERT_EQ(zelKivoColl_insertOneWithOptions(coll, doc, nullptr, 0,
            nullptr), 0) << lastMessage();
    {
        // 19.20 has the higher minor number but the lower major one, so the check must compare the
        // major number first. The block limits this version to the refused call.
        zelTestClientVersion client(env(), 19, 20);
        EXPECT_EQ(zelKivoColl_truncate(coll), -1);
        EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at "
                "version 19.20 but version 20.1 or higher is needed",
                "check Varenta Client version"));
    }
    ASSERT_EQ(zelKivoColl_truncate(coll), 0) << lastMessage();
    // Starts at 1, so the expected 0 can only come from the call.
    uint64_t count = 1;
    ASSERT_EQ(zelKivoColl_getDocCount(coll, nullptr, 0, &count), 0)
            << lastMessage();
    EXPECT_EQ(count, 0u);
}

// Hints need a release that has them: 19.11 and later 19 releases, 21.3
// and later 21 releases, every release from 22 on.
TEST_F(ZelKivoTest, HintsNeedAReleaseThatHasThem)
{
    zelKivoColl *coll = createCollection("hinted");
    ASSERT_NE(coll, nullptr) << lastMessage();
    zelKivoOperOptions options = {};
    options.hint = "MONITOR";
    options.hintLength = 7;
    // The needed versions do not form one range: 20.9 is newer than 19.11 and still refused. The
    // pairs 19.10 and 19.11, 21.2 and 21.3 test both edges, and 23.0 shows that a minor number
    // below 3 does not count against a later major release. Only the first row spells out the
    // whole message.
    const ClientCase cases[] = {
        { 20, 9, "ZEL-1079: Varenta Client library is at version 20.9 but "
                "either version 19.11 (or later DBRU) or version 21.3 (or "
                "higher) is needed" },
        { 19, 10, "ZEL-1079" }, { 21, 2, "ZEL-1079" },
        { 19, 11, nullptr }, { 21, 3, nullptr }, { 23, 0, nullptr },
    };
    for (const auto &c : cases) {
        zelTestClientVersion client(env(), c.major, c.minor);
        zelKivoDocCursor *cursor = nullptr;
        int status = zelKivoColl_find(coll, &options, 0, &cursor);
        // Called whatever the status, so keep() also receives the null cursor of a refused find.
        keep(cursor);
        EXPECT_EQ(status, c.failure ? -1 : 0) << c.major << "." << c.minor
                << ": " << lastMessage();
        if (c.failure) {
            EXPECT_TRUE(failedWith(c.failure,
                    "check Varenta Client version"));
        }
    }
}

TEST_F(ZelKivoTest, FetchArraySizeNeedsClient19_5)
{
    zelKivoColl *coll = createCollection("fetched");
    ASSERT_NE(coll, nullptr) << lastMessage();
    zelKivoOperOptions options = {};
    // Any size other than the zero of an empty record makes the version matter; the call is
    // otherwise the same on both sides of the limit.
    options.fetchArraySize = 10;
    uint64_t count = 1;
    {
        zelTestClientVersion client(env(), 19, 4);
        EXPECT_EQ(zelKivoColl_getDocCount(coll, &options, 0, &count), -1);
        EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at "
                "version 19.4 but version 19.5 or higher is needed"));
    }
    // Declared after the block above has ended, so the two version overrides never overlap.
    zelTestClientVersion client(env(), 19, 5);
    ASSERT_EQ(zelKivoColl_getDocCount(coll, &options, 0, &count), 0)
            << lastMessage();
    EXPECT_EQ(count, 0u);
}

// A caller of interface 4.1 passes the options record without its hint:
// what lies behind the record is never read as one.
TEST_F(ZelKivoTest, OptionsOfAnOlderCallerEndBeforeTheHint)
{
    // A second context with its own connection, database and collection handles, because the
    // interface version belongs to the caller's context and the fixture's handles are those of a
    // current caller.
    zelContext *older = zelTest_createContext(1);
    ASSERT_NE(older, nullptr);
    zelConn *olderConn = nullptr;
    ASSERT_EQ(zelConn_create(older, zelTestDatabase::user,
            zelTestDatabase::length(zelTestDatabase::user),
            zelTestDatabase::password,
            zelTestDatabase::length(zelTestDatabase::password),
            database->name.data(), (uint32_t) database->name.size(), nullptr,
            nullptr, &olderConn), 0) << lastMessage();
    zelKivoDb *olderDb = nullptr;
    zelKivoColl *olderColl = nullptr;
    ASSERT_EQ(zelConn_getKivoDb(olderConn, &olderDb), 0) << lastMessage();
    ASSERT_EQ(zelKivoDb_createCollection(olderDb, "older", 5, nullptr, 0, 0,
            &olderColl), 0) << lastMessage();

    // the record as such a caller lays it out, followed by what would be
    // a hint in the current record
    zelKivoOperOptions record = {};
    record.hint = "MONITOR";
    record.hintLength = 7;
    uint64_t count = 1;
    {
        // At 20.1 a hint is refused, so the hint in the record works as a probe: had the driver
        // read it, this count would fail with ZEL-1079.
        zelTestClientVersion olderClient(olderConn->header.env, 20, 1);
        EXPECT_EQ(zelKivoColl_getDocCount(olderColl, &record, 0, &count), 0)
                << lastMessage();
        EXPECT_EQ(count, 0u);
    }

    // the same record from a current caller has its hint
    zelKivoColl *coll = createCollection("older");
    ASSERT_NE(coll, nullptr) << lastMessage();
    {
        // Same record, same client version and same collection name as above; only the caller's
        // context differs, so the refusal here shows that the record's hint would have been
        // noticed.
        zelTestClientVersion client(env(), 20, 1);
        EXPECT_EQ(zelKivoColl_getDocCount(coll, &record, 0, &count), -1);
        EXPECT_TRUE(failedWith("ZEL-1079"));
    }

    // Released from the inside out: the collection, its database handle, the connection, and last
    // the context they came from.
    EXPECT_EQ(zelKivoColl_release(olderColl), 0);
    EXPECT_EQ(zelKivoDb_release(olderDb), 0);
    EXPECT_EQ(zelConn_release(olderConn), 0);
    zelContext_destroy(older);
}

// the modes the library was last called with
uint32_t zelTestLastMode;

// Touches no index and reports one as dropped, so the test can also see that the output value
// reaches the caller.
int zelTestIndexDrop(VXLSvcCtx *, const char *, uint32_t, int *isDropped,
        VXLError *, uint32_t mode)
{
    zelTestLastMode = mode;
    *isDropped = 1;
    return VXL_SUCCESS;
}

int zelTestDocCount(VXLSvcCtx *, VXLKivoColl *, VXLKivoOperOptions *,
        uint64_t *count, VXLError *, uint32_t mode)
{
    zelTestLastMode = mode;
    *count = 0;
    return VXL_SUCCESS;
}

// records the mode and creates the collection without map mode, which
// would need a table of the test's own
int zelTestCollCreate(VXLSvcCtx *svc, const char *name, uint32_t nameLength,
        const char *metadata, uint32_t metadataLength, VXLKivoColl **coll,
        VXLError *error, uint32_t mode)
{
    // Recorded before the map bit is masked out, so the test sees the mode the driver sent, while
    // the forwarded call still makes a real collection for the handle checked at the end.
    zelTestLastMode = mode;
    return ZEL_TEST_VXL(VXLKivoCollCreateWithMetadata)(svc, name, nameLength,
            metadata, metadataLength, coll, error, mode & ~VXL_KIVO_MAP_MODE);
}

// Only the flag bits an operation knows reach the library, each as its
// mode bit.
TEST_F(ZelKivoTest, FlagsBecomeModes)
{
    zelKivoColl *coll = createCollection("flagged");
    ASSERT_NE(coll, nullptr) << lastMessage();
    zelTestVxlStandIn<decltype(&VXLKivoIndexDrop)> indexDrop(
            zelVxlSymbols.VXLKivoIndexDrop, zelTestIndexDrop);
    zelTestVxlStandIn<decltype(&VXLKivoDocCount)> docCount(
            zelVxlSymbols.VXLKivoDocCount, zelTestDocCount);
    zelTestVxlStandIn<decltype(&VXLKivoCollCreateWithMetadata)> collCreate(
            zelVxlSymbols.VXLKivoCollCreateWithMetadata, zelTestCollCreate);
    uint64_t count;
    zelKivoColl *mapped = nullptr;
    int isDropped = 0;
    // Flag 1 becomes mode 1 throughout. Mode 0x10000 comes from flag 2 when creating (3 is 1 + 2)
    // and from flag 4 when dropping an index (5 is 1 + 4). Dropping with flag 2 gives 0, and a
    // count keeps only flag 1, so 7 gives 1 and 6 gives 0.
    const struct {
        std::function<int()> call;
        uint32_t mode;
    } cases[] = {
        { [&] { return zelKivoDb_createCollection(db, "mapped", 6, nullptr, 0,
                3, &mapped); }, 0x10001 },
        { [&] { return zelKivoColl_dropIndex(coll, "i", 1, 5, &isDropped); },
                0x10001 },
        { [&] { return zelKivoColl_dropIndex(coll, "i", 1, 2, nullptr); }, 0 },
        { [&] { return zelKivoColl_getDocCount(coll, nullptr, 7, &count); },
                1 },
        { [&] { return zelKivoColl_getDocCount(coll, nullptr, 6, &count); },
                0 },
    };
    for (const auto &c : cases) {
        // A value no case expects. Starting from 0 would let a call that never reached the library
        // pass the cases whose mode is 0.
        zelTestLastMode = 0xffffffffu;
        ASSERT_EQ(c.call(), 0) << lastMessage();
        EXPECT_EQ(zelTestLastMode, c.mode);
    }
    EXPECT_EQ(isDropped, 1);
    EXPECT_NE(keep(mapped), nullptr);
}

// The database answers a collection without JSON documents with 24801,
// which is no failure.
TEST_F(ZelKivoTest, ACollectionWithoutADataGuideHasNone)
{
    zelKivoColl *coll = createCollection("guided");
    ASSERT_NE(coll, nullptr) << lastMessage();
    // Preset to something other than null, as with the missing collection above, so that null must
    // have been written by the call.
    zelKivoDoc *guide = reinterpret_cast<zelKivoDoc *>(this);
    ASSERT_EQ(zelKivoColl_getDataGuide(coll, 0, &guide), 0) << lastMessage();
    EXPECT_EQ(guide, nullptr);
    // The database's 24801 must not linger as the last error either, since the call reported
    // success.
    EXPECT_EQ(lastError().code, 0);

    zelKivoDoc *doc = createDocument("{\"name\":\"x\"}");
    ASSERT_EQ(zelKivoColl_insertOneWithOptions(coll, doc, nullptr, 0,
            nullptr), 0) << lastMessage();
    ASSERT_EQ(zelKivoColl_getDataGuide(coll, 0, &guide), 0) << lastMessage();
    ASSERT_NE(keep(guide), nullptr);
    const char *value = nullptr, *encoding = nullptr;
    uint32_t valueLength = 0;
    ASSERT_EQ(zelKivoDoc_getContent(guide, &value, &valueLength, &encoding),
            0) << lastMessage();
    // The guide describes the documents stored, so the field name of the one just inserted has to
    // appear in it.
    EXPECT_NE(text(value, valueLength).find("name"), std::string::npos);
    EXPECT_STREQ(encoding, "UTF-8");
}

TEST_F(ZelKivoTest, IndexesAreCreatedAndDroppedByName)
{
    zelKivoColl *coll = createCollection("indexed");
    ASSERT_NE(coll, nullptr) << lastMessage();
    std::string spec = "{\"name\":\"n_idx\",\"fields\":[{\"path\":\"n\"}]}";
    ASSERT_EQ(zelKivoColl_createIndex(coll, spec.data(),
            (uint32_t) spec.size(), 0), 0) << lastMessage();
    // A specification without fields passes through the driver, and the database refuses it, as
    // the ZKV- prefix shows. The null pointer with length 3 further down is caught by the driver's
    // own check and gets a ZEL- message.
    std::string bad = "{\"name\":\"bad\"}";
    EXPECT_EQ(zelKivoColl_createIndex(coll, bad.data(),
            (uint32_t) bad.size(), 0), -1);
    EXPECT_TRUE(failedWith("ZKV-", "create index"));
    EXPECT_EQ(zelKivoColl_createIndex(coll, nullptr, 3, 0), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter indexSpec",
            "check parameter indexSpec"));

    // The first round drops the index, the second finds none. Both succeed, and only isDropped
    // tells them apart; it starts at -1 so that either answer must have been written.
    for (int expected : { 1, 0 }) {
        int isDropped = -1;
        ASSERT_EQ(zelKivoColl_dropIndex(coll, "n_idx", 5, 0, &isDropped), 0)
                << lastMessage();
        EXPECT_EQ(isDropped, expected);
    }
}

TEST_F(ZelKivoTest, DropSaysWhetherTheCollectionExisted)
{
    zelKivoColl *coll = createCollection("dropped");
    ASSERT_NE(coll, nullptr) << lastMessage();
    int isDropped = 0;
    ASSERT_EQ(zelKivoColl_drop(coll, 0, &isDropped), 0) << lastMessage();
    EXPECT_EQ(isDropped, 1);
    // The handle still works after its collection is gone. isDropped holds 1 from the first drop,
    // so the 0 expected next has to come from this call.
    ASSERT_EQ(zelKivoColl_drop(coll, 0, &isDropped), 0) << lastMessage();
    EXPECT_EQ(isDropped, 0);
    // Opening by name confirms the drop independently of what isDropped said.
    zelKivoColl *reopened = reinterpret_cast<zelKivoColl *>(this);
    ASSERT_EQ(zelKivoDb_openCollection(db, "dropped", 7, 0, &reopened), 0);
    EXPECT_EQ(reopened, nullptr);
}

}  // namespace
