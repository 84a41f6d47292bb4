#pragma once
// Deep links (varnel://...) and the hand-over of a link to the running instance.
//
// The desktop starts the application with a `varnel://auth/callback?token=...`
// link once the web site has signed the user in. When an instance is already
// running, the new process adds the link to the drop folder (see drop_folder)
// and exits, before it builds any window; the running instance looks at the
// folder every 500 ms and handles every link waiting there, in the order they
// were handed over.
//
// Which instance runs: the lock file (`varnel_lock.txt`, "locked") of the running
// instance is also held under an advisory lock (flock) for the process's
// lifetime, and only a held lock counts. A lock file left by a process that
// crashed is therefore not mistaken for a running instance: the kernel dropped
// its lock, and the next start takes over as the first. Only the holder reads
// the drop folder, so a handed-over link reaches the first window and no further
// instance, and only the holder removes the lock file when its window closes.
//
// Files live in the per-user cache folder; when none can be found, in the
// user's runtime folder, and only without one in /tmp under names that carry
// the user id. They are created 0600, never through a
// symbolic link. Only regular files this user owns are opened: in /tmp another
// user could otherwise plant a lock file that swallows links, a link that signs
// this user into a foreign account, or a FIFO that stalls the poller.
//
// A handled authentication link sends "auth-callback" with its token to every
// window and brings the main window to the front; one without a token, or
// whose token is not a signed token's compact form (see pending_token), sends
// "auth-error" "Invalid authentication URL" and leaves a pending sign-in
// pending; any other link is only logged.
// A token is handed in only as the first token of a sign-in started in a
// window (see pending_token), whichever way it came, link or local server:
// any web page can make the browser open a link of the scheme, and a token
// nobody asked for would sign the user into someone else's account. Any other
// link, a link the application was started with among them (no window can
// have started a sign-in yet), sends "auth-error" with kUnaskedLinkMessage
// instead.
//
// A hand-over that cannot be written fails the second start (kHandOverFailed):
// a link reported as handed over must reach the running instance.
//
// A scheme is case-insensitive, so `VARNEL://` and `Varnel://` are the same link
// as `varnel://`; it is taken in its lower-case spelling, the one every reader of
// the drop folder knows. A desktop launcher may also pass the link as
// `--url=varnel://...`: that is the same link too.
//
// A start hands over only a link that the running instance will take: one it
// would drop unread (see handed_over_link) fails the start instead, with the reason.
//
// Wherever a text spells a link in any way a reader of links might decode it
// (see link_spelling), everything after the host is secret: it is overwritten
// in the argument memory and never logged. Logs go to `varnel::deep_link`.

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/online/app_handle.hpp"
#include "src/online/link_spelling.hpp"

namespace varnel {

inline constexpr std::string_view kAuthLinkPrefix = "varnel://auth/callback";
// The "auth-error" message for a sign-in link that no pending sign-in was waiting for.
inline constexpr std::string_view kUnaskedLinkMessage =
    "Varnel ignored a sign-in link it was not waiting for. A sign-in counts only when it is "
    "started with Varnel's Sign In button and finished within five minutes. To sign in, click "
    "Sign In.";

struct DeepLinkFiles {
    std::filesystem::path lock;
    std::filesystem::path drop_folder;

    // The cache folder's files (XDG_CACHE_HOME when absolute, else ~/.cache);
    // without one, the runtime folder's (see user_runtime_dir), else /tmp's.
    static DeepLinkFiles for_user();
};

// The link an argument carries, with its scheme in lower case: the argument
// itself when it begins with the scheme in any spelling, or what follows
// `--url=`; none otherwise.
std::optional<std::string> link_of_arg(std::string_view arg);

// The link the running instance takes from a text handed over to it, the text
// itself: it fails with the reason the instance would drop the text unhandled,
// "larger than 16384 bytes", "not UTF-8" or "no link". A start checks its link
// with it before it hands the link over.
quillet::Result<std::string> handed_over_link(std::string_view text);

// A text as the log may show it, with control characters escaped: when it
// spells a link (see find_spelled_link), only the scheme and the host after it
// as spelled (`varnel://auth`, `VARNEL%253A//auth`); otherwise all of it.
std::string link_for_log(std::string_view text);

// The arguments as a list that the log may show, each as link_for_log shows it.
std::string args_for_log(const std::vector<std::string>& args);

// The process's command-line arguments, the program path first.
std::vector<std::string> command_line_args();

// The arguments of `main`, the program path first, as they came. Then, in every
// argument that spells a link, everything after its host is
// overwritten with "x" in `argv` itself: that is the process's argument memory,
// which any local user reads in /proc/PID/cmdline, and a sign-in link carries
// its token there.
std::vector<std::string> take_command_line_args(int argc, char** argv);

void handle_deep_link(const std::string& url, AppHandle& app);

class DeepLinks {
  public:
    enum class Start { kRun, kHandedOver, kHandOverFailed };

    explicit DeepLinks(DeepLinkFiles files = DeepLinkFiles::for_user(),
                       std::chrono::milliseconds poll_interval = std::chrono::milliseconds(500));
    ~DeepLinks();  // stops the poller and lets the lock go
    DeepLinks(const DeepLinks&) = delete;
    DeepLinks& operator=(const DeepLinks&) = delete;

    // The start-up step before any window exists, over the command-line
    // arguments: takes the lock, or hands a link over when another instance
    // holds it. kHandedOver when the link went to the running instance and this
    // process must exit with status 0; kHandOverFailed (logged) when it could
    // not be handed over and the process must exit with a failure.
    Start start(const std::vector<std::string>& args);

    // The start-up step once the window exists, after start answered kRun:
    // handles the link the command line held, marks this instance as running
    // and starts the poller.
    void serve(AppHandle& app);

    // One look at the drop folder, when this instance holds the lock and
    // serves: takes every waiting link away, first handed over first, and
    // handles it; answers how many it handled. The poller calls it every interval.
    std::size_t take_dropped_links();

    // The close hook: removes the lock file when this process holds the lock,
    // and ends the watch for a lock to take over.
    void remove_lock_file();

    // Whether start found a link among the arguments.
    bool started_with_link() const { return link_.has_value(); }

    bool holds_lock() const;
    // Whether this instance's poller runs and it holds the lock.
    bool polling() const;

  private:
    // Opens the lock file and takes its lock, or learns that another instance holds it.
    void try_lock();
    // Writes the lock file's mark of a running instance.
    void mark_running();
    void log_polling() const;
    // The poller, every interval: the holder takes the dropped links; a further
    // window tries to take the lock over.
    void watch();

    DeepLinkFiles files_;
    std::chrono::milliseconds poll_interval_;
    std::optional<std::string> link_;  // the command line's
    AppHandle* app_ = nullptr;         // from serve on
    // The lock and its state are shared with the poller, under `mutex_`.
    int lock_fd_ = -1;  // held for as long as this process runs as the first instance
    bool another_instance_ = false;
    bool closed_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread poller_;
};

}  // namespace varnel
