#pragma once
// The panic hook: the last of the application's own code to run after a broken
// internal invariant, on whichever thread broke it.
//
// A panic is `panic(message)` at the failing check, or an exception that no
// one caught (the terminate handler). `crash_hook` logs one line at Error under
// the target `varnel`, "CRASH: {message} at {location}", hands the same two
// texts to the crash reporter, waits for it at most `kCrashReportWait` (a
// crashed process must not hang on the network), and returns; the process then
// aborts without unwinding, so no destructor of a managed state runs.
// A panic raised while the same thread is inside the hook aborts at once; a
// panic on a second thread meanwhile waits for the first one's abort, so the
// process logs exactly one "CRASH:" line.

#include <chrono>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace varnel {

inline constexpr auto kCrashReportWait = std::chrono::seconds(5);

// Sends the crash report; the online services install theirs at start-up.
// It runs on a thread of its own; a reporter that outlives the wait is
// abandoned when the process aborts.
using CrashReporter = std::function<void(const std::string& message, const std::string& location)>;
void set_crash_reporter(CrashReporter reporter);

// Logs and reports the panic (see above). `message` absent means the payload was
// not text ("Unknown panic"); `location` absent means "unknown location".
void crash_hook(const std::optional<std::string>& message,
                const std::optional<std::source_location>& location);

// Stops the process through the hook: for broken invariants only, never for
// anything that input or the order of commands can reach.
[[noreturn]] void panic(std::string_view message,
                        std::source_location location = std::source_location::current());

// Makes uncaught exceptions end in the hook, with the exception's text as the
// message when it carries one, and so do the engine's broken invariants.
void install_crash_hook();

}  // namespace varnel
