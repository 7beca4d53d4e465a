// vxlTestControl.h - test controls: conditions a healthy database never
// shows (a session the server ends, a call that is refused or slow, an
// unsupported ping, external authentication), set through VXLTestControl
// or the SQL function vxl_test and only while the setting
// VXL_TEST_CONTROLS is "1". Each database keeps its own controls.
#ifndef VXL_TEST_CONTROL_H
#define VXL_TEST_CONTROL_H

#include "vxlFunction.h"
#include "vxlInternal.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

class VxlSessionCore;
class VxlDatabase;

// What a call must do before it runs, as the controls decide.
struct VxlControlDecision {
    int32_t failCode = 0;  // refuse the call with this number
    uint32_t delayMs = 0;  // wait this long first
};

class VxlTestControls {
public:
    // Counts a call of `function` and consumes the controls that apply;
    // with test controls off, or no rule set, it takes no lock.
    VxlControlDecision onCall(VxlFunction function);

    // A rule applies to the next `times` calls, or to all when times is 0.
    void setFailure(VxlFunction function, int32_t code, uint32_t times);
    void setDelay(VxlFunction function, uint32_t delayMs, uint32_t times);
    void clearRules();

    uint64_t count(VxlFunction function);
    void resetCounts();

    // The user an external logon becomes; external logons are refused
    // while it is empty.
    std::string externalUser();
    void setExternalUser(std::string user);

private:
    struct Rule {
        int32_t code = 0;
        uint32_t delayMs = 0;
        uint32_t remaining = 0; // calls still affected
        bool always = false;
    };
    static bool consume(Rule &rule);
    static bool live(const Rule &rule) { return rule.always || rule.remaining > 0; }
    void noteRules(); // under the lock

    std::mutex lock_;
    std::array<Rule, VXL_FUNCTION_COUNT> failures_{};
    std::array<Rule, VXL_FUNCTION_COUNT> delays_{};
    std::atomic<bool> anyRule_{false}; // some rule still applies to a call
    // Counted while test controls are on only (they are read through them).
    std::array<std::atomic<uint64_t>, VXL_FUNCTION_COUNT> counts_{};
    std::string externalUser_;
};

// Runs a test control command (docs/vxl.md) on `database`, for `session`
// when there is one; `inCall` is set when the command comes from SQL the
// session runs. The answer, possibly empty, goes to `output`; a failure
// is described in `failure`.
int vxlTestControl_run(VxlErrorRecord &failure, VxlDatabase &database, VxlSessionCore *session,
                       bool inCall, const std::string &command, std::string &output);

#endif // VXL_TEST_CONTROL_H
