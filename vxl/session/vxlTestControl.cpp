// vxlTestControl.cpp - the test controls of a database, their commands, and
// VXLTestControl.
#include "vxlTestControl.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlSettings.h"
#include "vxlShardingKey.h"
#include "vxlText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>
#include <vector>

namespace {

// Parses short text commands that make a database misbehave on request, and keeps the resulting
// rules, call counters and external user for that database. VXLTestControl checks the handle, lets
// scope find the database and session it stands for, and passes the command to vxlTestControl_run,
// where a Runner splits it into words and carries it out. The rules take effect elsewhere in time:
// onCall counts each call and uses up whatever rule is set for its function. Rules and the
// external user are guarded by one lock, while the counters and the flag saying that some rule is
// live are atomics.
constexpr int32_t MAX_CODE = 99999;
constexpr uint32_t MAX_DELAY_MS = 600000;

using Words = std::vector<std::string>;

Words split(const std::string &command)
{
    Words words;
    std::istringstream stream(command);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Ignores case, and a missing word simply does not match, so callers can chain tests without
// checking the word count first.
bool is(const Words &words, size_t index, const char *word)
{
    return index < words.size() && strcasecmp(words[index].c_str(), word) == 0;
}

bool number(const Words &words, size_t index, uint32_t low, uint32_t high, uint32_t &value)
{
    // strtoull would accept a sign and wrap a negative number around to a huge one, so the word
    // has to start with a digit.
    if (index >= words.size() || words[index].empty() || words[index][0] < '0' ||
        words[index][0] > '9')
        return false;
    char *end = nullptr;
    unsigned long long parsed = std::strtoull(words[index].c_str(), &end, 10);
    // Trailing characters such as the "x" in "12x" are refused. A number too large for strtoull
    // comes back as the largest value of its type, which is above every 32-bit limit and is
    // refused too.
    if (*end || parsed < low || parsed > high)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// "[times N | always]" after a rule: how many calls it applies to, 0 for all.
bool repetition(const Words &words, size_t index, uint32_t &times)
{
    // Without a suffix the rule applies once.
    times = 1;
    if (index == words.size())
        return true;
    if (is(words, index, "always") && index + 1 == words.size()) {
        times = 0;
        return true;
    }
    // The count must be the last word: in "fail <function> 28 times 3" index is 3, so index + 2
    // equals the five words. A count of 0 is refused here because 0 already stands for "always".
    return is(words, index, "times") && number(words, index + 1, 1, 1000000, times) &&
           index + 2 == words.size();
}

bool function(const Words &words, size_t index, VxlFunction &result)
{
    return index < words.size() &&
           vxlFunction_byName(words[index].data(), words[index].size(), result);
}

class Runner {
public:
    Runner(VxlErrorRecord &failure, VxlDatabase &database, VxlSessionCore *session, bool inCall,
           const std::string &command)
        : failure_(failure), database_(database), session_(session), inCall_(inCall),
          command_(command), words_(split(command))
    {
    }

    // Each branch tests the whole command before acting, so a malformed one changes nothing. It
    // falls through all the branches to runForSession, which refuses what it doesn't recognize
    // either.
    int run(std::string &output)
    {
        VxlTestControls &controls = database_.testControls();
        VxlFunction fn{};
        uint32_t value = 0, times = 0;
        if (is(words_, 0, "fail") && function(words_, 1, fn) &&
            number(words_, 2, 1, MAX_CODE, value) && repetition(words_, 3, times)) {
            controls.setFailure(fn, static_cast<int32_t>(value), times);
            return VXL_SUCCESS;
        }
        if (is(words_, 0, "delay") && function(words_, 1, fn) &&
            number(words_, 2, 1, MAX_DELAY_MS, value) && repetition(words_, 3, times)) {
            controls.setDelay(fn, value, times);
            return VXL_SUCCESS;
        }
        if (is(words_, 0, "clear") && words_.size() == 1) {
            // Only failure and delay rules go; the counts and the external user stay as they are.
            controls.clearRules();
            return VXL_SUCCESS;
        }
        if (is(words_, 0, "count") && function(words_, 1, fn) && words_.size() == 2) {
            output = std::to_string(controls.count(fn));
            return VXL_SUCCESS;
        }
        if (is(words_, 0, "reset") && is(words_, 1, "counts") && words_.size() == 2) {
            controls.resetCounts();
            return VXL_SUCCESS;
        }
        if (is(words_, 0, "external") && is(words_, 1, "user") && words_.size() == 3) {
            // "none" is a keyword here and stores the empty name, the state in which external
            // logons are refused.
            controls.setExternalUser(is(words_, 2, "none") ? std::string()
                                                           : vxlCatalog_userName(words_[2]));
            return VXL_SUCCESS;
        }
        if (is(words_, 0, "parameter") && words_.size() == 2) {
            database_.parameter(words_[1], output);
            return VXL_SUCCESS;
        }
        return runForSession(output);
    }

private:
    int runForSession(std::string &output)
    {
        uint32_t value = 0;
        // number leaves value untouched unless it succeeds, so after a plain "end session" value
        // is still 0.
        bool endSession = is(words_, 0, "end") && is(words_, 1, "session") &&
                          (words_.size() == 2 ||
                           (words_.size() == 3 && number(words_, 2, 1, MAX_CODE, value)));
        bool shardingKey = (is(words_, 0, "sharding") && is(words_, 1, "key") &&
                            words_.size() == 2) ||
                           (is(words_, 0, "super") && is(words_, 1, "sharding") &&
                            is(words_, 2, "key") && words_.size() == 3);
        bool sleep = is(words_, 0, "sleep") && number(words_, 1, 1, MAX_DELAY_MS, value) &&
                     words_.size() == 2;
        // The wording is judged before the session, so an unknown command is reported as invalid
        // even where no session exists.
        if (!endSession && !shardingKey && !sleep)
            return vxlError_record(failure_, VXL_ERR_TEST_CONTROL_INVALID, command_.c_str());
        if (!session_)
            return vxlError_record(failure_, VXL_ERR_TEST_CONTROL_SCOPE, command_.c_str(),
                                   "a session");
        if (endSession) {
            // A number given in the command is at least 1, so 0 can only mean that none was given,
            // and 3113 is used.
            session_->endFromServer(value ? static_cast<int32_t>(value) : 3113);
            return VXL_SUCCESS;
        }
        if (shardingKey) {
            // The two forms differ in length: "sharding key" has two words, "super sharding key"
            // has three.
            output = vxlShardingKey_describe(words_.size() == 2 ? session_->shardingKey
                                                                : session_->superShardingKey);
            return VXL_SUCCESS;
        }
        VxlCall *call = session_->currentCall();
        // Sleeping pauses the call that is running the SQL, so it needs one. VXLTestControl passes
        // inCall as false, and "sleep" is therefore refused there.
        if (!inCall_ || !call)
            return vxlError_record(failure_, VXL_ERR_TEST_CONTROL_SCOPE, command_.c_str(),
                                   "SQL run by the session");
        if (call->pause(value) != VXL_SUCCESS) {
            // A failed pause leaves its reason on the call's own error handle; it is copied
            // because callers of the runner look only in failure_.
            const VXLError *error = vxlHandle_as<VXLError>(call->error());
            if (error)
                failure_ = error->errors;
            return VXL_ERROR;
        }
        return VXL_SUCCESS;
    }

    VxlErrorRecord &failure_;
    VxlDatabase &database_;
    VxlSessionCore *session_;
    bool inCall_;
    // A reference, not a copy: the string must outlive the Runner, which vxlTestControl_run
    // ensures by using it as a temporary.
    const std::string &command_;
    Words words_;
};

// What a handle given to VXLTestControl names.
int scope(VXLError *error, void *handle, uint32_t handleType, std::string &command,
          VxlDatabaseRef &database, VxlSessionCore *&session)
{
    VXLSession *sessionHandle = nullptr;
    VXLServer *server = nullptr;
    switch (handleType) {
    case VXL_HTYPE_ENV: {
        Words words = split(command);
        // An environment names no database, so the command must, and at least one word has to
        // follow the connect string.
        if (words.size() < 3 || !is(words, 0, "database"))
            return vxlError_set(error, VXL_ERR_TEST_CONTROL_SCOPE, command.c_str(),
                                "\"database <connect string>\" first");
        if (vxlDatabase_resolve(error, words[1], database) != VXL_SUCCESS)
            return VXL_ERROR;
        // The search starts behind the first word, as the connect string may also occur inside
        // "database". For "database data clear" it starts at 8, finds "data" at 9 and leaves "
        // clear".
        size_t start = command.find(words[1], command.find(words[0]) + words[0].size());
        command = command.substr(start + words[1].size());
        return VXL_SUCCESS;
    }
    case VXL_HTYPE_SVCCTX: {
        auto *svc = static_cast<VXLSvcCtx *>(handle);
        if (vxlSvcCtx_server(svc, error, server) != VXL_SUCCESS)
            return VXL_ERROR;
        sessionHandle = vxlHandle_as<VXLSession>(svc->session);
        break;
    }
    case VXL_HTYPE_SERVER:
        server = static_cast<VXLServer *>(handle);
        if (!server->link)
            return vxlError_set(error, VXL_ERR_SERVER_NOT_ATTACHED);
        break;
    case VXL_HTYPE_SESSION:
        sessionHandle = static_cast<VXLSession *>(handle);
        // server stays null for a session handle, so the database below can only come from the
        // core.
        if (!sessionHandle->core)
            return vxlError_set(error, VXL_ERR_NOT_LOGGED_ON);
        break;
    }
    // A service context may have no logged-on session; session is then null and the database comes
    // from the server's link.
    session = sessionHandle && sessionHandle->core ? sessionHandle->core.get() : nullptr;
    database = session ? session->link()->database : server->link->database;
    return VXL_SUCCESS;
}

} // namespace

VxlControlDecision VxlTestControls::onCall(VxlFunction function)
{
    VxlControlDecision decision;
    if (!vxlSettings_testControls())
        return decision;
    size_t index = static_cast<size_t>(function);
    // Counted before any rule is looked at, so calls that a rule goes on to refuse are included.
    counts_[index].fetch_add(1, std::memory_order_relaxed);
    // Pairs with the release store in noteRules. This is the path without a lock for the usual
    // case of no live rules.
    if (!anyRule_.load(std::memory_order_acquire))
        return decision;
    std::lock_guard guard(lock_);
    // Failure and delay are used up independently, so one call can get both. consume changes only
    // the remaining count, so the code is still there to read.
    if (consume(failures_[index]))
        decision.failCode = failures_[index].code;
    if (consume(delays_[index]))
        decision.delayMs = delays_[index].delayMs;
    // A rule may just have served its last call; the rescan lowers anyRule_ once no function has a
    // live rule left.
    if (!live(failures_[index]) || !live(delays_[index]))
        noteRules();
    return decision;
}

bool VxlTestControls::consume(Rule &rule)
{
    if (rule.always)
        return true;
    // Stopping at zero also keeps the unsigned count from wrapping around.
    if (rule.remaining == 0)
        return false;
    rule.remaining--;
    return true;
}

void VxlTestControls::noteRules()
{
    auto anyLive = [](const auto &rules) {
        return std::any_of(rules.begin(), rules.end(), live);
    };
    // Must be called after every change to the rules, with lock_ held; a flag left false would
    // make onCall skip a new rule.
    anyRule_.store(anyLive(failures_) || anyLive(delays_), std::memory_order_release);
}

void VxlTestControls::setFailure(VxlFunction function, int32_t code, uint32_t times)
{
    std::lock_guard guard(lock_);
    // Replaces an earlier failure rule for the function, including its remaining count. With times
    // 0, always is set and remaining is not used.
    failures_[static_cast<size_t>(function)] = Rule{code, 0, times, times == 0};
    noteRules();
}

void VxlTestControls::setDelay(VxlFunction function, uint32_t delayMs, uint32_t times)
{
    std::lock_guard guard(lock_);
    delays_[static_cast<size_t>(function)] = Rule{0, delayMs, times, times == 0};
    noteRules();
}

void VxlTestControls::clearRules()
{
    std::lock_guard guard(lock_);
    failures_.fill(Rule{});
    delays_.fill(Rule{});
    noteRules();
}

uint64_t VxlTestControls::count(VxlFunction function)
{
    return counts_[static_cast<size_t>(function)].load(std::memory_order_relaxed);
}

void VxlTestControls::resetCounts()
{
    // Counters are cleared one by one without the lock, so calls made meanwhile may be counted on
    // either side of the reset.
    for (std::atomic<uint64_t> &count : counts_)
        count.store(0, std::memory_order_relaxed);
}

std::string VxlTestControls::externalUser()
{
    std::lock_guard guard(lock_);
    return externalUser_;
}

void VxlTestControls::setExternalUser(std::string user)
{
    std::lock_guard guard(lock_);
    externalUser_ = std::move(user);
}

int vxlTestControl_run(VxlErrorRecord &failure, VxlDatabase &database, VxlSessionCore *session,
                       bool inCall, const std::string &command, std::string &output)
{
    // Commands without an answer never touch output, so it has to start out empty.
    output.clear();
    if (!vxlSettings_testControls())
        return vxlError_record(failure, VXL_ERR_TEST_CONTROLS_OFF);
    return Runner(failure, database, session, inCall, command).run(output);
}

int VXLTestControl(void *handle, uint32_t handleType, VXLError *error, const char *command,
                   uint32_t commandLength, char *output, uint32_t outputSize,
                   uint32_t *outputLength)
{
    // The handle must really be of the type the caller claims, because scope casts it by that type
    // alone.
    bool known = (handleType == VXL_HTYPE_ENV && vxlHandle_as<VXLEnv>(handle)) ||
                 (handleType == VXL_HTYPE_SVCCTX && vxlHandle_as<VXLSvcCtx>(handle)) ||
                 (handleType == VXL_HTYPE_SERVER && vxlHandle_as<VXLServer>(handle)) ||
                 (handleType == VXL_HTYPE_SESSION && vxlHandle_as<VXLSession>(handle));
    if (!known || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (!vxlSettings_testControls())
            return vxlError_set(error, VXL_ERR_TEST_CONTROLS_OFF);
        std::string text;
        const VXLEnv *env = static_cast<VxlHandle *>(handle)->env;
        if (vxlText_toUtf8(error, env, command, commandLength, text) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlDatabaseRef database;
        VxlSessionCore *session = nullptr;
        // For an environment handle this also strips the "database" prefix from text, leaving just
        // the command to run.
        if (scope(error, handle, handleType, text, database, session) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string answer;
        VxlErrorRecord failure;
        if (vxlTestControl_run(failure, *database, session, false, text, answer) != VXL_SUCCESS) {
            error->errors = failure;
            return VXL_ERROR;
        }
        // Set before the size check, so a caller whose buffer is too small still learns the
        // length, which excludes the terminating zero.
        if (outputLength)
            *outputLength = static_cast<uint32_t>(answer.size());
        if (answer.empty() && !output)
            return VXL_SUCCESS;
        // The terminating zero needs room too: an answer of 5 bytes takes a buffer of 6, and an
        // empty one still takes 1 if a buffer is given.
        if (!output || answer.size() + 1 > outputSize)
            return vxlError_set(error, VXL_ERR_BUFFER_TOO_SMALL, static_cast<size_t>(outputSize),
                                answer.size() + 1);
        std::memcpy(output, answer.c_str(), answer.size() + 1);
        return VXL_SUCCESS;
    });
}
