#include "src/online/session_counters.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "src/base/json_reader.hpp"
#include "src/base/log.hpp"
#include "src/base/loggable.hpp"
#include "src/base/private_file.hpp"
#include "src/base/utf8.hpp"
#include "src/online/http_client.hpp"
#include "src/online/utc_time.hpp"

namespace varnel {
namespace {

// Json (the strict reader's) keeps an object's keys in byte order.

constexpr const char* kSolverPlays = "SolverPlays";
constexpr const char* kTrainerPlays = "TrainerPlays";

void print(const std::string& line) {
    std::cout << line << std::endl;
}

std::string system_error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Replaces `file` by `text` through a new file beside it that is flushed to disk and
// renamed over it, so the old counts survive a crash at any point; the new file has a
// fresh name and is created exclusively, so a link planted beside the counters is
// never followed.
Result<void> replace_file(const std::filesystem::path& file, const std::string& text) {
    std::error_code folder_error;
    std::filesystem::create_directories(file.parent_path(), folder_error);
    if (folder_error)
        return fail("couldn't create " + file.string() + ": " + folder_error.message());
    const auto draft = create_private_draft(file);
    if (!draft) return fail("couldn't create " + file.string() + ": " + draft.error());
    if (auto written = commit_private_draft(*draft, file, text); !written)
        return fail("couldn't write to " + file.string() + ": " + written.error());
    return {};
}

// What the two files can hold: a few counters, and a short report of errors
// that rides along in an upload's URL.
constexpr std::size_t kMaxCountersFileBytes = 16 * 1024;
constexpr std::size_t kMaxErrorFileBytes = 16 * 1024;

// The counters as they stand, or why they cannot be read.
struct ReadCounters {
    Result<Json> json;
    bool corrupt;  // the file holds no counters: it is set aside
};

ReadCounters read_counters(const std::filesystem::path& file) {
    auto text = read_private_file(file, kMaxCountersFileBytes);
    if (!text.ok()) {
        return {fail(text.error()), text.error() == too_large_text(kMaxCountersFileBytes)};
    }
    auto json = parse_json_strict(*text);
    if (!json.ok()) return {fail("JSON was not well-formatted: " + json.error()), true};
    return {std::move(json), false};
}

// Moves an unreadable counters file out of the way, so that counting starts
// afresh and the old bytes are kept for a look.
Result<void> set_aside(const std::filesystem::path& file, const std::string& why) {
    const auto stamp = utc_now().time_since_epoch().count();
    const std::string aside = file.string() + ".unreadable-" + std::to_string(stamp);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        return fail("couldn't set aside the unreadable " + file.string() + " (" + why +
                    "): " + system_error_text(errno));
    }
    logger(LogTarget::kApp).warn("session counters in {} could not be read ({}); kept as {}",
                                 loggable(file.string()), loggable(why), loggable(aside));
    return {};
}

std::string compact(const Json& value) {
    return value.dump();
}

// The path as a quoted string with its quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            (out += '\\') += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::ostringstream escape;
            escape << "\\u{" << std::hex << static_cast<int>(byte) << "}";
            out += escape.str();
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string hex_lower(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// Uploads the counters, with the error file when there is one; every 50th
// count of a counter does.
Result<void> upload(const Json& sessions, const std::filesystem::path& data_dir,
                    const std::string& upload_url) {
    const UtcTime now = utc_now();
    print("Local Data Directory: " + quoted(data_dir.string()));
    print(compact(sessions));

    Json record = sessions;
    const std::filesystem::path error_file = data_dir.string() + "/Varnel/error.txt";
    std::error_code missing;
    if (std::filesystem::exists(error_file, missing)) {
        auto text = read_private_file(error_file, kMaxErrorFileBytes);
        if (text.ok() && !is_utf8(*text)) text = fail("not UTF-8 text");
        if (!text.ok()) {
            return fail("Should have been able to read the file " + error_file.string() + ": " +
                        text.error());
        }
        print("With text:");
        print(*text);
        record = Json{{"errors", *text}, {"sessions", sessions}};
    }
    const std::string hex = hex_lower(compact(record));
    print(hex);

    std::string key = format_utc_precise(now);
    for (size_t at; (at = key.find(' ')) != std::string::npos;) key.replace(at, 1, "%20");
    const std::string url = upload_url + "key=" + key + ".json&data=" + hex + "/";
    print("url string: " + url);

    const auto start = std::chrono::steady_clock::now();
    auto reply = http::get_small(url);
    if (!reply.ok()) return fail(reply.error());
    print("got file form AWS, " + format_elapsed(std::chrono::steady_clock::now() - start) +
          " time to do it");
    return {};
}

// One count: the file read, increased and written back. Calls run one at a time, so
// two counts at once cannot both start from the same file and lose one. Answers the
// counters to upload when this count reached a multiple of 50, else none.
Result<std::optional<Json>> count_one(const std::string& increment,
                                      const std::filesystem::path& file) {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    std::optional<Json> root;
    if (entry_exists(file)) {
        ReadCounters read = read_counters(file);
        if (read.corrupt) {
            if (auto aside = set_aside(file, read.json.error()); !aside.ok())
                return fail(aside.error());
        } else if (!read.json.ok()) {
            return fail(read.json.error());
        } else {
            root = std::move(*read.json);
        }
    }
    if (!root) {
        const bool trainer = increment == kTrainerPlays;
        const Json first = {
            {"sessions", {{kSolverPlays, trainer ? 0 : 1}, {kTrainerPlays, trainer ? 1 : 0}}}};
        print(compact(first));
        if (auto written = replace_file(file, compact(first)); !written.ok())
            return fail(written.error());
        print("successfully wrote to " + file.string());
        return std::optional<Json>();
    }

    Json* counter = nullptr;
    if (root->is_object() && root->contains("sessions") && (*root)["sessions"].is_object() &&
        (*root)["sessions"].contains(increment)) {
        counter = &(*root)["sessions"][increment];
    }
    if (counter == nullptr || !counter->is_number_unsigned()) {
        return fail("session counter " + increment + " is missing or not a non-negative integer");
    }
    const auto count = counter->get<std::uint64_t>();
    if (count == std::numeric_limits<std::uint64_t>::max()) {
        return fail("session counter " + increment + " cannot count any higher");
    }
    *counter = count + 1;

    print(compact(*root));
    if (auto written = replace_file(file, compact(*root)); !written.ok())
        return fail(written.error());
    print("successfully wrote to " + file.string());

    if ((count + 1) % 50 != 0) return std::optional<Json>();
    return std::optional<Json>((*root)["sessions"]);
}

}  // namespace

Result<void> log_session_data(const std::string& increment, const SessionConfig& config) {
    if (!config.data_dir) {
        print("Local Data Directory not available on this platform.");
        return {};
    }
    auto counted = count_one(increment, config.data_dir->string() + "/Varnel/session.json");
    if (!counted.ok()) return fail(counted.error());
    // The upload waits on the network, so the next count need not wait for it.
    if (!*counted) return {};
    return upload(**counted, *config.data_dir, config.upload_url);
}

Result<void> print_to_console(const std::string& message) {
    print(message);
    return {};
}

}  // namespace varnel
