#include "src/online/deep_link.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "src/base/loggable.hpp"
#include "src/base/log.hpp"
#include "src/base/private_file.hpp"
#include "src/base/user_dirs.hpp"
#include "src/base/utf8.hpp"
#include "src/online/drop_folder.hpp"
#include "src/online/pending_token.hpp"

namespace varnel {

namespace {

constexpr std::string_view kLocked = "locked";
// The "auth-error" payload for a sign-in link without a well-formed token.
constexpr const char* kInvalidLinkMessage = R"("Invalid authentication URL")";

constexpr std::string_view kUrlSwitch = "--url=";

spdlog::logger& log() {
    return logger(LogTarget::kDeepLink);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_letters_ignoring_case(std::string_view text, std::string_view lower_case) {
    return text.size() == lower_case.size() &&
           std::equal(text.begin(), text.end(), lower_case.begin(),
                      [](char a, char b) { return ascii_lower(a) == b; });
}

bool starts_with_scheme(std::string_view text) {
    return same_letters_ignoring_case(text.substr(0, kDeepLinkScheme.size()), kDeepLinkScheme);
}

// The value of the first "token" key of the link's query, taken as it stands.
std::optional<std::string> token_of(std::string_view url) {
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(query + 1);
    for (;;) {
        const std::string_view piece = rest.substr(0, rest.find('&'));
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos && piece.substr(0, equals) == "token") {
            return std::string(piece.substr(equals + 1));
        }
        if (piece.size() == rest.size()) return std::nullopt;
        rest.remove_prefix(piece.size() + 1);
    }
}

}  // namespace

DeepLinkFiles DeepLinkFiles::for_user() {
    if (const auto cache = user_cache_dir()) {
        std::error_code ignored;
        std::filesystem::create_directories(*cache, ignored);
        return {*cache / "varnel_lock.txt", *cache / "varnel_deep_links"};
    }
    // Private to the user, where the system provides one: in /tmp another user
    // could make the drop folder first and so refuse every hand-over.
    if (const auto runtime = user_runtime_dir()) {
        return {*runtime / "varnel_lock.txt", *runtime / "varnel_deep_links"};
    }
    // Shared by every user: the names carry the user's id.
    const std::string uid = std::to_string(::getuid());
    return {"/tmp/varnel_lock_" + uid + ".txt", "/tmp/varnel_deep_links_" + uid};
}

std::optional<std::string> link_of_arg(std::string_view arg) {
    if (arg.starts_with(kUrlSwitch)) arg.remove_prefix(kUrlSwitch.size());
    if (!starts_with_scheme(arg)) return std::nullopt;
    return std::string(kDeepLinkScheme) + std::string(arg.substr(kDeepLinkScheme.size()));
}

quillet::Result<std::string> handed_over_link(std::string_view text) {
    if (text.size() > kMaxSmallPrivateFileBytes)
        return quillet::fail(too_large_text(kMaxSmallPrivateFileBytes));
    if (!is_utf8(text)) return quillet::fail("not UTF-8");
    if (!starts_with_scheme(text)) return quillet::fail("no link");
    return *link_of_arg(text);
}

std::string link_for_log(std::string_view text) {
    const auto link = find_spelled_link(text);
    return loggable(link ? text.substr(link->scheme, link->host_end - link->scheme) : text);
}

std::string args_for_log(const std::vector<std::string>& args) {
    nlohmann::json shown = nlohmann::json::array();
    for (const std::string& arg : args) shown.push_back(link_for_log(arg));
    return shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> command_line_args() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::vector<std::string> take_command_line_args(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    for (int i = 0; i < argc; ++i) {
        if (const auto link = find_spelled_link(args[i])) {
            std::fill(argv[i] + link->host_end, argv[i] + args[i].size(), 'x');
        }
    }
    return args;
}

void handle_deep_link(const std::string& url, AppHandle& app) {
    log().info("🔗 [deep_link] Received deep link: {}", link_for_log(url));
    if (!url.starts_with(kAuthLinkPrefix)) {
        log().warn("⚠️ [deep_link] Received non-auth deep link: {}", link_for_log(url));
        return;
    }
    const auto token = token_of(url);
    if (!token) {
        log().error("❌ [deep_link] Failed to extract token from deep link URL");
        (void)emit_to_all(app, "auth-error", kInvalidLinkMessage);
        return;
    }
    log().info("✅ [deep_link] Extracted token from deep link (length: {})", token->size());
    switch (pending_token::store(*token)) {
    case pending_token::Stored::kStored:
        break;
    case pending_token::Stored::kNotPending:
        log().warn("🚫 [deep_link] Refused a sign-in link: no sign-in is waiting for a token");
        (void)emit_to_all(app, "auth-error", nlohmann::json(kUnaskedLinkMessage).dump());
        return;
    case pending_token::Stored::kMalformed:
        log().warn("🚫 [deep_link] Refused a sign-in link: the token is malformed");
        (void)emit_to_all(app, "auth-error", kInvalidLinkMessage);
        return;
    }
    if (auto sent = emit_auth_callback(app, *token); !sent) {
        log().error("❌ [deep_link] Failed to emit auth-callback event: {}", sent.error());
    } else {
        log().info("✅ [deep_link] Successfully emitted auth-callback event");
    }
    const auto windows = app.windows();
    if (std::find(windows.begin(), windows.end(), kMainWindow) == windows.end()) {
        log().warn("⚠️ [deep_link] Could not find main window");
        return;
    }
    log().info("🪟 [deep_link] Bringing window to foreground...");
    app.raise(kMainWindow);
}

DeepLinks::DeepLinks(DeepLinkFiles files, std::chrono::milliseconds poll_interval)
    : files_(std::move(files)), poll_interval_(poll_interval) {}

DeepLinks::~DeepLinks() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (poller_.joinable()) poller_.join();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void DeepLinks::try_lock() {
    if (lock_fd_ >= 0) return;
    // Someone else's file at the path (in /tmp anyone may put one there) is no
    // lock either: its owner could hold it and so swallow every link.
    // A holder that closes removes the file: a lock taken on the file it removed
    // is no lock, and the file now at the path is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto opened = open_private_file(files_.lock, O_RDWR | O_CREAT);
        if (!opened) return;  // no lock to be had: this process runs, without the drop folder
        const int fd = *opened;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            another_instance_ = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        if (is_at(fd, files_.lock)) {
            lock_fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

DeepLinks::Start DeepLinks::start(const std::vector<std::string>& args) {
    // Find a link among the arguments, the program path included.
    log().info("🚀 [deep_link] Setting up deep link handler...");
    log().info("🔍 [deep_link] Checking CLI args for deep link: {}", args_for_log(args));
    for (const std::string& arg : args) {
        if ((link_ = link_of_arg(arg))) break;
    }

    // Hand it to the running instance, or keep it for this one.
    try_lock();
    if (!link_) return Start::kRun;
    log().info("✅ [deep_link] Found deep link in CLI args: {}", link_for_log(*link_));
    if (!another_instance_) return Start::kRun;
    log().info("📝 [deep_link] Another instance running, writing URL to file");
    const auto checked = handed_over_link(*link_);
    if (!checked) {
        log().error("❌ [deep_link] The running instance would drop this link: {}", checked.error());
        return Start::kHandOverFailed;
    }
    if (auto dropped = drop_link(files_.drop_folder, *checked); !dropped) {
        log().error("❌ [deep_link] Could not hand the link over to the running instance: {}",
                    dropped.error());
        return Start::kHandOverFailed;
    }
    return Start::kHandedOver;
}

void DeepLinks::serve(AppHandle& app) {
    app_ = &app;
    if (link_) handle_deep_link(*link_, app);

    // Mark this instance as running; the lock holder unmarks it on close.
    if (holds_lock()) mark_running();
    app.on_close(kMainWindow, [this] { remove_lock_file(); });

    // The lock holder takes the links that later starts hand over; a further
    // window leaves them to it, and takes the lock over when the holder ends,
    // so that handed-over links keep reaching a window.
    if (holds_lock()) log_polling();
    poller_ = std::thread([this] { watch(); });
    log().info("✅ [deep_link] Deep link handler setup complete");
}

std::size_t DeepLinks::take_dropped_links() {
    if (app_ == nullptr) return 0;
    std::size_t handled = 0;
    for (const std::filesystem::path& file : waiting_links(files_.drop_folder)) {
        // A window that closed meanwhile leaves the rest to the next holder.
        if (!holds_lock()) break;
        const auto text = take_private_file(file);
        const auto link = text ? handed_over_link(*text) : quillet::fail(text.error());
        if (!link) {
            log().warn("⚠️ [deep_link] Dropped a file of the drop folder: {}", link.error());
            continue;
        }
        log().info("📁 [deep_link] Found URL in file: {}", link_for_log(*link));
        handle_deep_link(*link, *app_);
        ++handled;
    }
    return handled;
}

void DeepLinks::mark_running() {
    (void)!::ftruncate(lock_fd_, 0);
    (void)!::pwrite(lock_fd_, kLocked.data(), kLocked.size(), 0);
}

void DeepLinks::log_polling() const {
    log().info("📁 [deep_link] Polling for deep link file at: \"{}\"", files_.drop_folder.string());
}

void DeepLinks::watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, poll_interval_, [this] { return stopping_; })) {
        if (lock_fd_ < 0 && !closed_) {
            try_lock();
            if (lock_fd_ < 0) continue;
            mark_running();
            log().info("🔒 [deep_link] Took the lock over from a window that ended");
            log_polling();
        }
        lock.unlock();
        take_dropped_links();
        lock.lock();
    }
}

bool DeepLinks::holds_lock() const {
    std::lock_guard lock(mutex_);
    return lock_fd_ >= 0;
}

bool DeepLinks::polling() const {
    return poller_.joinable() && holds_lock();
}

void DeepLinks::remove_lock_file() {
    std::lock_guard lock(mutex_);
    closed_ = true;  // a closed window takes no lock over
    if (lock_fd_ < 0) return;
    ::unlink(files_.lock.c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace varnel
