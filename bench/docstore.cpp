// docstore.cpp - the document store: a bulk insert of small JSON documents
// (documents/s, beside the engine's own insert of the same rows), and a
// filtered find over them without and with an index on the field.
#include "benchSupport.h"

#include <sqlite3.h>
#include <unistd.h>

namespace {

// bulkInsert and engineInsert both commit once per batch of this size, so the two rates carry the
// same number of commits: 5 for the 5,000 documents of a quick run.
constexpr uint32_t batchSize = 1000;
// main expects exactly total / groups hits, so both totals must stay multiples of this and the
// group in its filter must stay below it.
constexpr int groups = 100; // a filter on "group" selects 1 % of the documents

// The text depends on i alone, so the library and the engine store identical documents. For
// example, 42 gives {"id":42,"group":42,"name":"user42","active":false}.
std::string document(uint32_t i)
{
    return "{\"id\":" + std::to_string(i) + ",\"group\":" + std::to_string(i % groups) +
           ",\"name\":\"user" + std::to_string(i) + "\",\"active\":" + (i % 2 ? "true" : "false") + "}";
}

// A session of the database's administrator straight on the library.
class benchSession {
public:
    // The order matters: alloc needs the environment, check needs the error handle, and the server
    // and session must be set on the service context, with the credentials on the session, before
    // the logon.
    explicit benchSession(const benchDatabase &db)
    {
        VXLEnvNlsCreate(&env, VXL_MODE_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                        VXL_CHARSET_UTF8, VXL_CHARSET_UTF8);
        error = static_cast<VXLError *>(alloc(VXL_HTYPE_ERROR));
        auto *server = static_cast<VXLServer *>(alloc(VXL_HTYPE_SERVER));
        svc = static_cast<VXLSvcCtx *>(alloc(VXL_HTYPE_SVCCTX));
        auto *session = static_cast<VXLSession *>(alloc(VXL_HTYPE_SESSION));
        check(VXLServerAttach(server, error, db.connectString.data(), uint32_t(db.connectString.size()), 0),
              "attach");
        VXLAttrSet(svc, VXL_HTYPE_SVCCTX, server, 0, VXL_ATTR_SERVER, error);
        VXLAttrSet(svc, VXL_HTYPE_SVCCTX, session, 0, VXL_ATTR_SESSION, error);
        VXLAttrSet(session, VXL_HTYPE_SESSION, db.user.data(), uint32_t(db.user.size()), VXL_ATTR_USERNAME, error);
        VXLAttrSet(session, VXL_HTYPE_SESSION, db.password.data(), uint32_t(db.password.size()),
                   VXL_ATTR_PASSWORD, error);
        check(VXLSessionBegin(svc, error, session, VXL_CRED_PASSWORD, VXL_AUTH_DEFAULT), "logon");
    }
    ~benchSession() { VXLHandleFree(env, VXL_HTYPE_ENV); }

    void *alloc(uint32_t type)
    {
        void *handle = nullptr;
        if (VXLHandleAlloc(env, &handle, type, 0, nullptr) != VXL_SUCCESS)
            bench_fail("handle", std::to_string(type));
        return handle;
    }

    void check(int status, const char *what) const
    {
        // VXL_NO_DATA passes like success. Any other status ends the program with the text read
        // from the error handle, so callers have no failure to handle after a check.
        if (status == VXL_SUCCESS || status == VXL_NO_DATA)
            return;
        char message[512] = "";
        int32_t code = 0;
        VXLErrorGet(error, 1, nullptr, &code, message, sizeof message, VXL_HTYPE_ERROR);
        bench_fail(what, message);
    }

    VXLEnv *env = nullptr;
    VXLError *error = nullptr;
    VXLSvcCtx *svc = nullptr;
};

// Inserts `total` documents in bulk, a batch at a time, each committed.
double bulkInsert(benchSession &s, VXLKivoColl *coll, uint32_t total)
{
    // One set of handles serves every batch: each round overwrites their content, and allocating
    // and freeing them stays outside the timing.
    std::vector<VXLKivoDoc *> docs(batchSize);
    for (VXLKivoDoc *&doc : docs)
        doc = static_cast<VXLKivoDoc *>(s.alloc(VXL_HTYPE_KIVO_DOC));
    double elapsed = 0;
    for (uint32_t done = 0; done < total; done += batchSize) {
        // The last batch may be short: a total of 2,500 would go in as 1,000, 1,000 and 500, and
        // the handles past count are left out of that call.
        uint32_t count = std::min(batchSize, total - done);
        for (uint32_t i = 0; i < count; i++) {
            std::string content = document(done + i);
            VXLAttrSet(docs[i], VXL_HTYPE_KIVO_DOC, content.data(), uint32_t(content.size()),
                       VXL_ATTR_KIVO_CONTENT, s.error);
        }
        // Only the bulk call is on the clock. Building the JSON and setting it on the handles
        // happens before it.
        double start = bench_now();
        s.check(VXLKivoBulkInsert(s.svc, coll, docs.data(), count, nullptr, s.error,
                                  VXL_KIVO_ATOMIC_COMMIT),
                "bulk insert");
        elapsed += bench_now() - start;
    }
    for (VXLKivoDoc *doc : docs)
        VXLHandleFree(doc, VXL_HTYPE_KIVO_DOC);
    return total / elapsed;
}

// One find by filter, reading every document it selects; their count.
uint32_t findGroup(benchSession &s, VXLKivoColl *coll, VXLKivoOperOptions *options)
{
    VXLKivoDocCursor *cursor = nullptr;
    s.check(VXLKivoFind(s.svc, coll, options, VXL_KIVO_DOC_FORMAT_TEXT, &cursor, s.error, 0), "find");
    uint32_t found = 0;
    VXLKivoDoc *doc = nullptr;
    // Any status other than success ends the loop, without going through check. A read that
    // stopped early would show up as a count that differs from the one main expects.
    while (cursor && VXLKivoDocGetNext(s.svc, cursor, &doc, s.error, 0) == VXL_SUCCESS) {
        found++;
        VXLHandleFree(doc, VXL_HTYPE_KIVO_DOC);
    }
    if (cursor)
        VXLHandleFree(cursor, VXL_HTYPE_KIVO_DOC_CURSOR);
    return found;
}

// The engine alone: the same documents as rows of a table keyed by random
// keys of the same form, on a database set up as the library's in-memory
// ones are.
double engineInsert(uint32_t total)
{
    // The process id in the name keeps runs side by side apart. /dev/shm is backed by memory on
    // Linux, which keeps the disk out of the figure; /tmp is used only where it is not writable.
    std::string path = "/dev/shm/bench-docstore-" + std::to_string(getpid()) + ".db";
    if (access("/dev/shm", W_OK) != 0)
        path = "/tmp/bench-docstore-" + std::to_string(getpid()) + ".db";
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // With synchronous off the engine does not wait for data to reach the disk. The text primary
    // key adds an index that the random keys hit in scattered places.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                 "CREATE TABLE d(id TEXT PRIMARY KEY, doc BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO d VALUES (?1, ?2)", -1, &insert, nullptr);
    double start = bench_now();
    for (uint32_t done = 0; done < total; done += batchSize) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (uint32_t i = done; i < std::min(total, done + batchSize); i++) {
            char key[33];
            // Two numbers of 16 hex digits make 32 characters, and the array's 33rd byte holds the
            // terminator. The cast comes before the multiplication, so the product is computed in
            // 64 bits and not cut to 32. A repeated key would break the primary key and end the
            // run at the step below.
            std::snprintf(key, sizeof key, "%016llX%016llX", (unsigned long long) std::rand(),
                          (unsigned long long) std::rand() * 2654435761u);
            std::string content = document(i);
            // SQLITE_TRANSIENT makes the engine take its own copies, because key and content end
            // with this iteration while the statement keeps its bindings.
            sqlite3_bind_text(insert, 1, key, 32, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, content.data(), int(content.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                bench_fail("engine insert", sqlite3_errmsg(db));
            // Without the reset the engine would refuse the next row's binds on a statement that
            // has already been stepped.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    double rate = total / (bench_now() - start);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // The empty suffix is the database file itself, the others are what WAL mode puts beside it.
    // The engine usually removes those on closing, so a failing unlink is ignored.
    for (const char *suffix : {"", "-wal", "-shm"})
        unlink((path + suffix).c_str());
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = bench_isQuick(argc, argv);
    uint32_t total = quick ? 5000 : 100000;
    int runs = quick ? 3 : 5;
    // Declared before the session so that it is destroyed after it: the session's environment is
    // freed first, then the database is dropped.
    benchDatabase db("bench_docstore");
    benchSession s(db);
    VXLKivoColl *coll = nullptr;
    s.check(VXLKivoCollCreateWithMetadata(s.svc, "docs", 4, nullptr, 0, &coll, s.error, 0), "create");

    double inserted = bulkInsert(s, coll, total);
    double engine = engineInsert(total);
    std::printf("bulk insert of %u documents (batches of %u): %.0f documents/s (engine alone %.0f rows/s, %.2fx)\n",
                total, batchSize, inserted, engine, inserted / engine);

    auto *options = static_cast<VXLKivoOperOptions *>(s.alloc(VXL_HTYPE_KIVO_OPER_OPTIONS));
    const std::string filter = "{\"group\": 42}";
    VXLAttrSet(options, VXL_HTYPE_KIVO_OPER_OPTIONS, filter.data(), uint32_t(filter.size()),
               VXL_ATTR_KIVO_FILTER, s.error);
    uint32_t found = 0;
    // This has to run before the index is created. The same options and the same find are timed
    // again afterwards, so the index is the only thing changed between the two medians.
    double scan = bench_median(runs, [&] { found = findGroup(s, coll, options); });
    const std::string spec = R"({"name": "docs_group", "fields": [{"path": "group", "datatype": "number"}]})";
    s.check(VXLKivoIndexCreate(s.svc, coll, spec.data(), uint32_t(spec.size()), s.error, 0), "index");
    uint32_t foundIndexed = 0;
    double indexed = bench_median(runs, [&] { foundIndexed = findGroup(s, coll, options); });
    // Group 42 holds the ids 42, 142, 242 and so on, which is 50 of 5,000 documents or 1,000 of
    // 100,000. A wrong or differing count ends the program before any find time is printed.
    if (found != total / groups || foundIndexed != found)
        bench_fail("find", std::to_string(found) + " and " + std::to_string(foundIndexed) + " found");
    std::printf("find %s over %u documents (%u found): without an index %.2f ms (%.0f documents/s "
                "examined), with an index %.2f ms (%.0f documents/s found, %.1fx)\n",
                filter.c_str(), total, found, scan * 1e3, total / scan, indexed * 1e3, found / indexed,
                scan / indexed);
    VXLHandleFree(coll, VXL_HTYPE_KIVO_COLL);
    return 0;
}
