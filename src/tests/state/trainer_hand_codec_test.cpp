// The trainer hand's binary form: hand-built payloads for each rule, the guards
// against hostile counts and nesting, and round trips of the generated hands.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "src/state/trainer_hand_codec.hpp"
#include "src/tests/limited_child.hpp"
#include "src/tests/trainer_hands_dir.hpp"

// The largest single allocation asked for while `tracking` is set, so a test can
// show that a hostile count reserves nothing large.
namespace {
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest_allocation{0};
}  // namespace

// GCC pairs the inlined free with the new-expression it sees, not with this new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (tracking && size > largest_allocation) largest_allocation = size;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace varnel::trainer {
namespace {

using Bytes = std::vector<uint8_t>;
using quillet::Result;


// Bytes of a node with three empty lists, villain action None (4 bytes), the
// reserved number and the children count: everything before its children.
constexpr std::size_t kNodeHead = 8 + 8 + 8 + 4 + 8 + 8;
// has_card, card, reserved_flag and the results tag: everything after them.
constexpr std::size_t kNodeTail = 4;

Node end_node() {
    Node node;
    node.villain_action = Action::none();
    return node;
}

TrainerHand minimal_hand() {
    TrainerHand hand;
    hand.root = end_node();
    return hand;
}

// A chain of `depth` + 1 nodes, each the only child of the one before.
TrainerHand chain(int depth) {
    TrainerHand hand = minimal_hand();
    Node* node = &hand.root;
    for (int i = 0; i < depth; ++i) {
        node->children.push_back(end_node());
        node = &node->children.back();
    }
    return hand;
}

// Offset of the innermost node of chain(depth).
std::size_t innermost(int depth) {
    return kNodeHead * static_cast<std::size_t>(depth);
}

void put_u64(Bytes& bytes, std::size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Decodes from memory and from a stream; the two must agree on the outcome.
Result<TrainerHand> decode_both(const Bytes& bytes) {
    auto from_memory = decode_trainer_hand(std::span<const uint8_t>(bytes));
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    auto from_stream = decode_trainer_hand(stream);
    EXPECT_EQ(from_memory.ok(), from_stream.ok());
    if (!from_memory.ok() && !from_stream.ok()) {
        EXPECT_EQ(from_memory.error(), from_stream.error());
    }
    return from_memory;
}

// Decodes `bytes` from memory and from a stream (both made beforehand), noting
// the largest single allocation each decode asks for.
struct TrackedDecode {
    Result<TrainerHand> hand;
    std::size_t largest_allocation;
};
TrackedDecode decode_tracked(const Bytes& bytes) {
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    largest_allocation = 0;
    tracking = true;
    auto from_memory = decode_trainer_hand(std::span<const uint8_t>(bytes));
    auto from_stream = decode_trainer_hand(stream);
    tracking = false;
    EXPECT_EQ(from_memory.ok(), from_stream.ok());
    return {std::move(from_memory), largest_allocation};
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(TrainerHandCodec, MinimalHandEndsAtTheRoot) {
    const Bytes bytes = encode_trainer_hand(minimal_hand());
    EXPECT_EQ(bytes.size(), kNodeHead + kNodeTail + kHandTailBytes);
    EXPECT_EQ(kHandTailBytes, 10639u);
    auto hand = decode_both(bytes);
    ASSERT_TRUE(hand.ok()) << hand.error();
    EXPECT_EQ(hand->root, end_node());
    EXPECT_TRUE(hand->root.children.empty());
}

TEST(TrainerHandCodec, EdgeCases) {
    const Bytes minimal = encode_trainer_hand(minimal_hand());
    const int depth = 3;
    const Bytes deep = encode_trainer_hand(chain(depth));
    const std::size_t inner = innermost(depth);
    auto with = [](Bytes bytes, std::size_t at, uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    const Bytes cut(minimal.begin(), minimal.end() - 1);
    Bytes longer = minimal;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    struct Case {
        const char* why;
        Bytes payload;
        std::string error;  // empty: decodes
    };
    const Case cases[] = {
        {"empty payload", {}, "unexpected end of data at byte 0"},
        {"cut by one byte", cut,
         "unexpected end of data at byte " + std::to_string(cut.size() - 7)},
        {"extra bytes after the seats are not read", longer, ""},
        {"a chain three deep", deep, ""},
        {"Action tag 8 three deep", with(deep, inner + 24, 8),
         "unexpected variant of type Action: tag 8 (tags 0 to 7 are allowed) at byte " +
             std::to_string(inner + 24)},
        {"has_card 2 three deep", with(deep, inner + kNodeHead, 2),
         "invalid boolean byte 2 at byte " + std::to_string(inner + kNodeHead)},
        {"reserved_flag 2 three deep", with(deep, inner + kNodeHead + 2, 2),
         "invalid boolean byte 2 at byte " + std::to_string(inner + kNodeHead + 2)},
        {"results tag 2 three deep", with(deep, inner + kNodeHead + 3, 2),
         "unexpected variant of type Option<GameResultsResponse>: tag 2 at byte " +
             std::to_string(inner + kNodeHead + 3)},
    };
    for (const Case& c : cases) {
        auto hand = decode_both(c.payload);
        if (c.error.empty()) {
            EXPECT_TRUE(hand.ok()) << c.why << ": " << hand.error();
        } else {
            ASSERT_FALSE(hand.ok()) << c.why;
            EXPECT_EQ(hand.error(), c.error) << c.why;
        }
    }
}

TEST(TrainerHandCodec, ActionSizes) {
    const std::size_t minimal = encode_trainer_hand(minimal_hand()).size();
    struct Case {
        Action action;
        std::size_t bytes;
    };
    const Case cases[] = {
        {Action::none(), 4},     {Action::fold(), 4},     {Action::check(), 4},
        {Action::call(), 4},     {Action::bet(25), 8},    {Action::raise(60), 8},
        {Action::all_in(90), 8}, {Action::chance(51), 5},
    };
    for (const Case& c : cases) {
        TrainerHand hand = minimal_hand();
        hand.root.actions = {c.action};
        const Bytes bytes = encode_trainer_hand(hand);
        EXPECT_EQ(bytes.size() - minimal, c.bytes) << quillet::to_string(c.action);
        auto decoded = decode_both(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded->root.actions, std::vector<Action>{c.action});
    }
}

TEST(TrainerHandCodec, TextThatIsNotUtf8IsRefused) {
    TrainerHand hand = minimal_hand();
    hand.root.results.emplace();
    hand.root.results->current_player = "o\xffp";
    auto decoded = decode_both(encode_trainer_hand(hand));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(),
              "text is not valid UTF-8 at byte " + std::to_string(kNodeHead + 4 + 8));
}

TEST(TrainerHandCodec, HugeCountsAreRefusedWithoutReserving) {
    const Bytes minimal = encode_trainer_hand(minimal_hand());
    const uint64_t huge = uint64_t{1} << 63;
    // The counts of actions, frequencies and children, and the length of a text.
    TrainerHand with_results = minimal_hand();
    with_results.root.results.emplace();
    const Bytes results = encode_trainer_hand(with_results);
    struct Case {
        const char* why;
        Bytes payload;
        std::size_t at;
    };
    const Case cases[] = {
        {"actions", minimal, 0},
        {"hero frequencies", minimal, 8},
        {"children", minimal, kNodeHead - 8},
        {"current player text", results, kNodeHead + 4},
    };
    for (Case c : cases) {
        put_u64(c.payload, c.at, huge);
        auto [hand, largest] = decode_tracked(c.payload);
        ASSERT_FALSE(hand.ok()) << c.why;
        EXPECT_TRUE(hand.error().starts_with("a count of 9223372036854775808 does not fit"))
            << c.why << ": " << hand.error();
        EXPECT_LT(largest, std::size_t{1} << 20) << c.why;
    }
}

TEST(TrainerHandCodec, NestingIsBounded) {
    // kMaxNodeDepth levels below the root decode; one more, or far more, is refused
    // at the first node too deep, before the stack or memory can run out.
    auto nested = [](int depth) {
        Bytes bytes;
        for (int i = 0; i <= depth; ++i) {
            Bytes head(kNodeHead, 0);
            put_u64(head, kNodeHead - 8, i < depth ? 1 : 0);
            bytes.insert(bytes.end(), head.begin(), head.end());
        }
        bytes.resize(bytes.size() + (depth + 1) * kNodeTail + kHandTailBytes, 0);
        return bytes;
    };
    auto deepest = decode_both(nested(kMaxNodeDepth));
    EXPECT_TRUE(deepest.ok()) << deepest.error();
    for (int depth : {kMaxNodeDepth + 1, 200'000}) {
        auto [hand, largest] = decode_tracked(nested(depth));
        ASSERT_FALSE(hand.ok()) << depth;
        EXPECT_EQ(hand.error(), "nodes nested deeper than 1000 levels at byte " +
                                    std::to_string(innermost(kMaxNodeDepth + 1)));
        EXPECT_LT(largest, std::size_t{1} << 20);
    }
}

TEST(TrainerHandCodec, NestedCountsShareOneReservationBudget) {
    // 10 MiB nested kMaxNodeDepth deep, each node claiming as many children as
    // the bytes after it could hold. Zero bytes are whole empty nodes, so the
    // innermost lists fill up; the outer ones then run out of data. Reserving
    // per level what the rest could hold would ask for some 75 GB; the decode
    // must end in its error inside a child that may map 1 GiB more than the test.
    constexpr std::size_t kPayload = 10 * 1024 * 1024;
    constexpr std::size_t kMinNodeBytes = kNodeHead + kNodeTail;
    Bytes bytes(kPayload, 0);
    for (int level = 0; level <= kMaxNodeDepth; ++level) {
        const std::size_t after_count = kNodeHead * (level + 1);
        put_u64(bytes, after_count - 8,
                level < kMaxNodeDepth ? (kPayload - after_count) / kMinNodeBytes : 0);
    }
    const int code = testing_support::run_limited({std::size_t{1} << 30, 60}, [&] {
        auto hand = decode_trainer_hand(std::span<const uint8_t>(bytes));
        return !hand.ok() && hand.error().starts_with("unexpected end of data") ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// A stream whose end moves on while it is read: seeking to the end finds the
// length it had when opened, reading goes on into what came after.
class GrowingBuffer : public std::streambuf {
  public:
    GrowingBuffer(std::string bytes, std::size_t length_at_open)
        : bytes_(std::move(bytes)), length_at_open_(length_at_open) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

  protected:
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        const off_type base = dir == std::ios::beg   ? 0
                              : dir == std::ios::cur ? gptr() - eback()
                                                     : static_cast<off_type>(length_at_open_);
        return seekpos(base + off, std::ios::in);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode) override {
        if (pos < 0 || pos > static_cast<off_type>(bytes_.size())) return pos_type(-1);
        setg(eback(), eback() + pos, egptr());
        return pos;
    }

  private:
    std::string bytes_;
    std::size_t length_at_open_;
};

TEST(TrainerHandCodec, AStreamThatGrowsIsReadToItsLengthAtOpen) {
    // The hero-frequency count after the first 8 bytes is one the appended bytes
    // could never hold; read at all, it would pass a count check that has lost
    // track of the bytes left.
    Bytes bytes = encode_trainer_hand(minimal_hand());
    put_u64(bytes, 8, uint64_t{1} << 61);
    for (std::size_t length_at_open : {std::size_t{8}, std::size_t{12}}) {
        GrowingBuffer buffer(std::string(bytes.begin(), bytes.end()), length_at_open);
        std::istream stream(&buffer);
        auto hand = decode_trainer_hand(stream);
        ASSERT_FALSE(hand.ok()) << length_at_open;
        EXPECT_EQ(hand.error(), "unexpected end of data at byte 8") << length_at_open;
    }
}

TEST(TrainerHandCodec, GeneratedHandsRoundTrip) {
    for (const char* name : {"hand_0.bin", "hand_1.bin", "hand_2.bin"}) {
        const Bytes bytes = read_file(kTrainerHandsDir / name);
        auto from_memory = decode_trainer_hand(std::span<const uint8_t>(bytes));
        ASSERT_TRUE(from_memory.ok()) << name << ": " << from_memory.error();
        EXPECT_EQ(encode_trainer_hand(*from_memory), bytes) << name;

        std::ifstream file(kTrainerHandsDir / name, std::ios::binary);
        auto from_file = decode_trainer_hand(file);
        ASSERT_TRUE(from_file.ok()) << name << ": " << from_file.error();
        EXPECT_EQ(from_file->root, from_memory->root) << name;
        EXPECT_EQ(from_file->ranges[1].weights, from_memory->ranges[1].weights) << name;
        EXPECT_EQ(from_file->hero_pos, from_memory->hero_pos) << name;
    }
    EXPECT_EQ(read_file(kTrainerHandsDir / "trainer_hand_example.bin"), read_file(kTrainerHandsDir / "hand_0.bin"));
}

}  // namespace
}  // namespace varnel::trainer
