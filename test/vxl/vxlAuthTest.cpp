// Logons: passwords, privileges, external credentials, password changes,
// the memory of proven passwords, re-hashes at logon, and the life of
// standalone sessions and servers.
#include "vxlAuth.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbTestSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Drives logons through the public handle calls and checks the outcome from two more sides: the
// user's record in the catalog and the database's store of proven passwords. database() resolves a
// name, stored() uses it to read a record, and remembered() needs both, while logOn() runs a whole
// logon as a client would. All of them work through the one error handle and the connect string
// the fixture holds, so an error code has to be read before the next call that is given that
// handle.
class VxlAuth : public VxlDbTest {
protected:
    // Uses EXPECT_EQ because the ASSERT macros return without a value and can't stand in a
    // function that returns one. A failed resolve is therefore recorded and the function still
    // returns.
    VxlDatabaseRef database(const std::string &name)
    {
        VxlDatabaseRef found;
        EXPECT_EQ(vxlDatabase_resolve(error, name, found), VXL_SUCCESS);
        return found;
    }

    // The catalog's record of a user now, read on a connection of its own.
    VxlUserRecord stored(const std::string &user, const std::string &name = "")
    {
        // An empty `name` means the fixture's own database.
        VxlDatabaseRef db = database(name.empty() ? connect : name);
        VxlUserRecord record;
        bool found = false;
        // `found` is not looked at: a missing user still counts as a successful read, and the
        // record then keeps the id 0 that remembered() tests for.
        EXPECT_EQ(vxlCatalog_findUser(error, *db, user, record, found), VXL_SUCCESS);
        return record;
    }

    // Whether a database remembers `password` as proven for `user`.
    bool remembered(const std::string &user, const std::string &password,
                    const std::string &name = "")
    {
        VxlDatabaseRef db = database(name.empty() ? connect : name);
        VxlSecret secret(password.data(), password.size());
        VxlUserRecord record = stored(user, name);
        // The record is read afresh on each call, so the answer depends on the hash the catalog
        // holds now, not on the one at the time of the logon. A dropped user has id 0 and is
        // reported as not remembered without asking the store.
        return record.id != 0 && db->provenKeys().proven(record, db->provenKeys().proof(user, secret));
    }

    // Logs on and off; the code of the logon's error, 0 on success.
    int32_t logOn(const std::string &user, const std::string &password)
    {
        VxlTestSession s = prepare(user, password);
        if (begin(s) != VXL_SUCCESS) {
            // The code is saved before the detach, which is given the same error handle. A refused
            // logon leaves the server attached, so it is detached here; after a successful one
            // end() does both.
            int32_t code = lastCode();
            VXLServerDetach(s.server, error, 0);
            return code;
        }
        end(s);
        return 0;
    }
};

TEST_F(VxlAuth, LogonsSucceedOnlyWithTheRightPasswordAndGrantedPrivileges)
{
    // A name of this length gets the code 972, not the 1017 of an unknown user.
    const std::string longName(129, 'x');
    struct Case {
        std::string user, password;
        uint32_t mode;
        int32_t code;
    } cases[] = {
        {"scott", "tiger", 0, 0},
        {"SCOTT", "tiger", VXL_AUTH_STMT_CACHE, 0},
        {"scott", "TIGER", 0, 1017},
        {"nobody", "tiger", 0, 1017},
        {"scott", "", 0, 1017},
        {"", "", 0, 1017},
        {"\"scott\"", "tiger", 0, 1017}, // quoted: the name in lower case
        {"\"SCOTT\"", "tiger", 0, 0},
        {"admin", "secret", VXL_AUTH_SYSDBA, 0},
        {"admin", "secret", VXL_AUTH_SYSOPER | VXL_AUTH_SYSASM | VXL_AUTH_SYSKM, 0},
        {"scott", "tiger", VXL_AUTH_SYSDBA, 1031},
        {"scott", "tiger", VXL_AUTH_SYSBACKUP, 1031},
        {"admin", "secret", VXL_AUTH_PRELIM, 1031}, // preliminary needs SYSDBA or SYSOPER
        {"admin", "wrong", VXL_AUTH_SYSDBA, 1017},
        {longName, "x", 0, 972},
    };
    std::string wrongPassword, wrongUser;
    for (const Case &c : cases) {
        VxlTestSession s = prepare(c.user, c.password);
        int result = begin(s, c.mode);
        // lastCode() is asked only after a failure; success counts as 0, which lets one column of
        // the table hold both outcomes.
        EXPECT_EQ(result == VXL_SUCCESS ? 0 : lastCode(), c.code) << c.user << "/" << c.password;
        std::string message = vxlTestError(error).message;
        // No message may contain the password that was tried. Empty passwords are left out because
        // find("") matches at position 0 in any text, and successful cases because they have no
        // error of their own.
        if (!c.password.empty() && c.code) {
            EXPECT_EQ(message.find(c.password), std::string::npos) << message;
        }
        if (c.user == "scott" && c.password == "TIGER")
            wrongPassword = message;
        if (c.user == "nobody")
            wrongUser = message;
        if (result == VXL_SUCCESS)
            end(s);
    }
    EXPECT_EQ(wrongPassword, "ZKV-01017: invalid user name or password; logon denied");
    // A wrong password and an unknown user must read exactly alike, or the message would tell a
    // caller which user names exist.
    EXPECT_EQ(wrongUser, wrongPassword);
}

TEST_F(VxlAuth, SessionKnowsItsUserAndPrivileges)
{
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    VxlTestSession plain = connectAs("scott", "tiger");
    // The logon gave the name as admin; unquoted names are folded to upper case, so the session
    // reports ADMIN.
    EXPECT_EQ(value(dba.svc, "select sys_context('userenv', 'session_user')"), "ADMIN");
    EXPECT_EQ(value(dba.svc, "select sys_context('USERENV', 'ISDBA')"), "TRUE");
    EXPECT_EQ(value(plain.svc, "select sys_context('USERENV', 'ISDBA')"), "FALSE");
    EXPECT_EQ(value(plain.svc, "select sys_context('USERENV', 'AUTHENTICATION_METHOD')"),
              "PASSWORD");
    // Both sessions are still open here, which is why their ids have to differ. Compare them
    // before either one ends.
    EXPECT_NE(value(dba.svc, "select sys_context('USERENV', 'SID')"),
              value(plain.svc, "select sys_context('USERENV', 'SID')"));
    end(dba);
    end(plain);
}

TEST_F(VxlAuth, PasswordChangesAsACall)
{
    // The session belongs to scott, yet the calls below also name nobody and admin: the user whose
    // password changes is the one in the call, not the one logged on.
    VxlTestSession s = connectAs("scott", "tiger");
    struct Case {
        const char *user, *oldPassword, *newPassword;
        int32_t code;
    } cases[] = {
        {"scott", "wrong", "lion", 1017}, {"nobody", "tiger", "lion", 1017},
        {"scott", "tiger", "", 988},      {"scott", "tiger", "lion", 0},
        {"scott", "tiger", "puma", 1017}, // the old password is gone
        {"admin", "secret", "hidden", 0}, // knowing the old one is what counts
    };
    // The order of the cases matters, since they share one catalog. The fourth turns tiger into
    // lion, so the fifth, which still gives tiger as the old password, gets 1017. The third has
    // the right old password, so only its empty new one can be the cause of 988.
    for (const Case &c : cases) {
        int result = VXLPasswordChange(s.svc, error, c.user, vxlLength(c.user), c.oldPassword,
                                       vxlLength(c.oldPassword), c.newPassword,
                                       vxlLength(c.newPassword), 0);
        EXPECT_EQ(result == VXL_SUCCESS ? 0 : lastCode(), c.code) << c.user << " " << c.newPassword;
    }
    end(s);
    VxlTestSession old = prepare("scott", "tiger");
    EXPECT_EQ(begin(old), VXL_ERROR);
    VXLServerDetach(old.server, error, 0);
    VxlTestSession renewed = connectAs("scott", "lion");
    end(renewed);
}

TEST_F(VxlAuth, PasswordChangeCanEstablishTheSession)
{
    // The handles carry no user or password, as the password change itself supplies them when it
    // also begins the session.
    VxlTestSession s = prepare("", "");
    EXPECT_EQ(VXLPasswordChange(s.svc, error, "admin", 5, "wrong", 5, "new", 3,
                                VXL_PWCHG_BEGIN_SESSION | VXL_PWCHG_SYSDBA),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 1017);
    // The old password is right but scott lacks SYSDBA. The logon as scott with tiger at the end
    // of the test proves that the refused call changed nothing.
    EXPECT_EQ(VXLPasswordChange(s.svc, error, "scott", 5, "tiger", 5, "lion", 4,
                                VXL_PWCHG_BEGIN_SESSION | VXL_PWCHG_SYSDBA),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 1031); // and the password stayed
    // Uses the same handles as the two refused calls, so a failed attempt must leave them fit for
    // another.
    ASSERT_EQ(VXLPasswordChange(s.svc, error, "admin", 5, "secret", 6, "new", 3,
                                VXL_PWCHG_BEGIN_SESSION | VXL_PWCHG_SYSDBA),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(value(s.svc, "select sys_context('USERENV', 'ISDBA')"), "TRUE");
    end(s);
    VxlTestSession scott = connectAs("scott", "tiger");
    end(scott);
    VxlTestSession admin = connectAs("admin", "new", VXL_AUTH_SYSDBA);
    end(admin);
}

TEST_F(VxlAuth, ProvenPasswordsAreRememberedUntilTheUsersHashChanges)
{
    // This session stays open throughout and runs the statements that change SCOTT, so its own
    // logon is not touched by them.
    VxlTestSession dba = connectAs("admin", "secret", VXL_AUTH_SYSDBA);
    EXPECT_FALSE(remembered("SCOTT", "tiger"));
    EXPECT_EQ(logOn("scott", "TIGER"), 1017);
    EXPECT_FALSE(remembered("SCOTT", "TIGER"));
    EXPECT_EQ(logOn("scott", "tiger"), 0);
    EXPECT_TRUE(remembered("SCOTT", "tiger"));
    EXPECT_EQ(logOn("scott", "TIGER"), 1017); // a wrong password is checked in full
    EXPECT_TRUE(remembered("SCOTT", "tiger"));

    // Each step changes SCOTT; what the memory and logons say after it.
    struct Step {
        const char *sql;   // run by the administrator, or none for a password change
        const char *before; // remembered before the step
        bool kept;          // still remembered after it
        const char *after;  // the password that logs on afterwards, if any
    } steps[] = {
        {"grant sysoper to scott", "tiger", true, "tiger"},
        {"alter user scott identified by lion", "tiger", false, "lion"},
        {nullptr, "lion", false, "tiger"}, // VXLPasswordChange lion -> tiger
        {"drop user scott", "tiger", false, nullptr},
        {"create user scott identified by tiger", nullptr, false, "tiger"},
    };
    // The steps form a chain and can't be reordered: each `before` is the password that the
    // previous step's logon left in the memory. For example, the second step ends with a logon as
    // lion, and the third expects lion to be forgotten.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.sql ? step.sql : "password change");
        if (step.sql) {
            EXPECT_EQ(sql(dba.svc, step.sql), 0) << vxlTestError(error).message;
        } else {
            VxlTestSession s = connectAs("scott", "lion");
            EXPECT_EQ(VXLPasswordChange(s.svc, error, "scott", 5, "lion", 4, "tiger", 5, 0),
                      VXL_SUCCESS);
            end(s);
        }
        if (step.before) {
            // The memory is asked before any logon, since a successful logon would itself add the
            // password and hide a lost entry.
            EXPECT_EQ(remembered("SCOTT", step.before), step.kept);
            if (!step.kept) {
                // A forgotten password must also fail in a real logon. After the drop the code is
                // the same 1017, now because the user is gone.
                EXPECT_EQ(logOn("scott", step.before), 1017);
            }
        }
        if (step.after) {
            EXPECT_EQ(logOn("scott", step.after), 0);
            EXPECT_TRUE(remembered("SCOTT", step.after));
        }
    }

    // A hash changed behind the library's back (another process) is not
    // proven by what was remembered for the old one.
    VxlPasswordHash puma;
    ASSERT_EQ(vxlCatalog_hashPassword(error, VxlSecret("puma", 4), puma), VXL_SUCCESS);
    sqlite3 *connection = nullptr;
    ASSERT_EQ(database(connect)->openConnection(error, VxlConnectionUse::library, &connection),
              VXL_SUCCESS);
    sqlite3_stmt *update = nullptr;
    // Only salt and hash are replaced; the iteration count in the row stays. The logon as puma
    // below can pass only because puma was hashed at that same count.
    ASSERT_EQ(sqlite3_prepare_v2(connection,
                                 "UPDATE vxl_user SET salt = ?1, hash = ?2 WHERE name = 'SCOTT'",
                                 -1, &update, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC makes SQLite use the buffers in place without a copy, so `puma` must stay
    // alive and unchanged until the statement has run.
    sqlite3_bind_blob(update, 1, puma.salt.data(), 16, SQLITE_STATIC);
    sqlite3_bind_blob(update, 2, puma.hash.data(), 32, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    // The statement has to be finalized first, as sqlite3_close refuses with SQLITE_BUSY while one
    // is still open.
    sqlite3_finalize(update);
    sqlite3_close(connection);
    // The last step's logon had put tiger in the memory, and no library call has removed it since.
    // It stops counting because the record read now has another hash.
    EXPECT_FALSE(remembered("SCOTT", "tiger"));
    EXPECT_EQ(logOn("scott", "tiger"), 1017);
    EXPECT_EQ(logOn("scott", "puma"), 0);
    end(dba);
}

TEST_F(VxlAuth, EachDatabaseRemembersOnlyItsOwnLogons)
{
    // Both databases have an ADMIN with the password secret, so a memory shared between them would
    // show up as a wrong answer for the second.
    const std::string other = connect + "_other";
    ASSERT_EQ(VXLDatabaseCreate(env, error, other.data(), vxlLength(other), "admin", 5, "secret",
                                6, nullptr, 0, 0),
              VXL_SUCCESS);
    EXPECT_EQ(logOn("admin", "secret"), 0);
    EXPECT_TRUE(remembered("ADMIN", "secret"));
    EXPECT_FALSE(remembered("ADMIN", "secret", other));
    VxlSecret secret("secret", 6);
    // Even the proof of the same user and password differs between databases, so an entry from one
    // would not match in the other.
    EXPECT_NE(database(connect)->provenKeys().proof("ADMIN", secret),
              database(other)->provenKeys().proof("ADMIN", secret));
    EXPECT_EQ(VXLDatabaseDrop(env, error, other.data(), vxlLength(other), 0), VXL_SUCCESS);
}

TEST_F(VxlAuth, LogonsRehashOldHashesAtTheCurrentCountWhenTheCatalogIsFree)
{
    VxlUserRecord created = stored("SCOTT");
    EXPECT_EQ(created.iterations, 1000u);
    // SCOTT was created at 1000 iterations; from here on new hashes are to cost 3000, which makes
    // the stored one outdated.
    ScopedSetting iterations("VXL_PASSWORD_ITERATIONS", "3000");

    // Another session's open write transaction: the logon goes on without
    // waiting, and the hash stays as it was.
    VxlTestSession writer = connectAs("admin", "secret");
    // The insert is left uncommitted on purpose. SQLite allows one writer at a time, so the
    // re-hash can't get its write lock until the commit below.
    ASSERT_EQ(sql(writer.svc, "create table w(x); insert into w values(1)"), 0);
    EXPECT_EQ(logOn("scott", "tiger"), 0);
    EXPECT_EQ(stored("SCOTT").hash, created.hash);
    ASSERT_EQ(VXLTransCommit(writer.svc, error, 0), VXL_SUCCESS);

    EXPECT_EQ(logOn("scott", "tiger"), 0);
    VxlUserRecord rehashed = stored("SCOTT");
    EXPECT_EQ(rehashed.iterations, 3000u);
    EXPECT_NE(rehashed.salt, created.salt);
    // Derives the hash again from the stored salt at 3000 iterations, which proves that salt,
    // count and hash were replaced together and belong to the same password.
    EXPECT_EQ(rehashed.hash, vxlPassword_derive(VxlSecret("tiger", 5), rehashed.salt, 3000));
    // remembered() compares with the current record, so the logon must have noted the password
    // against the new hash, not the one it replaced.
    EXPECT_TRUE(remembered("SCOTT", "tiger"));
    EXPECT_EQ(logOn("scott", "tiger"), 0);
    EXPECT_EQ(logOn("scott", "lion"), 1017);
    EXPECT_EQ(stored("SCOTT").hash, rehashed.hash); // at the current count: left alone

    // A count lowered since is followed too.
    ScopedSetting lowered("VXL_PASSWORD_ITERATIONS", "2000");
    // The password is already remembered here, so the count has to be compared even when the
    // memory has proven the logon.
    EXPECT_EQ(logOn("scott", "tiger"), 0);
    EXPECT_EQ(stored("SCOTT").iterations, 2000u);
    end(writer);
}

TEST_F(VxlAuth, FailedChecksOfKnownAndUnknownUsersCostTheCurrentCount)
{
    ScopedSetting iterations("VXL_PASSWORD_ITERATIONS", "2000");
    VxlSecret right("tiger", 5), wrong("lion", 4);
    // A null record stands for an unknown user. The check still spends the full current count, so
    // the time taken does not show that the name is missing.
    VxlPasswordCheck unknown = vxlAuth_checkPassword(nullptr, wrong);
    EXPECT_FALSE(unknown.matches);
    EXPECT_EQ(unknown.iterations, 2000u);
    struct Case {
        uint32_t stored, failedCost;
    } cases[] = {
        {1000, 2000}, // older and lower: padded to what an unknown user costs
        {1999, 2000},
        {2000, 2000},
        {4000, 4000}, // made before the setting was lowered: its own count
    };
    // A failed check costs the larger of the stored and the current count, a passed one just the
    // stored count. With 1000 stored and 2000 set, lion costs 2000 and tiger 1000; with 4000
    // stored, both cost 4000.
    for (const Case &c : cases) {
        VxlUserRecord user;
        // The salt goes in before the hash is derived from it. These records exist only in memory
        // and never reach the catalog.
        user.salt[0] = 7;
        user.iterations = c.stored;
        user.hash = vxlPassword_derive(right, user.salt, c.stored);
        VxlPasswordCheck failed = vxlAuth_checkPassword(&user, wrong);
        VxlPasswordCheck passed = vxlAuth_checkPassword(&user, right);
        EXPECT_FALSE(failed.matches);
        EXPECT_EQ(failed.iterations, c.failedCost) << c.stored;
        EXPECT_TRUE(passed.matches);
        EXPECT_EQ(passed.iterations, c.stored);
    }
}

TEST_F(VxlAuth, ConcurrentLogonsNeverFindTheDatabaseLocked)
{
    constexpr int THREADS = 8, LOGONS = 150;
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex firstLock;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&] {
            // Each thread has an error handle of its own, so one thread's failure can't overwrite
            // the message of another. The environment is the only handle they share.
            void *handle = nullptr;
            VXLHandleAlloc(env, &handle, VXL_HTYPE_ERROR, 0, nullptr);
            VXLError *own = static_cast<VXLError *>(handle);
            for (int i = 0; i < LOGONS; i++) {
                void *server = nullptr, *svc = nullptr, *session = nullptr;
                VXLHandleAlloc(env, &server, VXL_HTYPE_SERVER, 0, nullptr);
                VXLHandleAlloc(env, &svc, VXL_HTYPE_SVCCTX, 0, nullptr);
                VXLHandleAlloc(env, &session, VXL_HTYPE_SESSION, 0, nullptr);
                // The chain stops at the first call that fails, so `own` still describes that call
                // when its message is read below.
                bool ok =
                    VXLServerAttach(static_cast<VXLServer *>(server), own, connect.data(),
                                    vxlLength(connect), 0) == VXL_SUCCESS &&
                    VXLAttrSet(svc, VXL_HTYPE_SVCCTX, server, 0, VXL_ATTR_SERVER, own) ==
                        VXL_SUCCESS &&
                    VXLAttrSet(svc, VXL_HTYPE_SVCCTX, session, 0, VXL_ATTR_SESSION, own) ==
                        VXL_SUCCESS &&
                    VXLAttrSet(session, VXL_HTYPE_SESSION, "scott", 5,
                               VXL_ATTR_USERNAME, own) == VXL_SUCCESS &&
                    VXLAttrSet(session, VXL_HTYPE_SESSION, "tiger", 5,
                               VXL_ATTR_PASSWORD, own) == VXL_SUCCESS &&
                    VXLSessionBegin(static_cast<VXLSvcCtx *>(svc), own,
                                    static_cast<VXLSession *>(session), VXL_CRED_PASSWORD,
                                    0) == VXL_SUCCESS &&
                    VXLSessionEnd(static_cast<VXLSvcCtx *>(svc), own,
                                  static_cast<VXLSession *>(session), 0) == VXL_SUCCESS &&
                    VXLServerDetach(static_cast<VXLServer *>(server), own, 0) == VXL_SUCCESS;
                // The counter goes up only when a round failed, and as it is atomic exactly one
                // thread sees 0 and stores its message. The lock guards the string itself.
                if (!ok && failures++ == 0) {
                    std::lock_guard guard(firstLock);
                    firstFailure = vxlTestError(own).message;
                }
                VXLHandleFree(session, VXL_HTYPE_SESSION);
                VXLHandleFree(svc, VXL_HTYPE_SVCCTX);
                VXLHandleFree(server, VXL_HTYPE_SERVER);
            }
            VXLHandleFree(own, VXL_HTYPE_ERROR);
        });
    // All threads are joined before `firstFailure` is read, which is why the check below needs no
    // lock.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << firstFailure;
}

TEST_F(VxlAuth, ExternalCredentialsNeedTheTestControlAndProxiesAGrant)
{
    VxlTestSession s = prepare("", "");
    EXPECT_EQ(begin(s, 0, VXL_CRED_EXTERNAL), VXL_ERROR);
    EXPECT_EQ(vxlTestError(error).message,
              "ZKV-01004: external authentication is not enabled for this database");
    // An empty answer means that the control accepted the command. From here on this database
    // takes scott as the external user.
    EXPECT_EQ(control(env, VXL_HTYPE_ENV, "database " + connect + " external user scott"), "");
    ASSERT_EQ(begin(s, 0, VXL_CRED_EXTERNAL), VXL_SUCCESS) << vxlTestError(error).message;
    // No name was set on the session handle; SCOTT comes from the control alone.
    EXPECT_EQ(value(s.svc, "select sys_context('USERENV','SESSION_USER') || ' ' ||"
                           " sys_context('USERENV','AUTHENTICATION_METHOD')"),
              "SCOTT EXTERNAL");
    end(s);

    // "[admin]": a session as ADMIN for the external user, who needs the grant.
    VxlTestSession proxy = prepare("[admin]", "");
    EXPECT_EQ(begin(proxy, 0, VXL_CRED_EXTERNAL), VXL_ERROR);
    EXPECT_EQ(lastCode(), 28150);
    VxlTestSession admin = connectAs("admin", "secret");
    // The grant is on admin and names scott: it lets scott open sessions as ADMIN, not the
    // reverse.
    EXPECT_EQ(sql(admin.svc, "alter user admin grant connect through scott"), 0);
    // Same handles and same name as in the attempt refused with 28150, so the grant is what makes
    // the difference.
    ASSERT_EQ(begin(proxy, 0, VXL_CRED_EXTERNAL), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(value(proxy.svc, "select sys_context('USERENV','SESSION_USER') || '/' ||"
                               " sys_context('USERENV','PROXY_USER')"),
              "ADMIN/SCOTT");
    end(proxy);
    end(admin);
    VxlTestSession plain = prepare("scott", "");
    EXPECT_EQ(begin(plain, 0, VXL_CRED_EXTERNAL), VXL_ERROR); // no brackets
    EXPECT_EQ(lastCode(), 1017);
}

TEST_F(VxlAuth, ServersAndSessionsRefuseCallsOutOfOrder)
{
    // prepare() has already attached the server but begun no session, the state that the first
    // calls below rely on.
    VxlTestSession s = prepare("scott", "tiger");
    EXPECT_EQ(VXLServerAttach(s.server, error, connect.data(), vxlLength(connect), 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21601);
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1012);
    // An unknown mode bit and, next, an unknown credential kind are refused with different codes.
    // Neither starts a session, as the plain begin after them has to succeed.
    EXPECT_EQ(begin(s, 0x1000000), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21506);
    EXPECT_EQ(begin(s, 0, 7), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21607);
    ASSERT_EQ(begin(s), VXL_SUCCESS);
    EXPECT_EQ(begin(s), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21604);
    EXPECT_EQ(VXLServerDetach(s.server, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21603);
    uint32_t status = 0;
    EXPECT_EQ(VXLAttrGet(s.server, VXL_HTYPE_SERVER, &status, nullptr, VXL_ATTR_SERVER_STATUS,
                         error),
              VXL_SUCCESS);
    // The refused detach must have left the server attached for the session that is still open.
    EXPECT_EQ(status, VXL_SERVER_CONNECTED);
    // The password of a session handle can be set but not read back.
    const char *password = nullptr;
    EXPECT_EQ(VXLAttrGet(s.session, VXL_HTYPE_SESSION, &password, nullptr, VXL_ATTR_PASSWORD,
                         error),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21606);
    end(s);
    EXPECT_EQ(VXLAttrGet(s.server, VXL_HTYPE_SERVER, &status, nullptr, VXL_ATTR_SERVER_STATUS,
                         error),
              VXL_SUCCESS);
    // end() closed the session and detached the server too, so ending the session again is now out
    // of order.
    EXPECT_EQ(status, VXL_SERVER_NOT_CONNECTED);
    EXPECT_EQ(VXLSessionEnd(s.svc, error, s.session, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21605);
    VXLSvcCtx *empty = alloc<VXLSvcCtx>(VXL_HTYPE_SVCCTX);
    // This service context never had a server set, which is reported before the session can begin.
    EXPECT_EQ(VXLSessionBegin(empty, error, s.session, VXL_CRED_PASSWORD, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21600);
    // A service context passed off as a session is recognised by its handle type. The result is
    // VXL_INVALID_HANDLE rather than VXL_ERROR, so no code is read from the error handle.
    EXPECT_EQ(VXLSessionBegin(empty, error, reinterpret_cast<VXLSession *>(s.svc),
                              VXL_CRED_PASSWORD, 0),
              VXL_INVALID_HANDLE);
}

TEST_F(VxlAuth, FreeingTheEnvironmentEndsItsSessions)
{
    // There is no end() for this session, unlike in the other tests: leaving it open is the
    // condition under test, and the checks happen in the fixture's TearDown.
    VxlTestSession s = connectAs("scott", "tiger");
    EXPECT_EQ(sql(s.svc, "create table t(x); insert into t values(1)"), 0);
    // TearDown frees the environment with the session open and its
    // transaction pending; the database can still be dropped after it.
}

} // namespace
