// Deep links with a recording shell in place of the window: the handling of one
// link, with and without a sign-in pending, the start-up set-up with and
// without a running instance (two DeepLinks in one process stand for two
// processes: the advisory lock is per open file), the drop folder and its poller,
// and the two commands that report them. Each test starts with no sign-in pending.

#include "src/online/deep_link.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>

#include <nlohmann/json.hpp>

#include "tests/fakes/scoped_env.hpp"
#include "src/commands/deep_link_commands.hpp"
#include "src/online/drop_folder.hpp"
#include "src/online/pending_token.hpp"
#include "src/tests/base/homeless_user.hpp"
#include "src/tests/base/log_capture.hpp"
#include "src/tests/online/recording_app.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = RecordingApp::Event;

constexpr auto kNoPolling = std::chrono::hours(1);

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Event callback(const std::string& token) {
    return {"main", "auth-callback", nlohmann::json(token).dump()};
}

const Event kRefused{"main", "auth-error", nlohmann::json(kUnaskedLinkMessage).dump()};
const Event kInvalid{"main", "auth-error", R"("Invalid authentication URL")"};

// A token in the compact form of a signed token: letters four at a time are
// base64url.
std::string token(char mark) {
    return std::string("s3cr3tAA.body.sig") + mark;
}

// A start as the application makes it: before the window, then with it.
DeepLinks::Start start(DeepLinks& links, AppHandle& app, const std::vector<std::string>& args) {
    const DeepLinks::Start started = links.start(args);
    if (started == DeepLinks::Start::kRun) links.serve(app);
    return started;
}

// The texts of the links waiting in the drop folder, the first handed over first.
std::vector<std::string> waiting(const DeepLinkFiles& files) {
    std::vector<std::string> texts;
    for (const fs::path& file : waiting_links(files.drop_folder)) texts.push_back(read_text(file));
    return texts;
}

// Runs `hook` once, on the thread that calls flock next, right before that
// call: for a test that acts between the opening of a lock file and its lock.
std::function<void()>& flock_hook() {
    static std::function<void()> hook;
    return hook;
}
void before_next_flock(std::function<void()> hook) {
    flock_hook() = std::move(hook);
}

class DeepLinkTest : public ::testing::Test {
  protected:
    DeepLinkTest() {
        fs::create_directories(scratch_);
        LogCapture::instance().clear();
        pending_token::end_sign_in();
    }
    ~DeepLinkTest() override {
        pending_token::end_sign_in();
        expect_no_token_logged();
        fs::remove_all(scratch_);
    }

    static void expect_no_token_logged() {
        for (const auto& line : LogCapture::instance().lines()) {
            EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << "logged: " << line.text;
        }
    }

    fs::path scratch_ = fs::temp_directory_path() / ("varnel-deep-link-" + std::to_string(::getpid()));
    DeepLinkFiles files_{scratch_ / "varnel_lock.txt", scratch_ / "varnel_deep_links"};
    RecordingApp app_;
};

// A link that hands in no well-formed token leaves the sign-in pending: the
// genuine link that follows still signs the user in.
TEST_F(DeepLinkTest, HandlingOneLink) {
    const std::string at_bound =
        "s3cr3tAA." + std::string(pending_token::kMaxTokenBytes - 14, 'A') + ".sign";
    const std::string over_bound =
        "s3cr3tAA." + std::string(pending_token::kMaxTokenBytes - 10, 'A') + ".sign";
    struct Row {
        std::string url;
        std::vector<Event> events;
        const char* why;
    };
    const Row rows[] = {
        {"varnel://auth/callback?token=" + token('1'), {callback(token('1'))}, "a token"},
        {"varnel://auth/callback?token&x=1&token=" + token('2'), {callback(token('2'))},
         "a key without \"=\" is skipped"},
        {"varnel://auth/callback?a=1&token=", {kInvalid}, "an empty token"},
        {"varnel://auth/callback?token=s3cr3tAA.body.sig%6E", {kInvalid},
         "the value as it stands, not percent-decoded"},
        {"varnel://auth/callbackXYZ?token=" + token('3'), {callback(token('3'))},
         "anything may follow the prefix"},
        {"varnel://auth/callback", {kInvalid}, "no query"},
        {"varnel://auth/callback?mytoken=" + token('4'), {kInvalid},
         "only the key \"token\" counts"},
        {"varnel://settings/open?token=" + token('5'), {}, "not an authentication link"},
        {"varnel://auth/callback?token=s3cr3tAA.body", {kInvalid}, "two parts"},
        {"varnel://auth/callback?token=s3cr3tAA..sign", {kInvalid}, "an empty part"},
        {"varnel://auth/callback?token=s3cr3tAA.body.sign.more", {kInvalid}, "four parts"},
        {"varnel://auth/callback?token=s3cr3tAA.body.sig=", {kInvalid}, "padding"},
        {"varnel://auth/callback?token=s3cr3t+A.body.sign", {kInvalid}, "not base64url"},
        {"varnel://auth/callback?token=" + at_bound, {callback(at_bound)}, "at the size bound"},
        {"varnel://auth/callback?token=" + over_bound, {kInvalid}, "over the size bound"},
    };
    for (const Row& row : rows) {
        app_.clear();
        pending_token::open_sign_in();
        handle_deep_link(row.url, app_);
        EXPECT_EQ(app_.events(), row.events) << row.why;
        const bool handed_in = !row.events.empty() && row.events[0].name == "auth-callback";
        EXPECT_EQ(app_.raised(), handed_in ? std::vector<std::string>{"main"} : std::vector<std::string>{})
            << row.why;
        EXPECT_EQ(pending_token::sign_in_pending(), !handed_in) << row.why;
        if (handed_in) continue;
        app_.clear();
        handle_deep_link("varnel://auth/callback?token=" + token('G'), app_);
        EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('G'))}) << row.why;
    }
    EXPECT_EQ(at_bound.size(), pending_token::kMaxTokenBytes);
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("⚠️ [deep_link] Received non-auth deep link: varnel://settings"), 0ms));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("✅ [deep_link] Extracted token from deep link (length: 18)"), 0ms));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("🚫 [deep_link] Refused a sign-in link: the token is malformed"), 0ms));
}

TEST_F(DeepLinkTest, ATokenNobodyAskedForIsRefused) {
    struct Row {
        std::chrono::milliseconds sign_in_window;  // zero: none pending
        const char* why;
    };
    const Row rows[] = {
        {0ms, "no sign-in was started"},
        {1ms, "the sign-in timed out"},
    };
    for (const Row& row : rows) {
        app_.clear();
        if (row.sign_in_window > 0ms) {
            pending_token::open_sign_in(row.sign_in_window);
            std::this_thread::sleep_for(5 * row.sign_in_window);
        }
        handle_deep_link("varnel://auth/callback?token=s3cr3t.a.b", app_);
        EXPECT_EQ(app_.events(), std::vector<Event>{kRefused}) << row.why;
        EXPECT_TRUE(app_.raised().empty()) << row.why;
    }
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("🚫 [deep_link] Refused a sign-in link: no sign-in is waiting for a token"),
        0ms));
}

// The first token of a sign-in ends it, whether it came by link or by the
// local server: a forged link that follows cannot replace it.
TEST_F(DeepLinkTest, OnlyTheFirstTokenOfASignInIsHandedIn) {
    pending_token::open_sign_in();
    handle_deep_link("varnel://auth/callback?token=" + token('G'), app_);
    handle_deep_link("varnel://auth/callback?token=" + token('F'), app_);
    EXPECT_EQ(app_.events(), (std::vector<Event>{callback(token('G')), kRefused}));
    EXPECT_EQ(pending_token::take(), token('G'));

    app_.clear();
    pending_token::open_sign_in();
    ASSERT_EQ(pending_token::store(token('S')), pending_token::Stored::kStored);
    handle_deep_link("varnel://auth/callback?token=" + token('F'), app_);
    EXPECT_EQ(app_.events(), std::vector<Event>{kRefused});
    EXPECT_EQ(pending_token::take(), token('S'));
}

// The arguments come back as given, while the memory they were read from (what
// /proc/PID/cmdline shows every local user) keeps nothing after the host of
// any spelling of the scheme, and the log shows only the scheme and the host:
// where a token rides after the host is anyone's guess. Every argument of the
// vector is scrubbed, the program path's among them, however many links it holds.
TEST_F(DeepLinkTest, ALinkInAnySpellingLeavesNoTokenOnTheCommandLineNorInTheLog) {
    const std::string host63(63, 'h');
    struct Row {
        std::string given;
        std::string kept;    // in the argument memory, the rest overwritten with "x"
        std::string logged;  // wherever the link is logged
        const char* why;
    };
    const Row rows[] = {
        {"varnel://auth/callback?token=s3cr3t.a.b", "varnel://auth", "varnel://auth", "the token"},
        {"varnel://auth/callback?token%3Ds3cr3t", "varnel://auth", "varnel://auth", "%3D for ="},
        {"varnel://auth/callback%3Ftoken%3Ds3cr3t", "varnel://auth", "varnel://auth",
         "%3F with %3D"},
        {"varnel://auth/callback/s3cr3t", "varnel://auth", "varnel://auth", "a path segment"},
        {"varnel%3A//auth/callback?token=s3cr3t", "varnel%3A//auth", "varnel%3A//auth",
         "%3A in the scheme"},
        {"VARNEL%3a%2F%2Fauth%2Fcallback%3Ftoken%3Ds3cr3t", "VARNEL%3a%2F%2Fauth",
         "VARNEL%3a%2F%2Fauth", "all percent-encoded, in capitals"},
        {"varnel%253A//auth/callback?token=s3cr3t", "varnel%253A//auth", "varnel%253A//auth",
         "an encoded percent sign before 3A"},
        {"Varnel%25253a%25252F%25252Fauth%25252Fs3cr3t", "Varnel%25253a%25252F%25252Fauth",
         "Varnel%25253a%25252F%25252Fauth", "encoded three times, slashes too"},
        {"varnel%25%33%41//auth/s3cr3t", "varnel%25%33%41//auth", "varnel%25%33%41//auth",
         "%, 3 and A each encoded"},
        {"%76arnel://auth/s3cr3t", "%76arnel://auth", "%76arnel://auth",
         "a letter of the name encoded"},
        {"varnel：//auth/callback?token=s3cr3t", "varnel：//auth", "varnel：//auth",
         "a full-width colon"},
        {"varnel%EF%BC%9A//auth/s3cr3t", "varnel%EF%BC%9A//auth", "varnel%EF%BC%9A//auth",
         "a full-width colon, percent-encoded"},
        {"varnel﹕//auth/s3cr3t", "varnel﹕//auth", "varnel﹕//auth", "a small colon"},
        {"ｖａｒｎｅｌ：／／ａｕｔｈ／s3cr3t", "ｖａｒｎｅｌ：／／ａｕｔｈ",
         "ｖａｒｎｅｌ：／／ａｕｔｈ", "all full-width"},
        {"varnel://auth/callback?s3cr3t", "varnel://auth", "varnel://auth",
         "a value without a key"},
        {"varnel://auth/callback?token&s3cr3t", "varnel://auth", "varnel://auth",
         "a key without a value, then the value"},
        {"varnel://auth/callback?token＝s3cr3t", "varnel://auth", "varnel://auth",
         "a full-width ＝"},
        {"varnel://auth/callback#token=s3cr3t", "varnel://auth", "varnel://auth", "the fragment"},
        {"--url=Varnel://auth/callback?token=s3cr3t", "--url=Varnel://auth", "Varnel://auth",
         "after --url="},
        {"--x=a&VARNEL:auth?b=s3cr3t", "--x=a&VARNEL:auth", "VARNEL:auth",
         "inside an argument, without slashes"},
        {"varnel:\\\\auth\\s3cr3t", "varnel:\\\\auth", "varnel:\\\\\\\\auth",
         "back slashes (escaped in the log)"},
        {"varnel://" + host63 + "s3cr3t", "varnel://" + host63, "varnel://" + host63,
         "a host no longer than a DNS label"},
        {"varnel://auth", "varnel://auth", "varnel://auth", "nothing after the host"},
        {"--automation", "--automation", "--automation", "not a link"},
        {"https://x.example/varnel/", "https://x.example/varnel/", "https://x.example/varnel/",
         "the name without a colon"},
        {"varnel%3G//auth", "varnel%3G//auth", "varnel%3G//auth", "no percent-encoding"},
        {"varnel%25//auth", "varnel%25//auth", "varnel%25//auth", "an encoded percent sign alone"},
        {"varnel；//auth", "varnel；//auth", "varnel；//auth", "a full-width semicolon"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(link_for_log(row.given), row.logged) << row.why;
        EXPECT_EQ(args_for_log({row.given}), nlohmann::json::array({row.logged}).dump()) << row.why;
    }

    // The whole table as one command line, in either order, its first row also
    // standing as the program path.
    const auto scrubbed = [](const Row& row) {
        return row.kept + std::string(row.given.size() - row.kept.size(), 'x');
    };
    std::vector<const Row*> in_order;
    for (const Row& row : rows) in_order.push_back(&row);
    const std::vector<const Row*> reversed(in_order.rbegin(), in_order.rend());
    for (const auto& order : {in_order, reversed}) {
        std::vector<std::string> given{order.front()->given};
        std::vector<std::string> kept{scrubbed(*order.front())};
        for (const Row* row : order) {
            given.push_back(row->given);
            kept.push_back(scrubbed(*row));
        }
        std::vector<std::string> memory = given;
        std::vector<char*> argv;
        for (std::string& arg : memory) argv.push_back(arg.data());
        EXPECT_EQ(take_command_line_args(static_cast<int>(argv.size()), argv.data()), given);
        EXPECT_EQ(memory, kept);
    }

    // Started with each, as a first start and as a second that hands it over,
    // and taken from the drop folder: the token is nowhere in the log (which
    // the fixture checks).
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    for (const Row& row : rows) {
        RecordingApp alone_app;
        DeepLinks alone({scratch_ / "alone_lock.txt", scratch_ / "alone_links"}, kNoPolling);
        EXPECT_EQ(start(alone, alone_app, {"/usr/bin/varnel", row.given}), DeepLinks::Start::kRun);
        RecordingApp second_app;
        DeepLinks second(files_, kNoPolling);
        EXPECT_EQ(start(second, second_app, {"/usr/bin/varnel", row.given}) == DeepLinks::Start::kRun,
                  !link_of_arg(row.given))
            << row.why;
        (void)check_deep_link_file(files_);
        (void)first.take_dropped_links();
    }
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("📁 [deep_link] Found URL in file: varnel://auth"), 0ms));
}

TEST(DeepLinkArgsTest, EverySpellingOfTheSchemeIsTheSameLink) {
    struct Row {
        std::string arg;
        std::optional<std::string> link;
    };
    const Row rows[] = {
        {"varnel://auth/callback?token=a", "varnel://auth/callback?token=a"},
        {"VARNEL://auth/callback?token=a", "varnel://auth/callback?token=a"},
        {"vArNeL://auth/callback?token=a", "varnel://auth/callback?token=a"},
        {"--url=varnel://auth/callback?token=a", "varnel://auth/callback?token=a"},
        {"--url=VARNEL://auth/callback?token=a", "varnel://auth/callback?token=a"},
        {"--url=https://varnel.example/?token=a", std::nullopt},
        {"--urls=varnel://auth/callback?token=a", std::nullopt},
        {"--url=--url=varnel://auth/callback?token=a", std::nullopt},
        {"varnelx://auth/callback?token=a", std::nullopt},
        {"varnel:/auth/callback?token=a", std::nullopt},
        {" varnel://auth/callback?token=a", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(link_of_arg(row.arg), row.link) << row.arg;
        // What is taken as a link leaves the command line, token and all.
        if (!row.link) continue;
        std::string memory = row.arg;
        char* argv[] = {memory.data()};
        (void)take_command_line_args(1, argv);
        EXPECT_EQ(memory.find("token"), std::string::npos) << row.arg;
    }
}

TEST_F(DeepLinkTest, ALinkIsLoggedOnOneLineWithoutItsQuery) {
    handle_deep_link("varnel://settings\n\x1b[2J\nforged line?token=s3cr3t", app_);
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal(
            R"(⚠️ [deep_link] Received non-auth deep link: varnel://settings)"),
        0ms));
}

TEST_F(DeepLinkTest, WithoutAMainWindowNothingIsRaised) {
    pending_token::open_sign_in();
    app_.set_windows({});
    handle_deep_link("varnel://auth/callback?token=" + token('1'), app_);
    EXPECT_TRUE(app_.raised().empty());
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("⚠️ [deep_link] Could not find main window"), 0ms));
}

// No window exists yet, so no sign-in can be pending: the link came from
// someone else (a web page can make the browser start the application).
TEST_F(DeepLinkTest, TheFirstInstanceRefusesTheLinkItWasStartedWith) {
    DeepLinks first(files_, kNoPolling);
    EXPECT_EQ(start(first, app_, {"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.1"}),
              DeepLinks::Start::kRun);
    EXPECT_EQ(app_.events(), std::vector<Event>{kRefused});
    EXPECT_TRUE(first.holds_lock());
    EXPECT_EQ(read_text(files_.lock), "locked");
    EXPECT_FALSE(fs::exists(files_.drop_folder));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal(R"(🔍 [deep_link] Checking CLI args for deep link: ["/usr/bin/varnel","varnel://auth"])"),
        0ms));
}

// However the desktop spells the link, it is the link: handled at a first start
// (and refused there, as every link at a first start is), handed over in the
// spelling every reader of the drop folder knows at a second, and never logged.
TEST_F(DeepLinkTest, ALinkInAnySpellingIsHandledOrHandedOver) {
    const std::string tail = "auth/callback?token=" + token('S');
    for (const std::string& arg : {"VARNEL://" + tail, "Varnel://" + tail, "--url=varnel://" + tail,
                                  "--url=VARNEL://" + tail}) {
        app_.clear();
        DeepLinks first(files_, kNoPolling);
        EXPECT_EQ(start(first, app_, {"/usr/bin/varnel", arg}), DeepLinks::Start::kRun) << arg;
        EXPECT_EQ(app_.events(), std::vector<Event>{kRefused}) << arg;

        RecordingApp second_app;
        DeepLinks second(files_, kNoPolling);
        EXPECT_EQ(start(second, second_app, {"/usr/bin/varnel", arg}), DeepLinks::Start::kHandedOver) << arg;
        EXPECT_EQ(waiting(files_), std::vector<std::string>{"varnel://" + tail}) << arg;
        pending_token::open_sign_in();
        EXPECT_EQ(first.take_dropped_links(), 1u) << arg;
        EXPECT_EQ(app_.events(), (std::vector<Event>{kRefused, callback(token('S'))})) << arg;
        pending_token::end_sign_in();
    }
    // Written by another build: read in any spelling all the same.
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    app_.clear();
    pending_token::open_sign_in();
    ASSERT_TRUE(drop_link(files_.drop_folder, "VARNEL://" + tail));
    EXPECT_EQ(first.take_dropped_links(), 1u);
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('S'))});
}

TEST_F(DeepLinkTest, ASecondStartHandsItsLinkOverAndTheFirstPicksItUp) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);

    RecordingApp second_app;
    DeepLinks second(files_, kNoPolling);
    const std::string link = "varnel://auth/callback?token=" + token('2');
    EXPECT_EQ(start(second, second_app, {"/usr/bin/varnel", link}), DeepLinks::Start::kHandedOver);
    EXPECT_TRUE(second_app.events().empty());
    EXPECT_EQ(waiting(files_), std::vector<std::string>{link});
    struct stat status {};
    ASSERT_EQ(::stat(files_.drop_folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(waiting_links(files_.drop_folder).at(0).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(check_deep_link_file(files_).value(), "File exists with content: " + link);

    pending_token::open_sign_in();
    EXPECT_EQ(first.take_dropped_links(), 1u);
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('2'))});
    EXPECT_EQ(app_.raised(), std::vector<std::string>{"main"});
    EXPECT_EQ(check_deep_link_file(files_).value(), "File does not exist");
    EXPECT_EQ(first.take_dropped_links(), 0u) << "handled once";
    EXPECT_TRUE(fs::is_empty(files_.drop_folder)) << "the taken file is removed";
}

// A link whose token has `n` letters after its first 14, and the `n` of each
// link the log says was handled, in order (only the first signs in, but each
// is handled).
std::string numbered_link(int n) {
    return "varnel://auth/callback?token=s3cr3tAA.body." + std::string(n, 'A');
}
std::vector<int> handled_numbers() {
    std::vector<int> numbers;
    const std::string said = "✅ [deep_link] Extracted token from deep link (length: ";
    for (const auto& line : LogCapture::instance().lines()) {
        if (line.text.starts_with(said)) numbers.push_back(std::stoi(line.text.substr(said.size())) - 14);
    }
    return numbers;
}

// A later start with numbered_link(n), in a process of its own as it were.
DeepLinks::Start hand_over(const DeepLinkFiles& files, int n) {
    RecordingApp later_app;
    DeepLinks later(files, kNoPolling);
    return start(later, later_app, {"/usr/bin/varnel", numbered_link(n)});
}

// Starts that hand their links over faster than the holder looks, from one
// launcher after another or from several at once: every link waits for the
// holder, and it handles them in the order they were handed over.
TEST_F(DeepLinkTest, LinksHandedOverCloseTogetherAllArriveInOrder) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    for (int n = 1; n <= 6; ++n)
        ASSERT_EQ(hand_over(files_, n), DeepLinks::Start::kHandedOver) << n;
    EXPECT_EQ(first.take_dropped_links(), 6u);
    EXPECT_EQ(handled_numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // Four launchers at once, three links each: none lost, each one's in its order.
    LogCapture::instance().clear();
    std::vector<std::thread> launchers;
    for (int launcher = 0; launcher < 4; ++launcher) {
        launchers.emplace_back([&, launcher] {
            for (int i = 1; i <= 3; ++i) {
                EXPECT_EQ(hand_over(files_, 10 * i + launcher), DeepLinks::Start::kHandedOver);
            }
        });
    }
    for (auto& launcher : launchers) launcher.join();
    EXPECT_EQ(first.take_dropped_links(), 12u);
    const auto handled = handled_numbers();
    for (int launcher = 0; launcher < 4; ++launcher) {
        std::vector<int> its;
        std::copy_if(handled.begin(), handled.end(), std::back_inserter(its),
                     [&](int n) { return n % 10 == launcher; });
        EXPECT_EQ(its, (std::vector<int>{10 + launcher, 20 + launcher, 30 + launcher}))
            << "launcher " << launcher;
    }
}

// A start may hand its link over while the running instance takes the link
// before it, into a folder that the take left empty or behind links still
// waiting: the new link waits for the next look rather than being lost, and
// is handled after the ones before it.
TEST_F(DeepLinkTest, ALinkHandedOverWhileTheHolderTakesOneIsKept) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    std::vector<DeepLinks::Start> meanwhile;
    const auto hand_over_while_handling = [&](int n) {
        app_.on_next_event([&, n] { meanwhile.push_back(hand_over(files_, n)); });
    };

    ASSERT_EQ(hand_over(files_, 1), DeepLinks::Start::kHandedOver);
    hand_over_while_handling(2);
    EXPECT_EQ(first.take_dropped_links(), 1u);
    ASSERT_EQ(hand_over(files_, 3), DeepLinks::Start::kHandedOver);
    hand_over_while_handling(4);
    EXPECT_EQ(first.take_dropped_links(), 2u);
    EXPECT_EQ(first.take_dropped_links(), 1u);
    EXPECT_EQ(meanwhile, std::vector<DeepLinks::Start>(2, DeepLinks::Start::kHandedOver));
    EXPECT_EQ(handled_numbers(), (std::vector<int>{1, 2, 3, 4}));
}

// Only the lock holder reads the drop folder: a further window, which watches
// for the lock, takes nothing from it.
TEST_F(DeepLinkTest, AWindowWithoutTheLockReadsNothing) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    RecordingApp further_app;
    DeepLinks further(files_, kNoPolling);
    ASSERT_EQ(start(further, further_app, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    const std::string link = "varnel://auth/callback?token=" + token('5');
    ASSERT_TRUE(drop_link(files_.drop_folder, link));

    pending_token::open_sign_in();
    EXPECT_EQ(further.take_dropped_links(), 0u);
    EXPECT_TRUE(further_app.events().empty());
    EXPECT_EQ(waiting(files_), std::vector<std::string>{link});
    EXPECT_EQ(first.take_dropped_links(), 1u);
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('5'))});
}

TEST_F(DeepLinkTest, TheDropFolderAsFound) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);

    // Text that is no link is dropped unhandled; a line end stays in the link.
    pending_token::open_sign_in();
    ASSERT_TRUE(drop_link(files_.drop_folder, "hello varnel://auth/callback?token=s3cr3t"));
    ASSERT_TRUE(drop_link(files_.drop_folder, "varnel://auth/callback?token=" + token('1') + "\n"));
    ASSERT_TRUE(drop_link(files_.drop_folder, "varnel://auth/callback?token=" + token('1')));
    EXPECT_EQ(first.take_dropped_links(), 2u);
    EXPECT_EQ(app_.events(), (std::vector<Event>{kInvalid, callback(token('1'))}))
        << "the line end stays, in the token";
    EXPECT_TRUE(fs::is_empty(files_.drop_folder));

    // A link in the folder is never read through.
    const fs::path victim = scratch_ / "victim.txt";
    std::ofstream(victim) << "varnel://auth/callback?token=s3cr3t";
    fs::create_symlink(victim, files_.drop_folder / "00000000000000000001");
    app_.clear();
    EXPECT_EQ(first.take_dropped_links(), 0u);
    EXPECT_TRUE(app_.events().empty());
    EXPECT_EQ(read_text(victim), "varnel://auth/callback?token=s3cr3t");

    // Nor is a folder in place of the drop folder, nor one that others may enter.
    struct Row {
        std::function<void()> make;
        const char* error;
    };
    const Row rows[] = {
        {[&] { fs::create_directory_symlink(scratch_ / "elsewhere", files_.drop_folder); },
         "Not a directory"},
        {[&] { fs::create_directory(files_.drop_folder), fs::permissions(files_.drop_folder, fs::perms(0755)); },
         "open to other users"},
    };
    for (const Row& row : rows) {
        fs::remove_all(files_.drop_folder);
        fs::create_directory(scratch_ / "elsewhere");
        fs::permissions(scratch_ / "elsewhere", fs::perms(0700));
        row.make();
        const auto dropped = drop_link(files_.drop_folder, "varnel://auth/callback?token=s3cr3t");
        EXPECT_EQ(dropped ? "dropped" : dropped.error(), row.error);
        if (!fs::is_symlink(files_.drop_folder)) continue;
        ASSERT_TRUE(drop_link(scratch_ / "elsewhere", "varnel://auth/callback?token=s3cr3t"));
        EXPECT_TRUE(waiting_links(files_.drop_folder).empty()) << "read through a link";
    }
    EXPECT_EQ(first.take_dropped_links(), 0u);
    EXPECT_TRUE(app_.events().empty());
}

TEST_F(DeepLinkTest, ALockLeftByACrashIsNotARunningInstance) {
    std::ofstream(files_.lock) << "locked";
    DeepLinks next(files_, kNoPolling);
    EXPECT_EQ(start(next, app_, {"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.4"}),
              DeepLinks::Start::kRun);
    EXPECT_EQ(app_.events(), std::vector<Event>{kRefused}) << "handled here, as a first start";
    EXPECT_TRUE(next.holds_lock());
}

// A start that opened the lock file just before the holder closed takes its
// lock on the file the holder removed; meanwhile a third start has made a new
// one at the path and holds it. The lock on the removed file is no lock: two
// instances would each take the handed-over links.
TEST_F(DeepLinkTest, ALockOnALockFileThatWasRemovedIsNoLock) {
    auto first = std::make_unique<DeepLinks>(files_, kNoPolling);
    ASSERT_EQ(start(*first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    RecordingApp third_app;
    DeepLinks third(files_, kNoPolling);
    before_next_flock([&] {
        app_.close();  // the holder's window closes: it removes the file and lets go
        first.reset();
        ASSERT_EQ(start(third, third_app, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        ASSERT_TRUE(third.holds_lock());
    });
    RecordingApp second_app;
    DeepLinks second(files_, kNoPolling);
    EXPECT_EQ(start(second, second_app, {"/usr/bin/varnel", "varnel://auth/callback?token=" + token('9')}),
              DeepLinks::Start::kHandedOver);
    EXPECT_FALSE(second.holds_lock());
    pending_token::open_sign_in();
    EXPECT_EQ(third.take_dropped_links(), 1u);
    EXPECT_EQ(third_app.events(), std::vector<Event>{callback(token('9'))});
}

// What another user may put where the files go (in /tmp, anyone can): nothing of
// it is read, handled or taken for a running instance, and nothing blocks.
TEST_F(DeepLinkTest, PlantedFilesAreNotTrusted) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);

    fs::create_directory(files_.drop_folder);
    fs::permissions(files_.drop_folder, fs::perms(0700));
    const fs::path planted = files_.drop_folder / "00000000000000000001";
    ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    auto checking = std::async(std::launch::async, [&] { return first.take_dropped_links(); });
    if (checking.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "a FIFO in the drop folder blocks the poller";
        for (const auto& entry : fs::directory_iterator(files_.drop_folder)) {
            if (entry.is_fifo()) ::close(::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK));
        }
    }
    EXPECT_EQ(checking.get(), 0u);

    std::ofstream(planted) << "varnel://auth/callback?token=s3cr3t.planted";
    if (::chown(planted.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to chown";
    const auto reported = check_deep_link_file(files_);
    ASSERT_FALSE(reported);
    EXPECT_EQ(reported.error(), "Failed to read file: owned by another user");
    EXPECT_EQ(first.take_dropped_links(), 0u) << "another user's link would sign into their account";
    EXPECT_TRUE(app_.events().empty());
    EXPECT_TRUE(fs::is_empty(files_.drop_folder)) << "taken away unread";

    // Another user's drop folder: nothing handed over into it, nothing read from it.
    std::ofstream(planted) << "varnel://auth/callback?token=s3cr3t.planted";
    ASSERT_EQ(::chown(files_.drop_folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(first.take_dropped_links(), 0u);
    const auto dropped = drop_link(files_.drop_folder, "varnel://auth/callback?token=s3cr3t");
    EXPECT_EQ(dropped ? "dropped" : dropped.error(), "owned by another user");
    EXPECT_TRUE(app_.events().empty());

    // Another user's lock file, held by them: not a running instance of ours.
    first.remove_lock_file();
    std::ofstream(files_.lock) << "locked";
    ASSERT_EQ(::chown(files_.lock.c_str(), 65534, 65534), 0);
    const int their_lock = ::open(files_.lock.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(their_lock, LOCK_EX), 0);
    RecordingApp next_app;
    DeepLinks next(files_, kNoPolling);
    EXPECT_EQ(start(next, next_app, {"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.7"}),
              DeepLinks::Start::kRun);
    EXPECT_EQ(next_app.events(), std::vector<Event>{kRefused}) << "handled here, as a first start";
    ::close(their_lock);
}

TEST(DeepLinkFilesTest, WithoutAHomeFolderInTmpTrustingOnlyItsOwnFiles) {
    const HomelessUserTmpLock tmp_files;
    const std::string uid = std::to_string(kHomelessUid);
    const fs::path lock = "/tmp/varnel_lock_" + uid + ".txt";
    const fs::path drops = "/tmp/varnel_deep_links_" + uid;
    // Planted by this process's user, who is another user to the child, open to all.
    fs::create_directory(drops);
    fs::permissions(drops, fs::perms::all);
    std::ofstream(drops / "00000000000000000001") << "varnel://auth/callback?token=s3cr3t.planted";
    fs::permissions(drops / "00000000000000000001", fs::perms::all);
    const auto answer = as_homeless_user([] {
        RecordingApp app;
        DeepLinks links(DeepLinkFiles::for_user(), kNoPolling);
        if (start(links, app, {"/usr/bin/varnel"}) != DeepLinks::Start::kRun) return std::string("no start");
        const bool handled = links.take_dropped_links() > 0;
        return DeepLinkFiles::for_user().drop_folder.string() + (handled ? " handled" : " refused");
    });
    fs::remove_all(drops);
    fs::remove(lock);
    if (!answer) GTEST_SKIP() << "needs root to become a user without a home folder";
    EXPECT_EQ(*answer, drops.string() + " refused");
}

// A second start that reported a hand-over it never wrote would lose the link
// unseen; it fails instead.
TEST_F(DeepLinkTest, AHandOverThatCannotBeWrittenFailsTheSecondStart) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    std::ofstream{files_.drop_folder};  // a file where the folder goes
    RecordingApp second_app;
    DeepLinks second(files_, kNoPolling);
    EXPECT_EQ(start(second, second_app, {"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.8"}),
              DeepLinks::Start::kHandOverFailed);
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal(
            "❌ [deep_link] Could not hand the link over to the running instance: Not a directory"),
        0ms));
}

// A start checks its link by the rule the running instance takes links by: what
// the instance would drop unread fails the start with the reason, and what the
// start hands over, the instance takes, written by this start or put there by hand.
TEST_F(DeepLinkTest, ASecondStartHandsOverOnlyWhatTheHolderTakes) {
    const std::string prefix = "varnel://auth/callback?token=";
    const auto of_size = [&](std::size_t bytes) {
        return prefix + std::string(bytes - prefix.size(), 'A');
    };
    struct Row {
        std::string arg;
        const char* dropped_for;  // none: handed over
        const char* why;
    };
    const Row rows[] = {
        {of_size(16 * 1024), nullptr, "at the bound"},
        {of_size(16 * 1024 + 1), "larger than 16384 bytes", "one byte over the bound"},
        {"--url=" + of_size(16 * 1024), nullptr, "at the bound once --url= is taken off"},
        {prefix + "ab\xFF", "not UTF-8", "a byte that UTF-8 never holds"},
        {prefix + "\xC0\xAF", "not UTF-8", "an overlong slash"},
        {prefix + "\xED\xA0\x80", "not UTF-8", "a surrogate"},
        {prefix + "\xE2\x82", "not UTF-8", "a character cut short"},
        {prefix + "caf\xC3\xA9", nullptr, "UTF-8 beyond ASCII"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        LogCapture::instance().clear();
        DeepLinks first(files_, kNoPolling);
        ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        RecordingApp second_app;
        DeepLinks second(files_, kNoPolling);
        const DeepLinks::Start started = start(second, second_app, {"/usr/bin/varnel", row.arg});
        if (row.dropped_for != nullptr) {
            EXPECT_EQ(started, DeepLinks::Start::kHandOverFailed);
            EXPECT_TRUE(waiting(files_).empty());
            EXPECT_TRUE(LogCapture::instance().wait_for(
                LogCapture::literal(
                    std::string("❌ [deep_link] The running instance would drop this link: ") +
                    row.dropped_for),
                0ms));
        } else {
            EXPECT_EQ(started, DeepLinks::Start::kHandedOver);
        }
        ASSERT_TRUE(drop_link(files_.drop_folder, *link_of_arg(row.arg)));
        EXPECT_EQ(first.take_dropped_links(), row.dropped_for != nullptr ? 0u : 2u);
        if (row.dropped_for != nullptr) {
            EXPECT_TRUE(LogCapture::instance().wait_for(
                LogCapture::literal(
                    std::string("⚠️ [deep_link] Dropped a file of the drop folder: ") +
                    row.dropped_for),
                0ms));
        }
    }
}

// A runaway launcher cannot fill the disk: the 65th link waiting fails its
// start, and once the instance has taken the 64 before it, there is room again.
TEST_F(DeepLinkTest, AtMost64LinksWait) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    std::vector<int> handed_over;
    for (int n = 1; n <= 64; ++n) {
        ASSERT_EQ(hand_over(files_, n), DeepLinks::Start::kHandedOver) << n;
        handed_over.push_back(n);
    }
    EXPECT_EQ(hand_over(files_, 65), DeepLinks::Start::kHandOverFailed);
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("❌ [deep_link] Could not hand the link over to the running instance: "
                            "too many links waiting"),
        0ms));
    EXPECT_EQ(waiting(files_).size(), 64u);

    LogCapture::instance().clear();
    EXPECT_EQ(first.take_dropped_links(), 64u);
    EXPECT_EQ(handled_numbers(), handed_over);
    EXPECT_EQ(hand_over(files_, 66), DeepLinks::Start::kHandedOver);
    EXPECT_EQ(first.take_dropped_links(), 1u);
}

// The drop folder counts only when this user owns it and no one else may enter
// it; each condition alone refuses it, for the start that hands a link over and
// for the instance that takes links (which finds one of this user's inside).
TEST_F(DeepLinkTest, ADropFolderIsRefusedForItsOwnerAloneOrItsModeAlone) {
    const bool root = ::geteuid() == 0;
    struct Row {
        fs::perms mode;
        bool another_owner;
        const char* error;
    };
    const Row rows[] = {
        {fs::perms(0700), true, "owned by another user"},
        {fs::perms(0777), false, "open to other users"},
        {fs::perms(0710), false, "open to other users"},
        {fs::perms(0701), false, "open to other users"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        if (row.another_owner && !root) continue;
        LogCapture::instance().clear();
        app_.clear();
        DeepLinks first(files_, kNoPolling);
        ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        fs::remove_all(files_.drop_folder);
        fs::create_directory(files_.drop_folder);
        std::ofstream(files_.drop_folder / "00000000000000000001") << numbered_link(1);
        fs::permissions(files_.drop_folder, row.mode);
        if (row.another_owner) ASSERT_EQ(::chown(files_.drop_folder.c_str(), 65534, 65534), 0);

        pending_token::open_sign_in();
        EXPECT_EQ(first.take_dropped_links(), 0u);
        EXPECT_TRUE(app_.events().empty());
        pending_token::end_sign_in();
        RecordingApp second_app;
        DeepLinks second(files_, kNoPolling);
        EXPECT_EQ(start(second, second_app, {"/usr/bin/varnel", numbered_link(2)}),
                  DeepLinks::Start::kHandOverFailed);
        EXPECT_TRUE(LogCapture::instance().wait_for(
            LogCapture::literal(
                std::string(
                    "❌ [deep_link] Could not hand the link over to the running instance: ") +
                row.error),
            0ms));
    }
    fs::remove_all(files_.drop_folder);
    if (!root)
        GTEST_SKIP()
            << "the mode rows passed; the row of another user's folder needs root to chown";
}

TEST(DeepLinkFilesTest, AnotherUsersFolderAtTheDropPathFailsTheHandOver) {
    const HomelessUserTmpLock tmp_files;
    const std::string uid = std::to_string(kHomelessUid);
    const fs::path lock = "/tmp/varnel_lock_" + uid + ".txt";
    const fs::path drops = "/tmp/varnel_deep_links_" + uid;
    // This process's user's, another user to the child, open to all.
    fs::create_directory(drops);
    fs::permissions(drops, fs::perms::all);
    const auto answer = as_homeless_user([] {
        RecordingApp first_app;
        DeepLinks first(DeepLinkFiles::for_user(), kNoPolling);
        if (start(first, first_app, {"/usr/bin/varnel"}) != DeepLinks::Start::kRun) return "no first instance";
        RecordingApp second_app;
        DeepLinks second(DeepLinkFiles::for_user(), kNoPolling);
        switch (start(second, second_app, {"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.9"})) {
            case DeepLinks::Start::kRun: return "run";
            case DeepLinks::Start::kHandedOver: return "handed over";
            case DeepLinks::Start::kHandOverFailed: return "hand-over failed";
        }
        return "";
    });
    fs::remove_all(drops);
    fs::remove(lock);
    if (!answer) GTEST_SKIP() << "needs root to become a user without a home folder";
    EXPECT_EQ(*answer, "hand-over failed");
}

TEST_F(DeepLinkTest, OnlyTheHolderRemovesTheLockFileOnClose) {
    DeepLinks first(files_, kNoPolling);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    RecordingApp further_app;
    DeepLinks further(files_, kNoPolling);
    ASSERT_EQ(start(further, further_app, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    EXPECT_FALSE(further.holds_lock());

    EXPECT_TRUE(first.polling());
    EXPECT_FALSE(further.polling()) << "the drop folder is the first instance's alone";

    further_app.close();
    EXPECT_TRUE(fs::exists(files_.lock));
    app_.close();  // close-requested, then destroyed: the hook runs twice
    app_.close();
    EXPECT_FALSE(fs::exists(files_.lock));
    EXPECT_FALSE(first.holds_lock());
}

// A further window takes the lock over when the first one ends, however it
// ends, and from then on takes the links that later starts hand over.
TEST_F(DeepLinkTest, AFurtherWindowTakesTheLockOverWhenTheFirstEnds) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "the first window closed" : "the first process ended unclosed");
        auto first = std::make_unique<DeepLinks>(files_, 20ms);
        ASSERT_EQ(start(*first, app_, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        RecordingApp further_app;
        DeepLinks further(files_, 20ms);
        ASSERT_EQ(start(further, further_app, {"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        EXPECT_FALSE(further.polling());

        expect_no_token_logged();
        LogCapture::instance().clear();
        if (closed) app_.close();
        first.reset();
        ASSERT_TRUE(LogCapture::instance().wait_for(".*Took the lock over from a window that ended"));
        EXPECT_TRUE(further.polling());
        EXPECT_EQ(read_text(files_.lock), "locked");

        RecordingApp later_app;
        DeepLinks later(files_, kNoPolling);
        pending_token::open_sign_in();
        ASSERT_EQ(start(later, later_app, {"/usr/bin/varnel", "varnel://auth/callback?token=" + token('7')}),
                  DeepLinks::Start::kHandedOver);
        EXPECT_EQ(further_app.wait_for_events(1, 10s), std::vector<Event>{callback(token('7'))});
        further_app.close();
        EXPECT_FALSE(fs::exists(files_.lock));
        pending_token::end_sign_in();
        app_.clear();
    }
}

TEST_F(DeepLinkTest, ThePollerPicksUpAHandedOverLink) {
    DeepLinks first(files_, 20ms);
    ASSERT_EQ(start(first, app_, {"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.5"}),
              DeepLinks::Start::kRun);
    EXPECT_TRUE(first.polling()) << "an instance started with a link still takes later ones";
    pending_token::open_sign_in();

    RecordingApp second_app;
    DeepLinks second(files_, kNoPolling);
    ASSERT_EQ(start(second, second_app, {"/usr/bin/varnel", "varnel://auth/callback?token=" + token('6')}),
              DeepLinks::Start::kHandedOver);
    const auto events = app_.wait_for_events(2, 2s);
    EXPECT_EQ(events, (std::vector<Event>{kRefused, callback(token('6'))}));
}

TEST_F(DeepLinkTest, TheCommandsReportTheirInputs) {
    EXPECT_EQ(check_deep_link_file(files_).value(), "File does not exist");
    ASSERT_TRUE(drop_link(files_.drop_folder, "\xFF"));
    const auto unreadable = check_deep_link_file(files_);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("Failed to read file: ")) << unreadable.error();

    const auto args = get_cli_args();
    ASSERT_FALSE(args.empty());
    // The command line the process was started with: this test program's own.
    EXPECT_EQ(args[0], ::testing::internal::GetArgvs().at(0));
}

// Without a cache folder, the runtime folder that the system keeps private to
// the user serves: another user who got to /tmp first blocks no hand-over.
TEST(DeepLinkFilesTest, WithoutACacheFolderInTheRuntimeFolder) {
    const HomelessUserTmpLock tmp_files;
    const std::string uid = std::to_string(kHomelessUid);
    const fs::path drops = "/tmp/varnel_deep_links_" + uid;
    const fs::path runtime =
        fs::temp_directory_path() / ("varnel-runtime-" + std::to_string(::getpid()));
    fs::create_directory(drops);
    fs::permissions(drops, fs::perms::all);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms(0700));
    const bool given = ::chown(runtime.c_str(), kHomelessUid, kHomelessUid) == 0;
    const auto answer = as_homeless_user([&] {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const DeepLinkFiles files = DeepLinkFiles::for_user();
        RecordingApp first_app;
        DeepLinks first(files, kNoPolling);
        if (start(first, first_app, {"/usr/bin/varnel"}) != DeepLinks::Start::kRun)
            return std::string("no first instance");
        if (hand_over(files, 1) != DeepLinks::Start::kHandedOver)
            return std::string("no hand-over");
        return files.lock.string() + " " + files.drop_folder.string() + " " +
               std::to_string(first.take_dropped_links());
    });
    fs::remove_all(drops);
    fs::remove_all(runtime);
    if (!given || !answer) GTEST_SKIP() << "needs root to become a user without a home folder";
    EXPECT_EQ(*answer, (runtime / "varnel_lock.txt").string() + " " +
                           (runtime / "varnel_deep_links").string() + " 1");
}

TEST(DeepLinkFilesTest, InTheUsersCacheFolder) {
    const fs::path scratch =
        fs::temp_directory_path() / ("varnel-cache-" + std::to_string(::getpid()));
    fakes::ScopedEnv env;
    env.set("HOME", (scratch / "home").string()).set("XDG_CACHE_HOME", (scratch / "cache").string());
    EXPECT_EQ(DeepLinkFiles::for_user().lock, scratch / "cache/varnel_lock.txt");
    env.set("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(DeepLinkFiles::for_user().drop_folder, scratch / "home/.cache/varnel_deep_links");
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace varnel

// Every flock of this test program, the application's among them, passes here.
extern "C" int flock(int fd, int operation) {
    if (auto hook = std::exchange(varnel::flock_hook(), nullptr)) hook();
    static const auto real = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}
