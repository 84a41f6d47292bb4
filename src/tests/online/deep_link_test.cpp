// Deep links with a recording shell in place of the window: the handling of one
// link, with and without a sign-in pending, the start-up set-up with and
// without a running instance (two DeepLinks in one process stand for two
// processes: the advisory lock is per open file), the drop file and its poller,
// and the two commands that report them. Each test starts with no sign-in pending.

#include "src/online/deep_link.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>

#include <nlohmann/json.hpp>

#include "tests/fakes/scoped_env.hpp"
#include "src/commands/deep_link_commands.hpp"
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
    DeepLinkFiles files_{scratch_ / "varnel_lock.txt", scratch_ / "varnel_deep_link.txt"};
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
        LogCapture::literal("⚠️ [deep_link] Received non-auth deep link: varnel://settings/open"), 0ms));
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
// /proc/PID/cmdline shows every local user) keeps no value of any link's query.
TEST(TakeCommandLineArgsTest, ScrubsTheQueryValuesOfLinksInPlace) {
    struct Row {
        std::vector<std::string> given;
        std::vector<std::string> left;
        const char* why;
    };
    const Row rows[] = {
        {{"varnel", "varnel://auth/callback?token=s3cr3t.a.b"},
         {"varnel", "varnel://auth/callback?token=xxxxxxxxxx"},
         "the token"},
        {{"varnel", "--automation", "varnel://auth/callback?state=1&token=s3cr3t&next=a=b"},
         {"varnel", "--automation", "varnel://auth/callback?state=x&token=xxxxxx&next=xxx"},
         "every value, one with an \"=\" in it too"},
        {{"varnel", "varnel://auth/callback?token&token=s3cr3t"},
         {"varnel", "varnel://auth/callback?token&token=xxxxxx"},
         "a key without a value"},
        {{"varnel", "varnel://auth/callback?xtoken=s3cr3t", "varnel://other?token=s3cr3t2"},
         {"varnel", "varnel://auth/callback?xtoken=xxxxxx", "varnel://other?token=xxxxxxx"},
         "any link, any key"},
        {{"varnel", "varnel://auth/callback?token=", "varnel://auth/callback"},
         {"varnel", "varnel://auth/callback?token=", "varnel://auth/callback"},
         "nothing to hide"},
        {{"varnel", "--note=token=s3cr3t", "https://x.example/?token=s3cr3t"},
         {"varnel", "--note=token=s3cr3t", "https://x.example/?token=s3cr3t"},
         "not a link of the scheme"},
        {{"varnel", "VARNEL://auth/callback?token=s3cr3t", "Varnel:auth?token=s3cr3t"},
         {"varnel", "VARNEL://auth/callback?token=xxxxxx", "Varnel:auth?token=xxxxxx"},
         "the scheme in any spelling"},
        {{"varnel", "--url=varnel://auth/callback?token=s3cr3t", "--x=a&VARNEL://a?b=s3cr3t"},
         {"varnel", "--url=varnel://auth/callback?token=xxxxxx", "--x=a&VARNEL://a?b=xxxxxx"},
         "a link inside an argument, from where it starts"},
        {{"varnel", "varnel://auth/callback#token=s3cr3t", "varnel://auth/callback/token=s3cr3t"},
         {"varnel", "varnel://auth/callback#token=xxxxxx", "varnel://auth/callback/token=xxxxxx"},
         "a value in the fragment or the path"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> memory = row.given;
        std::vector<char*> argv;
        for (std::string& arg : memory) argv.push_back(arg.data());
        EXPECT_EQ(take_command_line_args(static_cast<int>(argv.size()), argv.data()), row.given)
            << row.why;
        EXPECT_EQ(memory, row.left) << row.why;
    }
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
    for (const Row& row : rows) EXPECT_EQ(link_of_arg(row.arg), row.link) << row.arg;
}

// A token may ride after a "?", a "#" or an "=" of any link in any argument:
// the log shows none of it.
TEST(DeepLinkArgsTest, TheLogShowsNoValueOfALink) {
    const std::vector<std::string> args = {
        "/usr/bin/varnel",
        "--automation",
        "varnel://auth/callback?token=s3cr3t",
        "VARNEL://auth/callback?token=s3cr3t",
        "--url=varnel://auth/callback?token=s3cr3t",
        "--url=Varnel://auth/callback#token=s3cr3t",
        "varnel://auth/callback/token=s3cr3t",
        "--note=varnel:key=s3cr3t",
    };
    EXPECT_EQ(args_for_log(args),
              R"(["/usr/bin/varnel","--automation",)"
              R"("varnel://auth/callback","VARNEL://auth/callback",)"
              R"("--url=varnel://auth/callback","--url=Varnel://auth/callback",)"
              R"("varnel://auth/callback/token","--note=varnel:key"])");
    for (const char* link :
         {"varnel://a#token=s3cr3t", "varnel://a/token=s3cr3t", "varnel://a?token=s3cr3t"}) {
        EXPECT_EQ(link_for_log(link).find("s3cr3t"), std::string::npos) << link;
    }
}

TEST_F(DeepLinkTest, ALinkIsLoggedOnOneLineWithoutItsQuery) {
    handle_deep_link("varnel://settings\n\x1b[2J\nforged line?token=s3cr3t", app_);
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal(
            R"(⚠️ [deep_link] Received non-auth deep link: varnel://settings\n\x1b[2J\nforged line)"),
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
    DeepLinks first(app_, files_, kNoPolling);
    EXPECT_EQ(first.setup({"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.1"}),
              DeepLinks::Start::kRun);
    EXPECT_EQ(app_.events(), std::vector<Event>{kRefused});
    EXPECT_TRUE(first.holds_lock());
    EXPECT_EQ(read_text(files_.lock), "locked");
    EXPECT_FALSE(fs::exists(files_.drop));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal(R"(🔍 [deep_link] Checking CLI args for deep link: ["/usr/bin/varnel","varnel://auth/callback"])"),
        0ms));
}

// However the desktop spells the link, it is the link: handled at a first start
// (and refused there, as every link at a first start is), handed over in the
// spelling every reader of the drop file knows at a second, and never logged.
TEST_F(DeepLinkTest, ALinkInAnySpellingIsHandledOrHandedOver) {
    const std::string tail = "auth/callback?token=" + token('S');
    for (const std::string& arg : {"VARNEL://" + tail, "Varnel://" + tail, "--url=varnel://" + tail,
                                  "--url=VARNEL://" + tail}) {
        app_.clear();
        fs::remove(files_.drop);
        DeepLinks first(app_, files_, kNoPolling);
        EXPECT_EQ(first.setup({"/usr/bin/varnel", arg}), DeepLinks::Start::kRun) << arg;
        EXPECT_EQ(app_.events(), std::vector<Event>{kRefused}) << arg;

        RecordingApp second_app;
        DeepLinks second(second_app, files_, kNoPolling);
        EXPECT_EQ(second.setup({"/usr/bin/varnel", arg}), DeepLinks::Start::kHandedOver) << arg;
        EXPECT_EQ(read_text(files_.drop), "varnel://" + tail) << arg;
        pending_token::open_sign_in();
        EXPECT_TRUE(first.check_drop_file()) << arg;
        EXPECT_EQ(app_.events(), (std::vector<Event>{kRefused, callback(token('S'))})) << arg;
        pending_token::end_sign_in();
    }
    // Written by another build: read in any spelling all the same.
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    app_.clear();
    pending_token::open_sign_in();
    std::ofstream(files_.drop) << "VARNEL://" + tail;
    EXPECT_TRUE(first.check_drop_file());
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('S'))});
}

TEST_F(DeepLinkTest, ASecondStartHandsItsLinkOverAndTheFirstPicksItUp) {
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);

    RecordingApp second_app;
    DeepLinks second(second_app, files_, kNoPolling);
    const std::string link = "varnel://auth/callback?token=" + token('2');
    EXPECT_EQ(second.setup({"/usr/bin/varnel", link}), DeepLinks::Start::kHandedOver);
    EXPECT_TRUE(second_app.events().empty());
    EXPECT_EQ(read_text(files_.drop), link);
    struct stat status {};
    ASSERT_EQ(::stat(files_.drop.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    pending_token::open_sign_in();
    EXPECT_TRUE(first.check_drop_file());
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('2'))});
    EXPECT_EQ(app_.raised(), std::vector<std::string>{"main"});
    EXPECT_EQ(check_deep_link_file(files_).value(), "File does not exist");
    EXPECT_FALSE(first.check_drop_file()) << "handled once";
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(scratch_)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{files_.lock}) << "the taken file is removed";
}

// A start may hand its link over while the running instance handles the link
// before it: the new link waits for the next look rather than being wiped.
TEST_F(DeepLinkTest, ALinkHandedOverWhileAnotherIsHandledIsKept) {
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    const auto hand_over = [&](char mark) {
        RecordingApp later_app;
        DeepLinks later(later_app, files_, kNoPolling);
        return later.setup({"/usr/bin/varnel", "varnel://auth/callback?token=" + token(mark)});
    };
    ASSERT_EQ(hand_over('1'), DeepLinks::Start::kHandedOver);
    std::optional<DeepLinks::Start> meanwhile;
    app_.on_next_event([&] { meanwhile = hand_over('2'); });

    pending_token::open_sign_in();
    EXPECT_TRUE(first.check_drop_file());
    EXPECT_EQ(meanwhile, DeepLinks::Start::kHandedOver);
    pending_token::open_sign_in();
    EXPECT_TRUE(first.check_drop_file()) << "the link handed over meanwhile";
    EXPECT_EQ(app_.events(), (std::vector<Event>{callback(token('1')), callback(token('2'))}));
}

TEST_F(DeepLinkTest, TheDropFileAsFound) {
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);

    pending_token::open_sign_in();
    std::ofstream(files_.drop) << "hello varnel://auth/callback?token=s3cr3t";
    EXPECT_FALSE(first.check_drop_file());
    EXPECT_EQ(read_text(files_.drop), "hello varnel://auth/callback?token=s3cr3t");
    EXPECT_TRUE(app_.events().empty());

    std::ofstream(files_.drop) << "varnel://auth/callback?token=" + token('1') + "\n";
    EXPECT_TRUE(first.check_drop_file());
    EXPECT_EQ(app_.events(), std::vector<Event>{kInvalid}) << "the line end stays, in the token";
    std::ofstream(files_.drop) << "varnel://auth/callback?token=" + token('1');
    app_.clear();
    EXPECT_TRUE(first.check_drop_file());
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('1'))});

    // A link in place of the drop file is never read through, nor written through.
    const fs::path victim = scratch_ / "victim.txt";
    std::ofstream(victim) << "varnel://auth/callback?token=s3cr3t";
    fs::remove(files_.drop);
    fs::create_symlink(victim, files_.drop);
    app_.clear();
    EXPECT_FALSE(first.check_drop_file());
    RecordingApp second_app;
    DeepLinks second(second_app, files_, kNoPolling);
    ASSERT_EQ(second.setup({"varnel://auth/callback?token=" + token('3')}),
              DeepLinks::Start::kHandedOver);
    EXPECT_EQ(read_text(victim), "varnel://auth/callback?token=s3cr3t");
    EXPECT_FALSE(fs::is_symlink(files_.drop));
    pending_token::open_sign_in();  // the first sign-in had its token
    EXPECT_TRUE(first.check_drop_file());
    EXPECT_EQ(app_.events(), std::vector<Event>{callback(token('3'))});
}

TEST_F(DeepLinkTest, ALockLeftByACrashIsNotARunningInstance) {
    std::ofstream(files_.lock) << "locked";
    DeepLinks next(app_, files_, kNoPolling);
    EXPECT_EQ(next.setup({"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.4"}),
              DeepLinks::Start::kRun);
    EXPECT_EQ(app_.events(), std::vector<Event>{kRefused}) << "handled here, as a first start";
    EXPECT_TRUE(next.holds_lock());
}

// What another user may put where the files go (in /tmp, anyone can): nothing of
// it is read, handled or taken for a running instance, and nothing blocks.
TEST_F(DeepLinkTest, PlantedFilesAreNotTrusted) {
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);

    ASSERT_EQ(::mkfifo(files_.drop.c_str(), 0666), 0);
    auto checking = std::async(std::launch::async, [&] { return first.check_drop_file(); });
    if (checking.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "a FIFO drop file blocks the poller";
        ::close(::open(files_.drop.c_str(), O_WRONLY));
    }
    EXPECT_FALSE(checking.get());
    fs::remove(files_.drop);

    std::ofstream(files_.drop) << "varnel://auth/callback?token=s3cr3t.planted";
    if (::chown(files_.drop.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to chown";
    EXPECT_FALSE(first.check_drop_file()) << "another user's link would sign into their account";
    EXPECT_TRUE(app_.events().empty());
    const auto reported = check_deep_link_file(files_);
    ASSERT_FALSE(reported);
    EXPECT_EQ(reported.error(), "Failed to read file: owned by another user");

    // Another user's lock file, held by them: not a running instance of ours.
    first.remove_lock_file();
    std::ofstream(files_.lock) << "locked";
    ASSERT_EQ(::chown(files_.lock.c_str(), 65534, 65534), 0);
    const int their_lock = ::open(files_.lock.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(their_lock, LOCK_EX), 0);
    RecordingApp next_app;
    DeepLinks next(next_app, files_, kNoPolling);
    EXPECT_EQ(next.setup({"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.7"}),
              DeepLinks::Start::kRun);
    EXPECT_EQ(next_app.events(), std::vector<Event>{kRefused}) << "handled here, as a first start";
    ::close(their_lock);
}

TEST(DeepLinkFilesTest, WithoutAHomeFolderInTmpTrustingOnlyItsOwnFiles) {
    const HomelessUserTmpLock tmp_files;
    const std::string uid = std::to_string(kHomelessUid);
    const fs::path lock = "/tmp/varnel_lock_" + uid + ".txt";
    const fs::path drop = "/tmp/varnel_deep_link_" + uid + ".txt";
    // Planted by this process's user, who is another user to the child.
    std::ofstream(drop) << "varnel://auth/callback?token=s3cr3t.planted";
    const auto answer = as_homeless_user([] {
        RecordingApp app;
        DeepLinks links(app, DeepLinkFiles::for_user(), kNoPolling);
        const bool handled = links.check_drop_file();
        return DeepLinkFiles::for_user().drop.string() + (handled ? " handled" : " refused");
    });
    fs::remove(drop);
    fs::remove(lock);
    if (!answer) GTEST_SKIP() << "needs root to become a user without a home folder";
    EXPECT_EQ(*answer, drop.string() + " refused");
}

// A second start that reported a hand-over it never wrote would lose the link
// unseen; it fails instead.
TEST_F(DeepLinkTest, AHandOverThatCannotBeWrittenFailsTheSecondStart) {
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    fs::create_directory(files_.drop);  // nobody, root included, can replace a folder by a file
    RecordingApp second_app;
    DeepLinks second(second_app, files_, kNoPolling);
    EXPECT_EQ(second.setup({"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.8"}),
              DeepLinks::Start::kHandOverFailed);
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal(
            "❌ [deep_link] Could not hand the link over to the running instance: Is a directory"),
        0ms));
}

TEST(DeepLinkFilesTest, AnotherUsersFileAtTheDropPathFailsTheHandOver) {
    const HomelessUserTmpLock tmp_files;
    const std::string uid = std::to_string(kHomelessUid);
    const fs::path lock = "/tmp/varnel_lock_" + uid + ".txt";
    const fs::path drop = "/tmp/varnel_deep_link_" + uid + ".txt";
    std::ofstream{drop};  // empty, this process's user's: another user to the child
    const auto answer = as_homeless_user([] {
        RecordingApp first_app;
        DeepLinks first(first_app, DeepLinkFiles::for_user(), kNoPolling);
        if (first.setup({"/usr/bin/varnel"}) != DeepLinks::Start::kRun) return "no first instance";
        RecordingApp second_app;
        DeepLinks second(second_app, DeepLinkFiles::for_user(), kNoPolling);
        switch (second.setup({"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.9"})) {
            case DeepLinks::Start::kRun: return "run";
            case DeepLinks::Start::kHandedOver: return "handed over";
            case DeepLinks::Start::kHandOverFailed: return "hand-over failed";
        }
        return "";
    });
    fs::remove(drop);
    fs::remove(lock);
    if (!answer) GTEST_SKIP() << "needs root to become a user without a home folder";
    EXPECT_EQ(*answer, "hand-over failed");
}

TEST_F(DeepLinkTest, OnlyTheHolderRemovesTheLockFileOnClose) {
    DeepLinks first(app_, files_, kNoPolling);
    ASSERT_EQ(first.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    RecordingApp further_app;
    DeepLinks further(further_app, files_, kNoPolling);
    ASSERT_EQ(further.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
    EXPECT_FALSE(further.holds_lock());

    EXPECT_TRUE(first.polling());
    EXPECT_FALSE(further.polling()) << "the drop file is the first instance's alone";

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
        auto first = std::make_unique<DeepLinks>(app_, files_, 20ms);
        ASSERT_EQ(first->setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        RecordingApp further_app;
        DeepLinks further(further_app, files_, 20ms);
        ASSERT_EQ(further.setup({"/usr/bin/varnel"}), DeepLinks::Start::kRun);
        EXPECT_FALSE(further.polling());

        expect_no_token_logged();
        LogCapture::instance().clear();
        if (closed) app_.close();
        first.reset();
        ASSERT_TRUE(LogCapture::instance().wait_for(".*Took the lock over from a window that ended"));
        EXPECT_TRUE(further.polling());
        EXPECT_EQ(read_text(files_.lock), "locked");

        RecordingApp later_app;
        DeepLinks later(later_app, files_, kNoPolling);
        pending_token::open_sign_in();
        ASSERT_EQ(later.setup({"/usr/bin/varnel", "varnel://auth/callback?token=" + token('7')}),
                  DeepLinks::Start::kHandedOver);
        EXPECT_EQ(further_app.wait_for_events(1, 10s), std::vector<Event>{callback(token('7'))});
        further_app.close();
        EXPECT_FALSE(fs::exists(files_.lock));
        pending_token::end_sign_in();
        app_.clear();
    }
}

TEST_F(DeepLinkTest, ThePollerPicksUpAHandedOverLink) {
    DeepLinks first(app_, files_, 20ms);
    ASSERT_EQ(first.setup({"/usr/bin/varnel", "varnel://auth/callback?token=s3cr3t.5"}),
              DeepLinks::Start::kRun);
    EXPECT_TRUE(first.polling()) << "an instance started with a link still takes later ones";
    pending_token::open_sign_in();

    RecordingApp second_app;
    DeepLinks second(second_app, files_, kNoPolling);
    ASSERT_EQ(second.setup({"/usr/bin/varnel", "varnel://auth/callback?token=" + token('6')}),
              DeepLinks::Start::kHandedOver);
    const auto events = app_.wait_for_events(2, 2s);
    EXPECT_EQ(events, (std::vector<Event>{kRefused, callback(token('6'))}));
}

TEST_F(DeepLinkTest, TheCommandsReportTheirInputs) {
    EXPECT_EQ(check_deep_link_file(files_).value(), "File does not exist");
    std::ofstream(files_.drop, std::ios::binary) << "\xFF";
    const auto unreadable = check_deep_link_file(files_);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("Failed to read file: ")) << unreadable.error();

    const auto args = get_cli_args();
    ASSERT_FALSE(args.empty());
    // The command line the process was started with: this test program's own.
    EXPECT_EQ(args[0], ::testing::internal::GetArgvs().at(0));
}

TEST(DeepLinkFilesTest, InTheUsersCacheFolder) {
    const fs::path scratch =
        fs::temp_directory_path() / ("varnel-cache-" + std::to_string(::getpid()));
    fakes::ScopedEnv env;
    env.set("HOME", (scratch / "home").string()).set("XDG_CACHE_HOME", (scratch / "cache").string());
    EXPECT_EQ(DeepLinkFiles::for_user().lock, scratch / "cache/varnel_lock.txt");
    env.set("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(DeepLinkFiles::for_user().drop, scratch / "home/.cache/varnel_deep_link.txt");
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace varnel
