// Test controls: the setting that enables them, their commands and scopes.
#include "vxlDbTestSupport.h"

namespace {

// Exercises the text commands that make library calls fail, wait or be counted. A command is sent
// with control on some handle, and its answer is a text, or "error" with a code when it is
// refused. VXLPing serves as the probe: a test sets a rule, pings, and looks at the result or the
// count. Rules are not tied to the handle that set them, as one given on the server handle is met
// by pings on the service context and cleared through the session.
class VxlTestControls : public VxlDbTest {};

TEST_F(VxlTestControls, TheyWorkOnlyWhileEnabled)
{
    VxlTestSession s = connectAs("scott", "tiger");
    {
        // The inner block matters: at its closing brace the previous setting returns, and the
        // calls after it run with the controls enabled again.
        ScopedSetting off("VXL_TEST_CONTROLS", "0");
        EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "count VXLPing"), "error 21700");
        // The function's own error comes through the engine unchanged.
        EXPECT_EQ(sql(s.svc, "select vxl_test('end session')"), 21700);
        // rfind with position 0 tests for a prefix, leaving the rest of the message free.
        EXPECT_EQ(vxlTestError(error).message.rfind("ZKV-21700: test controls", 0), 0u);
    }
    // The refused "end session" must not have touched the session.
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_SUCCESS);

    // A rule set before they were switched off waits for them to be on
    // again, and calls meanwhile are not counted.
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "reset counts"), "");
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "fail VXLPing 1010"), "");
    {
        ScopedSetting off("VXL_TEST_CONTROLS", "0");
        EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_SUCCESS);
    }
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "count VXLPing"), "0");
    EXPECT_EQ(VXLPing(s.svc, error, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1010);
    // A call refused by a rule is counted like any other.
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "count VXLPing"), "1");
    end(s);
}

TEST_F(VxlTestControls, FailuresAndDelaysApplyAsOftenAsAsked)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // Folds a ping into one number, 0 for success or the recorded error code, so that sequences
    // read easily.
    auto ping = [&] { return VXLPing(s.svc, error, 0) == VXL_SUCCESS ? 0 : lastCode(); };
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "fail VXLPing 1010"), "");
    // Without "times" or "always" a rule applies once, so the second ping succeeds.
    EXPECT_EQ(ping(), 1010);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-01010: VXLPing refused by a test control");
    EXPECT_EQ(ping(), 0);
    // Function names match in any case, and so does the command word, as FAIL below shows.
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "fail vxlping 3113 times 2"), "");
    EXPECT_EQ(ping(), 3113);
    EXPECT_EQ(ping(), 3113);
    EXPECT_EQ(ping(), 0);
    EXPECT_EQ(control(s.server, VXL_HTYPE_SERVER, "FAIL VXLPing 1010 always"), "");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ping(), 1010);
    EXPECT_EQ(control(s.session, VXL_HTYPE_SESSION, "clear"), "");
    EXPECT_EQ(ping(), 0);
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "delay VXLPing 150"), "");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ping(), 0);
    // A margin of 10 ms below the requested 150 allows for timer rounding. There is no upper
    // bound, since a busy machine may take longer.
    EXPECT_GE(vxlElapsedMs(start), 140);
    EXPECT_EQ(control(s.svc, VXL_HTYPE_SVCCTX, "reset counts"), "");
    EXPECT_EQ(ping(), 0);
    // An environment is not bound to one database, so the command has to name it. The count is 1
    // because it was reset just before the last ping.
    EXPECT_EQ(control(env, VXL_HTYPE_ENV, "database " + connect + " count VXLPing"), "1");
    EXPECT_EQ(control(env, VXL_HTYPE_ENV, "database " + connect + " count VXLSessionBegin"), "0");
    end(s);
}

TEST_F(VxlTestControls, CallsBeforeASessionExistCanBeRefused)
{
    // The rule goes through the environment because no session has begun yet.
    EXPECT_EQ(control(env, VXL_HTYPE_ENV, "database " + connect + " fail VXLSessionBegin 28000"),
              "");
    VxlTestSession s = prepare("scott", "tiger");
    EXPECT_EQ(begin(s), VXL_ERROR);
    EXPECT_EQ(lastCode(), 28000);
    // The single refusal is used up, and the same handles can begin the session after it.
    EXPECT_EQ(begin(s), VXL_SUCCESS);
    EXPECT_EQ(control(env, VXL_HTYPE_ENV, "database " + connect + " fail VXLServerAttach 12541"),
              "");
    // s was prepared before this rule was set, so a fresh server handle makes the attach that
    // meets it.
    VXLServer *server = alloc<VXLServer>(VXL_HTYPE_SERVER);
    EXPECT_EQ(VXLServerAttach(server, error, connect.data(), vxlLength(connect), 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 12541);
    end(s);
}

TEST_F(VxlTestControls, WrongCommandsAndScopesAreRefused)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // 21701 answers a command that cannot be read or has a number out of range, such as the error
    // codes 0 and 100000. 21702 answers a proper command given in the wrong scope, and 12154 an
    // unknown database.
    struct Case {
        void *handle;
        uint32_t type;
        std::string command;
        std::string answer;
    } cases[] = {
        {s.svc, VXL_HTYPE_SVCCTX, "", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "fail VXLNothing 1", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "fail VXLPing 0", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "fail VXLPing 100000", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "fail VXLPing 1 times 0", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "delay VXLPing -5", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "end session now", "error 21701"},
        {s.svc, VXL_HTYPE_SVCCTX, "sleep 10", "error 21702"}, // only from the session's SQL
        {s.server, VXL_HTYPE_SERVER, "end session", "error 21702"},
        {env, VXL_HTYPE_ENV, "count VXLPing", "error 21702"},
        {env, VXL_HTYPE_ENV, "database memory:nosuch count VXLPing", "error 12154"},
        {s.svc, VXL_HTYPE_SVCCTX, "count VXLPing", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(control(c.handle, c.type, c.command), c.answer) << c.command;
    // The answer "0" is one character, but the buffer of one byte has no room for a terminator as
    // well. The call fails and still reports the length 1.
    char small[1];
    uint32_t length = 0;
    EXPECT_EQ(VXLTestControl(s.svc, VXL_HTYPE_SVCCTX, error, "count VXLPing", 13, small,
                             sizeof small, &length),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 21509);
    EXPECT_EQ(length, 1u);
    // The handle is a service context while the type says session, and the mismatch is detected.
    EXPECT_EQ(VXLTestControl(s.svc, VXL_HTYPE_SESSION, error, "clear", 5, nullptr, 0, nullptr),
              VXL_INVALID_HANDLE);
    end(s);
}

} // namespace
