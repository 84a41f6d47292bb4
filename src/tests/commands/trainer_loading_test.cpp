// Loading trainer hands: from the hand-service fake (the request form, the attempt loop, the
// retry passes, every failure keeping the old hand) and from trainer_hand_example.bin.
// Pauses and random draws are injected, so every case runs fast and the same way each time.

#include "src/commands/trainer_loading.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "src/online/http_client.hpp"
#include "src/state/app_state.hpp"
#include "src/state/trainer_hand_codec.hpp"
#include "src/tests/trainer_hands_dir.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/hand_service_fake.hpp"

namespace varnel {
namespace {

using ServiceAnswer = fakes::HandServiceFake::Answer;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using trainer::Node;
using trainer::TrainerHand;
using namespace std::chrono_literals;


// Reads hand_<i>.bin from the test hands folder as raw bytes. A missing file records a test
// failure and still returns whatever was read, which is empty.
std::vector<uint8_t> hand_bytes(int i) {
    std::ifstream in(kTrainerHandsDir / ("hand_" + std::to_string(i) + ".bin"), std::ios::binary);
    EXPECT_TRUE(in.good());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decodes with the program's own trainer-hand codec. This gives tests the exact root and fields
// that a load of the same bytes should store, and records a failure when the bytes do not decode.
TrainerHand decoded(const std::vector<uint8_t>& bytes) {
    auto hand = trainer::decode_trainer_hand(std::span<const uint8_t>(bytes));
    EXPECT_TRUE(hand.ok());
    return std::move(*hand);
}

// Draws from a fixed list, over and over.
struct Draws {
    std::vector<double> values;
    size_t next = 0;
    // The index grows without bound and is taken modulo the list size, so a list of one value
    // answers every draw with it. The list must hold at least one value.
    double operator()() { return values[next++ % values.size()]; }
};

class TrainerLoadingTest : public ::testing::Test {
  protected:
    // The fake answers through server_, so server_ must be declared before service_. Members are
    // built in declaration order. The fake is given hands 0, 1 and 2; the first successful load in
    // these tests stores hand 0.
    TrainerLoadingTest() : service_(server_, {hand_bytes(0), hand_bytes(1), hand_bytes(2)}) {
        // The query is appended straight after "/?". That is why the tests compare request targets
        // from "/?" onward.
        config_.url = server_.url("/?");
        // Pauses are recorded, not slept. Retry tests therefore run at once and can check each
        // pause's length and count.
        config_.sleep = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); };
        // std::ref makes the loader draw from this fixture's own Draws. Its position carries
        // across draws, and a test can swap the values before calling load().
        config_.random = std::ref(draws_);
    }

    // Sets the table, then loads, capturing what it prints.
    Result<std::string> load(const std::string& num_players = "6max",
                             const std::string& stack = "100bb") {
        // The table settings are written into the shared state first, because the loader reads
        // them from there.
        states_.get<TrainerSetting>().lock()->num_players = num_players;
        states_.get<TrainerSetting>().lock()->stack_size = stack;
        // Only the loader's own output is captured. printed_ is replaced on every call, so count()
        // sees the latest load alone.
        CaptureStdout();
        auto line = load_trainer_hand(states_.get<TrainerHand>(), states_.get<Node>(),
                                      states_.get<TrainerSetting>(), config_);
        printed_ = GetCapturedStdout();
        return line;
    }

    uint64_t hero_pos() { return states_.get<TrainerHand>().lock()->hero_pos; }
    Node node() { return *states_.get<Node>().lock(); }
    // Request targets, in the order the server received them, across every load in the test.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const auto& r : server_.requests()) out.push_back(r.target);
        return out;
    }
    // Counts occurrences in the last load's output. The search restarts one character after each
    // match, so overlapping matches are counted too.
    size_t count(const std::string& text) {
        size_t n = 0;
        for (size_t at = printed_.find(text); at != std::string::npos;
             at = printed_.find(text, at + 1))
            ++n;
        return n;
    }

    fakes::FakeServer server_;
    fakes::HandServiceFake service_;
    AppState states_;
    Draws draws_{{0.5, 0.1, 0.9}};  // the line, then two different seats
    std::vector<std::chrono::milliseconds> pauses_;
    HandServiceConfig config_;
    std::string printed_;
};

// The draws (i + 0.5) / n are the midpoints of 10,000 equal slices of [0, 1). Each line's count is
// therefore its share times 10,000: 80/13/7 percent SRP/3B/4B at 100bb, at 20bb and for an empty
// stack text, and 85/15 with no 4B at 50bb.
TEST(PreflopLine, OddsByStackSize) {
    // Evenly spread draws count each line's share exactly.
    const int n = 10'000;
    for (const char* stack : {"100bb", "20bb", "", "50bb"}) {
        std::map<std::string, int> counts;
        for (int i = 0; i < n; ++i) ++counts[preflop_line(stack, (i + 0.5) / n)];
        if (std::string(stack) == "50bb") {
            EXPECT_EQ(counts, (std::map<std::string, int>{{"SRP", 8500}, {"3B", 1500}}));
        } else {
            EXPECT_EQ(counts,
                      (std::map<std::string, int>{{"SRP", 8000}, {"3B", 1300}, {"4B", 700}}))
                << stack;
        }
    }
}

TEST(PreflopLine, SeatsAreTwoDifferentSeatsOfTheTable) {
    // A fixed seed makes every run draw the same seats. generate_canonical gives values in [0, 1),
    // like the loader's own random source.
    std::mt19937_64 generator(7);
    std::function<double()> random = [&] { return std::generate_canonical<double, 53>(generator); };
    for (uint64_t seats : {2, 6, 9}) {
        std::set<uint64_t> heroes;
        for (int i = 0; i < 2000; ++i) {
            const auto [hero, villain] = draw_seats(seats, random);
            EXPECT_NE(hero, villain);
            EXPECT_LT(hero, seats);
            EXPECT_LT(villain, seats);
            heroes.insert(hero);
        }
        // 2,000 draws per table are enough for every seat, from 2 to 9, to show up as hero.
        EXPECT_EQ(heroes.size(), seats) << "every seat is drawn";
    }
}

TEST_F(TrainerLoadingTest, AHandFromTheFirstRequest) {
    // The single value 0.95 answers every draw; at 100bb it selects 4B.
    draws_.values = {0.95};
    auto line = load();
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(*line, "4B");
    // The first request always sends null seats and a null flop; only a retry pass names seats.
    const std::string url = config_.url +
                            "gametype=Cash&num_players=6max&stack_size=100bb&preflop_category=4B"
                            "&hero_pos=null&villain_pos=null&flop=null/";
    // Exactly one request is sent. The server sees only the part from "/?".
    EXPECT_EQ(targets(), std::vector<std::string>{url.substr(url.find("/?"))});
    EXPECT_TRUE(std::regex_search(
        printed_,
        std::regex("^Selected preflop_category: 4B\nurl string: " +
                   std::regex_replace(url, std::regex(R"([.?^$|()\[\]{}*+\\])"), R"(\$&)") +
                   "\ngot file form AWS, [0-9.]+m?s time to do it\n"
                   "lambda file key was: hands/hand_0.bin\n\n\n\nTRAINER_HAND INFO\n"
                   " range\\[0\\]: [^\n]+\n range\\[1\\]: [^\n]+\nGET TRAINER HAND SUCCESS\n$")))
        << printed_;
    const TrainerHand expected = decoded(hand_bytes(0));
    // Both the stored hand and the current node must equal the decoded root of hand 0.
    EXPECT_EQ(states_.get<TrainerHand>().lock()->root, expected.root);
    EXPECT_EQ(node(), expected.root) << "the current node restarts at the new root";
    // A first-try success never pauses.
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(TrainerLoadingTest, RetryPassesNameTwoDifferentSeats) {
    // Heads-up: the first pass draws seat 0 twice before seat 1.
    service_.script({ServiceAnswer::kNoHand, ServiceAnswer::kHand});
    // 0.1 picks SRP. In the retry pass, 0.2 gives hero seat 0 and 0.3 gives seat 0 again, so it is
    // drawn again. 0.7 then gives villain seat 1, which matches the second target below.
    draws_.values = {0.1, 0.2, 0.3, 0.7};
    auto line = load("HU");
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(*line, "SRP") << "the line drawn before the passes";
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(
        sent[0].ends_with("&preflop_category=SRP&hero_pos=null&villain_pos=null&flop=null/"));
    EXPECT_TRUE(sent[1].ends_with("&preflop_category=SRP&hero_pos=0&villain_pos=1&flop=null/"))
        << sent[1];
    // One "trying again!" line per retry pass.
    EXPECT_EQ(count("trying again!\n"), 1u);
    EXPECT_EQ(states_.get<TrainerHand>().lock()->root, decoded(hand_bytes(0)).root);
}

TEST_F(TrainerLoadingTest, TwelveEmptyPassesFailAndAHandInTheTwelfthIsUsed) {
    // Thirteen empty answers cover the first request plus twelve retry passes. After that the
    // loader gives up with kNoHandFromServer and stores nothing.
    std::vector<ServiceAnswer> empty(13, ServiceAnswer::kNoHand);
    service_.script(empty);
    auto failed = load();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), kNoHandFromServer);
    EXPECT_EQ(server_.requests().size(), 13u);
    EXPECT_EQ(count("trying again!\n"), 12u);
    EXPECT_EQ(node(), Node{}) << "nothing stored";

    // With only twelve empty answers, the thirteenth request, in the twelfth pass, gets a hand.
    // The request total is 26 because the server keeps the first load's 13.
    empty.resize(12);
    service_.script(empty);
    auto line = load();
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(server_.requests().size(), 13u + 13u);
    EXPECT_EQ(count("trying again!\n"), 12u);
}

TEST_F(TrainerLoadingTest, ThreeFailedAttemptsAreANetworkError) {
    service_.script({ServiceAnswer::kStatus500, ServiceAnswer::kStatus500, ServiceAnswer::kStatus500});
    auto failed = load();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(),
              "Network error: Failed to connect after 3 attempts. Check your network connection or "
              "our servers may be down.");
    EXPECT_EQ(server_.requests().size(), 3u);
    // Three attempts with a one-second pause between each, and no pause after the last failure.
    EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{1s, 1s}));
    for (int i = 1; i <= 3; ++i) {
        // Each attempt prints its own number out of 3, with the status text.
        EXPECT_EQ(count("Network request failed (attempt " + std::to_string(i) +
                        "/3): HTTP status 500 Internal Server Error\n"),
                  1u)
            << printed_;
    }
}

TEST_F(TrainerLoadingTest, ARetryPassCountsItsOwnAttempts) {
    // The first request gets no hand. The retry pass's first attempt then drops, its second gets a
    // 500, and its third gets a hand. So the retry counts attempts from 1 on its own.
    service_.script({ServiceAnswer::kNoHand, ServiceAnswer::kDrop, ServiceAnswer::kStatus500, ServiceAnswer::kHand});
    auto line = load();
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(count("Retry network request failed (attempt 1/3): "), 1u) << printed_;
    EXPECT_EQ(count("Retry network request failed (attempt 2/3): HTTP status 500"), 1u);
    EXPECT_EQ(count("Network request failed (attempt"), 0u) << "only the retry's own line";
    // One pause after each of the retry's two failed attempts.
    EXPECT_EQ(pauses_.size(), 2u);
}

TEST_F(TrainerLoadingTest, EveryFailureKeepsTheOldHand) {
    // A first load stores a hand, so each failure below can be checked to keep it.
    ASSERT_TRUE(load().ok());
    const Node loaded = node();
    const uint64_t seat = hero_pos();
    struct Case {
        std::vector<ServiceAnswer> answers;
        std::string num_players;
        std::string error;  // its beginning
    };
    const Case cases[] = {
        {{ServiceAnswer::kCutPayload}, "6max", "The hand service sent a hand that cannot be read: "},
        {{ServiceAnswer::kNotAReply},
         "6max",
         "The hand service's reply could not be read: missing field `valid`"},
        {{}, "10max", kInvalidNumPlayers},
    };
    for (const Case& c : cases) {
        service_.script(c.answers);
        const size_t before = server_.requests().size();
        auto failed = load(c.num_players);
        ASSERT_FALSE(failed.ok()) << c.error;
        EXPECT_TRUE(failed.error().starts_with(c.error)) << failed.error();
        EXPECT_EQ(node(), loaded) << c.error;
        EXPECT_EQ(hero_pos(), seat) << c.error;
        if (c.num_players == "10max") EXPECT_EQ(server_.requests().size(), before);
    }
    // Nothing stays locked.
    EXPECT_TRUE(load().ok());
}

// Hand 1 is changed so that it still encodes but one field is out of range: a flop card of 52,
// seat 12, or a range weight of 3.
TEST_F(TrainerLoadingTest, AHandOutOfItsDomainIsRefusedAndTheServiceTextEscaped) {
    ASSERT_TRUE(load().ok());
    const Node loaded = node();
    struct Case {
        std::function<void(TrainerHand&)> spoil;
        std::string field;
    };
    const Case cases[] = {
        {[](TrainerHand& h) { h.flop[0] = 52; }, "flop[0] is 52"},
        {[](TrainerHand& h) { h.hero_pos = 12; }, "hero_pos is 12"},
        {[](TrainerHand& h) { h.ranges[1].weights[5] = 3.0f; }, "ranges[1][5] is 3"},
    };
    for (const Case& c : cases) {
        TrainerHand hand = decoded(hand_bytes(1));
        c.spoil(hand);
        // This route replaces the fake's answer. The file key carries control bytes and a copy of
        // the success line, to show how the loader prints text from the service.
        server_.route("", "/",
                      fakes::Reply{200,
                                   fakes::HandServiceFake::reply_body(
                                       true, "hands/\x1b[2J\nGET TRAINER HAND SUCCESS",
                                       trainer::encode_trainer_hand(hand)),
                                   {{"Content-Type", "application/json"}}});
        auto failed = load();
        ASSERT_FALSE(failed.ok()) << c.field;
        // rfind at position 0 returns 0 only when the error starts with the expected text.
        EXPECT_EQ(
            failed.error().rfind("The hand service sent a hand that cannot be used: " + c.field, 0),
            0u)
            << failed.error();
        EXPECT_EQ(node(), loaded) << c.field;
        // The key is printed with its escape and newline bytes spelled out, so it cannot add lines
        // of its own to the output.
        EXPECT_NE(printed_.find("lambda file key was: hands/\\x1b[2J\\nGET TRAINER HAND SUCCESS\n"),
                  std::string::npos)
            << printed_;
    }
}

TEST_F(TrainerLoadingTest, SettingsTextsArePercentEncodedInTheRequest) {
    // Space, quote and angle bracket are percent-encoded, with lowercase hex for '<'.
    states_.get<TrainerSetting>().lock()->game_type = "Cash Game\"<x>";
    ASSERT_TRUE(load().ok());
    EXPECT_TRUE(targets().at(0).starts_with("/?gametype=Cash%20Game%22%3c")) << targets().at(0);
}

TEST_F(TrainerLoadingTest, TheRealPauseIsASecond) {
    // The program's own sleep, timed around itself alone: it never wakes early, and the
    // upper bound only catches a pause taken in the wrong unit (1000 s), whatever the load.
    service_.script({ServiceAnswer::kStatus500});
    std::vector<std::chrono::steady_clock::duration> slept;
    config_.sleep = [&](std::chrono::milliseconds pause) {
        pauses_.push_back(pause);
        const auto started = std::chrono::steady_clock::now();
        // A default-built config supplies the program's own sleep; only that call is timed.
        HandServiceConfig{}.sleep(pause);
        slept.push_back(std::chrono::steady_clock::now() - started);
    };
    ASSERT_TRUE(load().ok());
    ASSERT_EQ(pauses_, std::vector<std::chrono::milliseconds>{1s});
    EXPECT_GE(slept.at(0), 1s);
    EXPECT_LT(slept.at(0), 60s);
}

TEST(TestTrainerHand, LoadsFromTheWorkingDirectoryOrKeepsTheOldHand) {
    AppState states;
    const auto saved = std::filesystem::current_path();
    // A fixed folder that holds no trainer_hand_example.bin until later in this test.
    const auto empty = std::filesystem::temp_directory_path() / "varnel-no-example-hand";
    std::filesystem::create_directories(empty);

    std::filesystem::current_path(empty);
    CaptureStdout();
    auto missing = load_test_trainer_hand(states.get<TrainerHand>(), states.get<Node>());
    // The loader prints the working directory it searches.
    EXPECT_EQ(GetCapturedStdout(), "current dir: " + empty.string() + "\n");
    ASSERT_FALSE(missing.ok());
    // The error names the full path and the operating system's reason.
    EXPECT_EQ(missing.error(), "Cannot read " + (empty / "trainer_hand_example.bin").string() +
                                   ": No such file or directory");
    EXPECT_EQ(*states.get<Node>().lock(), Node{});

    std::filesystem::current_path(kTrainerHandsDir);
    auto loaded = load_test_trainer_hand(states.get<TrainerHand>(), states.get<Node>());
    // The working directory is restored before any ASSERT, so a failing check cannot leave later
    // tests in the hands folder.
    std::filesystem::current_path(saved);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // The example file in the hands folder decodes to hand 0's root.
    EXPECT_EQ(*states.get<Node>().lock(), decoded(hand_bytes(0)).root);

    // A hand whose card is no card is refused at load, and the loaded hand kept.
    TrainerHand spoiled = decoded(hand_bytes(2));
    // 77 is refused as a card, and the rest of hand 2 stays valid.
    spoiled.oop_hand[1] = 77;
    const auto bytes = trainer::encode_trainer_hand(spoiled);
    std::ofstream(empty / "trainer_hand_example.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::filesystem::current_path(empty);
    CaptureStdout();
    auto refused = load_test_trainer_hand(states.get<TrainerHand>(), states.get<Node>());
    GetCapturedStdout();
    std::filesystem::current_path(saved);
    // The planted file is removed, so the next run's missing-file case still finds nothing.
    std::filesystem::remove(empty / "trainer_hand_example.bin");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("holds a trainer hand that cannot be used: oop_hand[1] is 77"),
              std::string::npos)
        << refused.error();
    EXPECT_EQ(*states.get<Node>().lock(), decoded(hand_bytes(0)).root);
}

// What stands in place of the hand file is named with the file, and never
// stalls the main thread: a FIFO is refused at once, as is a folder.
TEST(TestTrainerHand, EntriesThatAreNoFileAreRefusedAtOnceByName) {
    AppState states;
    const auto saved = std::filesystem::current_path();
    // The process id in the name keeps concurrent test runs out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("varnel-odd-example-hand-" + std::to_string(::getpid()));
    const auto file = dir / "trainer_hand_example.bin";
    struct Case {
        std::function<void()> plant;
        std::string error;
    } cases[] = {
        {[&] { std::filesystem::create_directories(file); }, ": Is a directory"},
        {[&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, ": not a regular file"},
        {[&] {
             // One byte over kSmallBodyLimit is the smallest size the loader must refuse.
             std::ofstream(file, std::ios::binary) << std::string(http::kSmallBodyLimit + 1, 'x');
         },
         ": larger than " + std::to_string(http::kSmallBodyLimit) + " bytes"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so the entry planted by the previous case is
        // gone.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        c.plant();
        std::filesystem::current_path(dir);
        // The load runs on another thread, so a FIFO open that blocks is caught by the timeout
        // instead of hanging the test.
        auto loading = std::async(std::launch::async, [&] {
            return load_test_trainer_hand(states.get<TrainerHand>(), states.get<Node>());
        });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked on" << c.error;
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked read go
        }
        auto refused = loading.get();
        std::filesystem::current_path(saved);
        ASSERT_FALSE(refused.ok()) << c.error;
        EXPECT_EQ(refused.error(), "Cannot read " + file.string() + c.error);
        // Nothing was loaded earlier in this test, so the node must still be empty.
        EXPECT_EQ(*states.get<Node>().lock(), Node{});
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnel
