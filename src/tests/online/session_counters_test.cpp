// Session counters on a scratch data folder, with the upload going to a loopback fake. The
// upload's data is checked by decoding the hex it sent, and its key by reading the time back.

#include "src/online/session_counters.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "src/base/json_reader.hpp"
#include "src/online/utc_time.hpp"
#include "src/tests/base/homeless_user.hpp"
#include "src/tests/child_answer.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/socket_io.hpp"

namespace varnel {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using quillet::Result;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Reads the whole file as raw bytes. A missing file reads as empty text.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::filesystem::path& file, const std::string& text) {
    // Parent folders are made first, so a test can plant files before the code under test has
    // created the folder.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Turns each pair of hex digits into one byte: "4142" gives "AB". With an odd length the last
// digit is dropped, because the loop needs i + 1 inside the string.
std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Each test gets its own data folder, removed before and after the test. Uploads go to the fake
// server, whose recorded targets then begin with "/?".
class SessionCountersTest : public ::testing::Test {
  protected:
    SessionCountersTest() {
        std::filesystem::remove_all(data_dir_);
        config_.data_dir = data_dir_;
        config_.upload_url = server_.url("/?");
    }
    ~SessionCountersTest() override { std::filesystem::remove_all(data_dir_); }

    std::filesystem::path session_file() const { return data_dir_ / "Varnel/session.json"; }

    // Runs one call, returning its result and what it printed.
    std::pair<Result<void>, std::string> count(const std::string& increment) {
        // Capture starts just before the call and is taken just after, so the returned text is
        // only what this call printed.
        CaptureStdout();
        auto result = log_session_data(increment, config_);
        return {std::move(result), GetCapturedStdout()};
    }

    // The process id and the test name keep folders apart between processes and between tests. The
    // test info is available because the fixture is built inside a running test.
    const std::filesystem::path data_dir_ =
        std::filesystem::temp_directory_path() /
        ("varnel-sessions-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FakeServer server_;
    SessionConfig config_;
};

TEST_F(SessionCountersTest, FirstUseCreatesTheFolderAndFileWithoutUpload) {
    struct Case {
        std::string increment;
        std::string file;
    } cases[] = {
        {"TrainerPlays", R"({"sessions":{"SolverPlays":0,"TrainerPlays":1}})"},
        {"SolverPlays", R"({"sessions":{"SolverPlays":1,"TrainerPlays":0}})"},
        {"PreflopPlays", R"({"sessions":{"SolverPlays":1,"TrainerPlays":0}})"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(data_dir_);
        auto [result, printed] = count(c.increment);
        ASSERT_TRUE(result.ok()) << c.increment << ": " << result.error();
        EXPECT_EQ(read(session_file()), c.file) << c.increment;
        // The call prints the new file's JSON, then a line naming where it wrote.
        EXPECT_EQ(printed, c.file + "\nsuccessfully wrote to " + session_file().string() + "\n");
    }
    EXPECT_TRUE(server_.requests().empty());
    // Nothing is left under the .tmp name beside the counters.
    EXPECT_FALSE(std::filesystem::exists(session_file().string() + ".tmp"));
}

TEST_F(SessionCountersTest, RewritesCompactAndSortedKeepingOtherKeys) {
    // Pretty-printed input with an unknown top-level key and an unknown nested object.
    write(session_file(),
          "{\n  \"zeta\": [1, 2],\n  \"sessions\": {\n    \"TrainerPlays\": 7,\n"
          "    \"SolverPlays\": 3, \"Extra\": {\"b\": 1, \"a\": 2}\n  }\n}\n");
    auto [result, printed] = count("SolverPlays");
    ASSERT_TRUE(result.ok()) << result.error();
    // The rewrite is compact with keys sorted at every level, "Extra" inside too. Only SolverPlays
    // changes, 3 to 4, and "zeta" is kept.
    const std::string expected =
        R"({"sessions":{"Extra":{"a":2,"b":1},"SolverPlays":4,"TrainerPlays":7},"zeta":[1,2]})";
    EXPECT_EQ(read(session_file()), expected);
    EXPECT_EQ(printed, expected + "\nsuccessfully wrote to " + session_file().string() + "\n");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SessionCountersTest, BadFilesAreRejectedAndLeftAsTheyWere) {
    struct Case {
        std::string file;
        std::string increment;
        std::string error;
        std::string why;
    } cases[] = {
        {R"({"sessions":{"SolverPlays":1,"TrainerPlays":2}})", "PreflopPlays",
         "session counter PreflopPlays is missing or not a non-negative integer",
         "a later call must name an existing counter"},
        {R"({"other":{}})", "SolverPlays",
         "session counter SolverPlays is missing or not a non-negative integer", "no sessions"},
        {R"({"sessions":{"SolverPlays":-1}})", "SolverPlays",
         "session counter SolverPlays is missing or not a non-negative integer", "negative"},
        {R"({"sessions":{"SolverPlays":2.5}})", "SolverPlays",
         "session counter SolverPlays is missing or not a non-negative integer", "fraction"},
        {R"({"sessions":{"SolverPlays":18446744073709551615}})", "SolverPlays",
         "session counter SolverPlays cannot count any higher", "the largest count"},
    };
    for (const Case& c : cases) {
        write(session_file(), c.file);
        auto [result, printed] = count(c.increment);
        ASSERT_FALSE(result.ok()) << c.why;
        EXPECT_EQ(result.error(), c.error) << c.why;
        // Each refusal leaves the file byte for byte as it was.
        EXPECT_EQ(read(session_file()), c.file) << c.why;
    }
}

// Counters beside an array that takes the whole to `levels` of nesting, far inside the size
// bound.
std::string nested_counters(std::size_t levels) {
    // The object is one level, so levels - 1 brackets bring the whole to `levels`. For 3 this
    // gives {"sessions":{...},"deep":[[]]}.
    return R"({"sessions":{"SolverPlays":1,"TrainerPlays":0},"deep":)" +
           std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST_F(SessionCountersTest, CountersNestedUpToTheLimitAreRead) {
    write(session_file(), nested_counters(kMaxStrictJsonDepth));
    auto [result, printed] = count("SolverPlays");
    ASSERT_TRUE(result.ok()) << result.error();
    // At exactly the limit the file is accepted. Sorting puts "deep" before "sessions", and the
    // empty arrays survive the rewrite.
    EXPECT_EQ(read(session_file()), R"({"deep":)" + std::string(kMaxStrictJsonDepth - 1, '[') +
                                        std::string(kMaxStrictJsonDepth - 1, ']') +
                                        R"(,"sessions":{"SolverPlays":2,"TrainerPlays":0}})");
}

// A file that holds no JSON the strict reader accepts is kept aside, and counting
// starts again as on a first use: every later solve would fail on it otherwise, and
// one nested deep enough would take the process down.
TEST_F(SessionCountersTest, UnreadableFilesAreSetAsideAndCountingStartsAfresh) {
    struct Case {
        std::string file;
        std::string why;
    } cases[] = {
        {R"({"sessions":{"SolverPlays":1)", "truncated"},
        {"{\"sessions\":{\"SolverPlays\":\"\xFF\"}}", "not UTF-8"},
        {std::string(300000, '[') + std::string(300000, ']'), "nested 300,000 levels deep"},
        {nested_counters(kMaxStrictJsonDepth + 1), "nested one level past the limit"},
        {R"({"sessions":{"SolverPlays":1},"sessions":{"SolverPlays":2}})", "a key twice"},
        {R"({"sessions":{"SolverPlays":1}})" + std::string(16 * 1024, ' '), "padded past 16 KiB"},
    };
    // Lists the set-aside copies, named "session.json.unreadable-" followed by some suffix.
    const auto set_aside = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(session_file().parent_path()))
            if (entry.path().filename().string().starts_with("session.json.unreadable-"))
                found.push_back(entry.path());
        return found;
    };
    for (const Case& c : cases) {
        // Clearing the folder per row means any earlier row's set-aside copy cannot be counted
        // again.
        std::filesystem::remove_all(data_dir_);
        write(session_file(), c.file);
        auto [result, printed] = count("SolverPlays");
        ASSERT_TRUE(result.ok()) << c.why << ": " << result.error();
        // The count restarts as on a first use, so SolverPlays is 1 whatever the bad file held.
        EXPECT_EQ(read(session_file()), R"({"sessions":{"SolverPlays":1,"TrainerPlays":0}})")
            << c.why;
        const auto kept = set_aside();
        ASSERT_EQ(kept.size(), 1u) << c.why;
        // Exactly one copy is kept, holding the bad file's original bytes.
        EXPECT_EQ(read(kept[0]), c.file) << c.why;
    }
}

// Neither file may stall the main thread: a FIFO is refused at once.
TEST_F(SessionCountersTest, FifosAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading blocks until a writer opens it. The count therefore runs on its
    // own thread with a 10 s limit.
    struct Case {
        std::filesystem::path fifo;
        std::string error;
    } cases[] = {
        {session_file(), "not a regular file"},
        {data_dir_ / "Varnel/error.txt",
         "Should have been able to read the file " + (data_dir_ / "Varnel/error.txt").string() +
             ": not a regular file"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(data_dir_);
        // The counters start at 49 so the count reaches its upload, which is where error.txt is
        // read.
        write(session_file(), R"({"sessions":{"SolverPlays":49,"TrainerPlays":0}})");
        // Removes the regular file just written when the FIFO goes at the counters' own path, so
        // mkfifo can create it.
        std::filesystem::remove(c.fifo);
        ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0);
        auto counting = std::async(std::launch::async, [&] { return count("SolverPlays"); });
        if (counting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked on " << c.fifo;
            ::close(::open(c.fifo.c_str(), O_WRONLY));  // lets the blocked read go
        }
        // Reached either when the count finished on its own or after the opened writer let a
        // blocked read go.
        auto [result, printed] = counting.get();
        ASSERT_FALSE(result.ok()) << c.fifo;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST_F(SessionCountersTest, FiftiethCountUploadsTheCountersInHex) {
    write(session_file(), R"({"sessions":{"SolverPlays":49,"TrainerPlays":7}})");
    // before and after bracket the call, so the time in the upload's key must fall between them.
    const UtcTime before = utc_now();
    auto [result, printed] = count("SolverPlays");
    const UtcTime after = utc_now();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read(session_file()), R"({"sessions":{"SolverPlays":50,"TrainerPlays":7}})");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    std::smatch parts;
    const std::string target = requests[0].target;
    // The key is a date and a time joined by %20, with an optional 3-, 6- or 9-digit fraction,
    // then "%20UTC.json". The data is lower-case hex, followed by a trailing slash.
    ASSERT_TRUE(std::regex_match(
        target, parts,
        std::regex(
            R"(/\?key=(\d{4}-\d\d-\d\d)%20(\d\d:\d\d:\d\d(?:\.\d{3}|\.\d{6}|\.\d{9})?)%20UTC\.json&data=([0-9a-f]+)/)")))
        << target;
    // The uploaded data holds only the counters, not the whole file's "sessions" wrapper.
    EXPECT_EQ(unhex(parts[3]), R"({"SolverPlays":50,"TrainerPlays":7})");
    EXPECT_EQ(parts[3], "7b22536f6c766572506c617973223a35302c22547261696e6572506c617973223a377d");
    // The key names a moment of the call (read back by the independent RFC 3339 reader).
    auto key_time = parse_rfc3339(parts[1].str() + "T" + parts[2].str() + "Z");
    ASSERT_TRUE(key_time.ok());
    EXPECT_GE(*key_time, before);
    EXPECT_LE(*key_time, after);

    const std::string url = server_.url(target);
    // The printed lines come in this order: folder, counters JSON, its hex, the full URL, then the
    // success line.
    EXPECT_NE(printed.find("Local Data Directory: \"" + data_dir_.string() + "\"\n" +
                           R"({"SolverPlays":50,"TrainerPlays":7})" + "\n" + parts[3].str() +
                           "\nurl string: " + url + "\ngot file form AWS, "),
              std::string::npos)
        << printed;
    // The success line ends the output with a duration in s, ms, µs or ns.
    EXPECT_TRUE(std::regex_search(
        printed, std::regex(R"(got file form AWS, [0-9.]+(s|ms|µs|ns) time to do it\n$)")))
        << printed;
}

// The server is not reset between rows, so the expected counts are running totals. SolverPlays 10
// to 11 sends nothing even with TrainerPlays at 49. TrainerPlays 49 to 50 sends one upload,
// SolverPlays 99 to 100 a second, and SolverPlays 50 to 51 none.
TEST_F(SessionCountersTest, OnlyTheIncreasedCounterTriggersAnUpload) {
    struct Case {
        std::string before;
        std::string increment;
        size_t uploads;
    } cases[] = {
        {R"({"sessions":{"SolverPlays":10,"TrainerPlays":49}})", "SolverPlays", 0},
        {R"({"sessions":{"SolverPlays":10,"TrainerPlays":49}})", "TrainerPlays", 1},
        {R"({"sessions":{"SolverPlays":99,"TrainerPlays":0}})", "SolverPlays", 2},
        {R"({"sessions":{"SolverPlays":50,"TrainerPlays":0}})", "SolverPlays", 2},
    };
    for (const Case& c : cases) {
        write(session_file(), c.before);
        auto [result, printed] = count(c.increment);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(server_.requests().size(), c.uploads) << c.before << " + " << c.increment;
    }
}

TEST_F(SessionCountersTest, ErrorTextRidesAlongEscaped) {
    // TrainerPlays 149 to 150 also triggers an upload.
    write(session_file(), R"({"sessions":{"SolverPlays":7,"TrainerPlays":149}})");
    write(data_dir_ / "Varnel/error.txt", "first line\nsecond \"quoted\"");
    auto [result, printed] = count("TrainerPlays");
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(server_.requests().size(), 1u);
    const std::string target = server_.requests()[0].target;
    // Cuts the hex out between "&data=" and the final '/'. For "/?key=k&data=ab/", find gives 7,
    // so the cut is substr(13, 16 - 7 - 7), which is "ab".
    const std::string hex =
        target.substr(target.find("&data=") + 6, target.size() - target.find("&data=") - 7);
    EXPECT_EQ(
        unhex(hex),
        R"({"errors":"first line\nsecond \"quoted\"","sessions":{"SolverPlays":7,"TrainerPlays":150}})");
    EXPECT_NE(printed.find("With text:\nfirst line\nsecond \"quoted\"\n"), std::string::npos);
}

TEST_F(SessionCountersTest, UnreadableErrorTextFailsAfterCounting) {
    write(session_file(), R"({"sessions":{"SolverPlays":49,"TrainerPlays":0}})");
    // \xC3 followed by '(' is not a valid UTF-8 sequence.
    write(data_dir_ / "Varnel/error.txt", "bad \xC3\x28 byte");
    auto [result, printed] = count("SolverPlays");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Should have been able to read the file " +
                                  (data_dir_ / "Varnel/error.txt").string() + ": not UTF-8 text");
    // The count to 50 is already written when reading the error text fails, and no request goes
    // out.
    EXPECT_EQ(read(session_file()), R"({"sessions":{"SolverPlays":50,"TrainerPlays":0}})");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SessionCountersTest, FailedUploadRejectsButKeepsTheCount) {
    struct Case {
        std::string upload_url;
        Reply reply;
        std::string error_part;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/?", {}, "onnect"},
        {server_.url("/?"), {.status = 503}, "HTTP status 503 Service Unavailable"},
        {server_.url("/?"), {.status = 404}, "HTTP status 404 Not Found"},
    };
    for (const Case& c : cases) {
        config_.upload_url = c.upload_url;
        // In the closed-port row the default reply is never used, since the URL points elsewhere.
        server_.set_default(c.reply);
        write(session_file(), R"({"sessions":{"SolverPlays":49,"TrainerPlays":0}})");
        auto [result, printed] = count("SolverPlays");
        ASSERT_FALSE(result.ok()) << c.error_part;
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
        // The count to 50 is kept even though the upload fails, and the success line is never
        // printed.
        EXPECT_EQ(read(session_file()), R"({"sessions":{"SolverPlays":50,"TrainerPlays":0}})");
        EXPECT_EQ(printed.find("got file form AWS"), std::string::npos);
    }
}

// The command runs as a task, so counts may arrive together, from the very first one on.
TEST_F(SessionCountersTest, CountsAtOnceAreAllKept) {
    // Four threads per counter, six counts each, gives 24 per counter, all starting from a folder
    // with no file yet.
    constexpr int kThreadsEach = 4;
    constexpr int kCountsEach = 6;
    std::atomic<int> failures = 0;
    CaptureStdout();
    {
        std::vector<std::jthread> threads;
        for (const char* increment : {"SolverPlays", "TrainerPlays"}) {
            for (int t = 0; t < kThreadsEach; ++t) {
                threads.emplace_back([&, increment] {
                    for (int i = 0; i < kCountsEach; ++i) {
                        if (!log_session_data(increment, config_).ok()) ++failures;
                    }
                });
            }
        }
    }
    GetCapturedStdout();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(read(session_file()), R"({"sessions":{"SolverPlays":24,"TrainerPlays":24}})");
}

// The upload runs after the count is written and its turn is over: a stalled upload service
// holds up no later count.
TEST_F(SessionCountersTest, ACountGoesAheadWhileTheFiftiethUploadWaits) {
    write(session_file(), R"({"sessions":{"SolverPlays":49,"TrainerPlays":0}})");
    server_.set_default({.mode = Reply::Mode::Hold});
    CaptureStdout();
    auto fiftieth =
        std::async(std::launch::async, [&] { return log_session_data("SolverPlays", config_); });
    // Blocks until the held upload has reached the server, so the next count runs while that
    // upload is stalled.
    ASSERT_FALSE(server_.wait_for_requests(1, std::chrono::seconds(60)).empty());
    const Result<void> next = log_session_data("TrainerPlays", config_);
    // Read before release: both counts must already be written while the upload still waits.
    const std::string counted = read(session_file());
    server_.release_held();
    const Result<void> uploaded = fiftieth.get();
    GetCapturedStdout();
    EXPECT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(counted, R"({"sessions":{"SolverPlays":50,"TrainerPlays":1}})");
    EXPECT_TRUE(uploaded.ok()) << "answered only once released: " << uploaded.error();
}

TEST_F(SessionCountersTest, AFolderThatCannotBeMadeGivesTheCreateError) {
    // A regular file named Varnel takes the place of the folder, so the folder cannot be created.
    write(data_dir_ / "Varnel", "a file where the folder belongs");
    auto [result, printed] = count("SolverPlays");
    ASSERT_FALSE(result.ok());
    // The error names the counters file, not the folder, and adds the system's reason after the
    // colon.
    EXPECT_TRUE(result.error().starts_with("couldn't create " + session_file().string() + ": "))
        << result.error();
}

// The new file that replaces the counters cannot be made, or cannot be written: the rewrite
// fails before the old file is touched, and leaves nothing behind. Each count runs in a
// forked child; it prints, which is safe here: no other thread of this test writes to
// standard output, and counting logs nothing.
TEST_F(SessionCountersTest, AFailedRewriteKeepsTheOldCounts) {
    const std::string before = R"({"sessions":{"SolverPlays":3,"TrainerPlays":4}})";
    struct Case {
        std::function<std::optional<std::string>(const std::function<std::string()>&)> run;
        std::string error;
        std::string why;
    } cases[] = {
        {[&](const auto& count_once) {
             // The size limit is process-wide, so it is set in a forked child whose answer string
             // comes back to the test.
             return std::optional(testing_support::answer_of_child([&] {
                 // no file may grow: the new one is made, but takes no byte
                 ::signal(SIGXFSZ, SIG_IGN);
                 const rlimit none{0, 0};
                 // A failed setrlimit returns "no limit", which cannot match the expected error.
                 if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return std::string("no limit");
                 return count_once();
             }));
         },
         "couldn't write to " + session_file().string() + ": File too large",
         "the new file cannot be written"},
        {[&](const auto& count_once) {
             // a folder its owner may not write to, counted by that owner
             const auto folder = session_file().parent_path();
             // The owner of a 0555 folder cannot create the new file in it. The chown calls fail
             // without root, and the empty result then leads to the skip below.
             if (::chown(folder.c_str(), kHomelessUid, kHomelessUid) != 0 ||
                 ::chown(session_file().c_str(), kHomelessUid, kHomelessUid) != 0 ||
                 ::chmod(folder.c_str(), 0555) != 0)
                 return std::optional<std::string>();
             return as_homeless_user(count_once);
         },
         "couldn't create " + session_file().string() + ": Permission denied",
         "the new file cannot be made"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(data_dir_);
        write(session_file(), before);
        const auto error = c.run([&] {
            const auto result = log_session_data("SolverPlays", config_);
            return result.ok() ? std::string("counted") : result.error();
        });
        ::chmod(session_file().parent_path().c_str(), 0755);
        if (!error) GTEST_SKIP() << "needs root to become another user: " << c.why;  // the last row
        EXPECT_EQ(*error, c.error) << c.why;
        EXPECT_EQ(read(session_file()), before) << c.why;
        // Exactly one entry may remain, the counters, so no half-made replacement is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(session_file().parent_path()),
                                std::filesystem::directory_iterator()),
                  1)
            << c.why << ": something was left beside the counters";
    }
}

// The names of the entries created in `folder` while `action` runs.
std::set<std::string> names_created(const std::filesystem::path& folder,
                                    const std::function<void()>& action) {
    // Non-blocking, so reading after the action drains the queued events and then stops instead of
    // waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    action();
    std::set<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events carry a variable-length name of event->len bytes after the header. Only named
            // entries are kept.
            if (event->len > 0) names.insert(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    return names;
}

// A link planted beside the counters, wherever the writer puts its new file (and at the
// fixed name an earlier writer used), is never followed: the file it points to keeps its
// bytes, and the counters stay a regular file. The writer's names are learnt by watching
// the folder, so a fixed name of any spelling would be planted on.
TEST_F(SessionCountersTest, ALinkBesideTheCountersIsNotFollowed) {
    // The file every planted link points at. Its bytes must never change.
    const std::filesystem::path target = data_dir_ / "precious.txt";
    write(target, "not the counters");
    write(session_file(), R"({"sessions":{"SolverPlays":3,"TrainerPlays":4}})");
    std::set<std::string> used = names_created(session_file().parent_path(), [&] {
        for (const char* increment : {"SolverPlays", "TrainerPlays"}) {
            ASSERT_TRUE(count(increment).first.ok()) << increment;
        }
    });
    // The counters' own name is dropped, leaving the new files the writer made beside it.
    used.erase(session_file().filename().string());
    ASSERT_FALSE(used.empty()) << "the counters are written through a new file beside them";
    // The fixed .tmp name is planted on as well, whether or not the writer used it.
    used.insert(session_file().filename().string() + ".tmp");
    for (const std::string& name : used) {
        std::filesystem::create_symlink(target, session_file().parent_path() / name);
    }
    for (const char* increment : {"SolverPlays", "TrainerPlays"}) {
        auto [result, printed] = count(increment);
        ASSERT_TRUE(result.ok()) << increment << ": " << result.error();
    }
    EXPECT_EQ(read(target), "not the counters");
    // symlink_status does not follow links, so a link left at the counters' path would fail here.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(session_file())));
    // Two more counts on each counter: 3 to 4 to 5, and 4 to 5 to 6.
    EXPECT_EQ(read(session_file()), R"({"sessions":{"SolverPlays":5,"TrainerPlays":6}})");
    for (const std::string& name : used) {
        // The planted links are left in place, still pointing at the target.
        EXPECT_EQ(std::filesystem::read_symlink(session_file().parent_path() / name), target)
            << name;
    }
}

TEST_F(SessionCountersTest, FoldersWhereFilesBelongAreReadErrors) {
    std::filesystem::create_directories(session_file());
    auto [session, printed] = count("SolverPlays");
    ASSERT_FALSE(session.ok());
    // A folder at the counters' path gives the bare system message, with no path prefix.
    EXPECT_EQ(session.error(), "Is a directory");

    std::filesystem::remove_all(session_file());
    write(session_file(), R"({"sessions":{"SolverPlays":49,"TrainerPlays":0}})");
    std::filesystem::create_directories(data_dir_ / "Varnel/error.txt");
    // At 49 this count reaches the upload, which then finds a folder where error.txt belongs.
    auto [upload, printed2] = count("SolverPlays");
    ASSERT_FALSE(upload.ok());
    EXPECT_EQ(upload.error(), "Should have been able to read the file " +
                                  (data_dir_ / "Varnel/error.txt").string() + ": Is a directory");
}

TEST_F(SessionCountersTest, WithoutADataFolderNothingIsWritten) {
    config_.data_dir = std::nullopt;
    auto [result, printed] = count("SolverPlays");
    ASSERT_TRUE(result.ok()) << result.error();
    // Without a data folder the call only prints a note and succeeds. No folder is made and no
    // upload is sent.
    EXPECT_EQ(printed, "Local Data Directory not available on this platform.\n");
    EXPECT_FALSE(std::filesystem::exists(data_dir_));
    EXPECT_TRUE(server_.requests().empty());
}

TEST(PrintToConsoleTest, WritesTheMessageAndALineBreak) {
    // An empty message still prints a line break, and embedded line breaks pass through unchanged.
    for (const std::string message : {"", "page says hi", "two\nlines"}) {
        CaptureStdout();
        ASSERT_TRUE(print_to_console(message).ok());
        EXPECT_EQ(GetCapturedStdout(), message + "\n");
    }
}

}  // namespace
}  // namespace varnel
