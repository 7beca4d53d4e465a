// kivoTestSupport.h - what the document-store suites share: a connection
// with its store, collections and documents released at the end, and a
// client version the driver sees for the length of a test.
#ifndef KIVO_TEST_SUPPORT_H
#define KIVO_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "zelKivo.h"
#include "zelTestSupport.h"

// Makes the driver see another client library version for the length of a
// test; the library itself stays as it is.
class zelTestClientVersion {
public:
    zelTestClientVersion(zelEnv *env, int major, int minor)
        : env(env), saved(env->versionInfo), version(*env->versionInfo)
    {
        version.major = major;
        version.minor = minor;
        env->versionInfo = &version;
    }
    ~zelTestClientVersion()
    {
        env->versionInfo = saved;
    }

    zelTestClientVersion(const zelTestClientVersion &) = delete;
    zelTestClientVersion &operator=(const zelTestClientVersion &) = delete;

private:
    zelEnv *env;
    const zelVersionInfo *saved;
    zelVersionInfo version;
};

// A test with a connection and its document store.
class ZelKivoTest : public ZelDatabaseTest {
protected:
    void SetUp() override
    {
        ZelDatabaseTest::SetUp();
        conn = connect();
        ASSERT_NE(conn, nullptr) << lastMessage();
        ASSERT_EQ(zelConn_getKivoDb(conn, &db), 0) << lastMessage();
    }

    void TearDown() override
    {
        for (zelKivoDocCursor *cursor : cursors)
            EXPECT_EQ(zelKivoDocCursor_release(cursor), 0);
        for (zelKivoDoc *doc : docs)
            EXPECT_EQ(zelKivoDoc_release(doc), 0);
        for (zelKivoColl *coll : colls)
            EXPECT_EQ(zelKivoColl_release(coll), 0);
        if (db) {
            EXPECT_EQ(zelKivoDb_release(db), 0);
        }
        ZelDatabaseTest::TearDown();
    }

    // A collection of the metadata given (none: the default one), released
    // at the end.
    zelKivoColl *createCollection(const std::string &name,
            const std::string &metadata = "")
    {
        zelKivoColl *coll = nullptr;
        if (zelKivoDb_createCollection(db, name.data(),
                (uint32_t) name.size(), metadata.data(),
                (uint32_t) metadata.size(), 0, &coll) < 0)
            return nullptr;
        return keep(coll);
    }

    // A document not yet stored, released at the end.
    zelKivoDoc *createDocument(const std::string &content,
            const std::string &key = "")
    {
        zelKivoDoc *doc = nullptr;
        if (zelKivoDb_createDocument(db, key.data(), (uint32_t) key.size(),
                content.data(), (uint32_t) content.size(), nullptr, 0, 0,
                &doc) < 0)
            return nullptr;
        return keep(doc);
    }

    zelKivoColl *keep(zelKivoColl *coll)
    {
        if (coll)
            colls.push_back(coll);
        return coll;
    }
    zelKivoDoc *keep(zelKivoDoc *doc)
    {
        if (doc)
            docs.push_back(doc);
        return doc;
    }
    zelKivoDocCursor *keep(zelKivoDocCursor *cursor)
    {
        if (cursor)
            cursors.push_back(cursor);
        return cursor;
    }

    // A text the driver returned as pointer and length.
    static std::string text(const char *value, uint32_t valueLength)
    {
        return std::string(value ? value : "", valueLength);
    }

    zelEnv *env() { return conn->header.env; }

    zelConn *conn = nullptr;
    zelKivoDb *db = nullptr;
    std::vector<zelKivoColl *> colls;
    std::vector<zelKivoDoc *> docs;
    std::vector<zelKivoDocCursor *> cursors;
};

#endif // KIVO_TEST_SUPPORT_H
