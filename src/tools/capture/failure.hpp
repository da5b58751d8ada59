// failure — what a step that can go wrong returns: nothing when it went well, else why not.
//
//     failure openFile(...) { if (...) return failure("opening: No such file"); return {}; }
//     if (failure f = openFile(...)) return f;     // true when the step failed
//     std::puts(f.why().c_str());                  // the reason, never empty for a failure
//
// [[nodiscard]]: a step whose failure is dropped is a compile warning, not a silent success.
#pragma once

#include <string>
#include <utility>

namespace capture {

class [[nodiscard]] failure {
public:
    failure() = default;  // none: the step went well
    explicit failure(std::string reason) : reason(reason.empty() ? "failed for no stated reason" : std::move(reason)) {}

    explicit operator bool() const { return !reason.empty(); }
    const std::string& why() const { return reason; }  // "" when there is no failure

private:
    std::string reason;
};

}  // namespace capture
