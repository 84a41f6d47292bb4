/*
 * Reads and writes the trainer hand's binary form. ByteReader supplies bytes from a memory span
 * or, in 64 KiB blocks, from a stream, tracking the offset and, when it can be known, the bytes
 * left. Decoder pulls typed values from it field by field, recursing through the node tree; on the
 * first failure it records a message with the value's byte offset and unwinds through every
 * bool-returning step. Encoder writes the same fields in the same order into a growing byte
 * vector, so any change to the field order must be made in both classes.
 */
#include "src/state/trainer_hand_codec.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "src/base/utf8.hpp"

namespace varnel::trainer {

using quillet::ActionKind;
using quillet::Result;

namespace {

// The fewest bytes an element of each list can take, for the count checks.
constexpr uint64_t kMinActionBytes = 4;
// The smallest node is 48 bytes: counts for actions, hero_frequencies and hero_evs (8 each), a
// villain action with only its tag (4), reserved (8), a children count (8), and one byte each for
// has_card, card, reserved_flag and the results tag.
constexpr uint64_t kMinNodeBytes = 8 + 8 + 8 + 4 + 8 + 8 + 1 + 1 + 1 + 1;
constexpr uint8_t kLastActionTag = 7;

// Pulls bytes from a memory buffer, or from a stream through a block buffer.
// `remaining` is exact for a buffer and for a seekable stream; for any other
// stream it is unknown, and counts are then bounded only by reading. A
// seekable stream is read only up to the end it had when the reader was made:
// bytes appended meanwhile are not part of the payload, and reading them would
// break the count that the count checks rely on.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : window_(bytes), left_(bytes.size()) {}

    // tellg gives -1 for a stream that cannot seek, and then left_ stays empty, so counts are not
    // checked against a length. clear() resets the flags a failed seek may have set, so the first
    // read is not refused.
    explicit ByteReader(std::istream& in) : in_(&in), block_(kBlockBytes) {
        const auto start = in.tellg();
        if (start != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
            const auto end = in.tellg();
            in.seekg(start);
            if (end >= start) left_ = static_cast<uint64_t>(end - start);
        }
        in.clear();
    }

    uint64_t offset() const { return offset_; }

    // Bytes that can still be read: exact when known, else those in the buffer.
    uint64_t remaining() const { return left_ ? *left_ : window_.size(); }
    bool remaining_known() const { return left_.has_value(); }

    bool read(uint8_t* out, std::size_t n) {
        while (n > 0) {
            if (window_.empty() && !refill()) return false;
            const std::size_t take = std::min(n, window_.size());
            std::memcpy(out, window_.data(), take);
            window_ = window_.subspan(take);
            out += take;
            n -= take;
            offset_ += take;
            // left_ shrinks with every byte taken, so refill never asks for more than the end
            // recorded at construction.
            if (left_) *left_ -= take;
        }
        return true;
    }

  private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    bool refill() {
        if (in_ == nullptr) return false;
        // Example: with 10 bytes left and a 64 KiB block, only 10 are requested. With left_ at 0,
        // refill reports the end without touching the stream.
        const uint64_t want = left_ ? std::min<uint64_t>(*left_, block_.size()) : block_.size();
        if (want == 0) return false;
        in_->read(reinterpret_cast<char*>(block_.data()), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in_->gcount());
        window_ = std::span<const uint8_t>(block_.data(), got);
        // A short read still hands over whatever arrived; only a read of zero bytes ends the data.
        return got > 0;
    }

    std::istream* in_ = nullptr;
    std::vector<uint8_t> block_;
    std::span<const uint8_t> window_;
    std::optional<uint64_t> left_;
    uint64_t offset_ = 0;
};

class Decoder {
  public:
    // Before any read, a non-seekable stream's window is empty, so remaining() is 0 and the budget
    // is 0. Such a decode reserves nothing, and its lists grow element by element.
    explicit Decoder(ByteReader& reader) : in_(reader), reserve_budget_(reader.remaining()) {}

    Result<TrainerHand> hand() {
        TrainerHand hand;
        if (!node(hand.root, 0) || !tail(hand)) return quillet::fail(error_);
        return hand;
    }

  private:
    bool fail(const std::string& what) {
        // at_ was set when the value started, so the offset names the start of the bad value
        // rather than where reading stopped.
        error_ = what + " at byte " + std::to_string(at_);
        return false;
    }

    bool bytes(uint8_t* out, std::size_t n) {
        at_ = in_.offset();
        if (!in_.read(out, n)) return fail("unexpected end of data");
        return true;
    }

    template <class T>
    bool number(T& out) {
        uint8_t raw[sizeof(T)];
        if (!bytes(raw, sizeof raw)) return false;
        std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>, uint32_t, T>> bits = 0;
        // Bytes are folded from last to first, so the first byte ends up lowest: 01 02 00 00 read
        // as a uint32 is 0x0201, or 513. Floats pass through a uint32 with the same bits.
        for (std::size_t i = sizeof raw; i-- > 0;) bits = (bits << 8) | raw[i];
        out = std::bit_cast<T>(bits);
        return true;
    }

    bool boolean(bool& out) {
        uint8_t byte = 0;
        if (!bytes(&byte, 1)) return false;
        if (byte > 1) return fail("invalid boolean byte " + std::to_string(byte));
        out = byte == 1;
        return true;
    }

    // A list count, refused when the rest of the payload cannot hold that many
    // elements of at least `min_bytes` each.
    bool count(uint64_t& out, uint64_t min_bytes) {
        if (!number(out)) return false;
        // Dividing the remaining bytes by min_bytes cannot overflow, where multiplying the count
        // could. With 100 bytes left and 4 per element, 25 passes and 26 fails. When the length is
        // unknown the check is skipped, and a bad count fails only when the data runs out.
        if (in_.remaining_known() && out > in_.remaining() / min_bytes) {
            return fail("a count of " + std::to_string(out) + " does not fit in the " +
                        std::to_string(in_.remaining()) + " bytes left");
        }
        return true;
    }

    // Reserves room for at most what the payload could fill, counted over the
    // whole decode: each level of a nested tree may not claim the same
    // remaining bytes again. Past the budget, lists grow as their elements come.
    template <class List>
    void reserve(List& list, uint64_t n, uint64_t min_bytes) {
        // Example: a budget of 1000 bytes and a list of 300 floats reserve 250 elements and leave
        // 0, so every later reservation in this decode is empty.
        const uint64_t take = std::min(n, reserve_budget_ / min_bytes);
        reserve_budget_ -= take * min_bytes;
        list.reserve(static_cast<std::size_t>(take));
    }

    template <class T>
    bool list(std::vector<T>& out) {
        uint64_t n = 0;
        // sizeof(T) is exactly one element's encoded size, so the count check is tight here.
        if (!count(n, sizeof(T))) return false;
        reserve(out, n, sizeof(T));
        for (uint64_t i = 0; i < n; ++i) {
            T value{};
            if (!number(value)) return false;
            out.push_back(value);
        }
        return true;
    }

    bool text(std::string& out) {
        uint64_t n = 0;
        if (!count(n, 1)) return false;
        const uint64_t start = in_.offset();
        std::string raw;
        reserve(raw, n, 1);
        uint8_t chunk[4096];
        // Text is copied in 4 KiB pieces, so a long string needs no equally large buffer, and a
        // truncated one fails as soon as the bytes run out.
        for (uint64_t left = n; left > 0;) {
            const auto take = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof chunk));
            if (!bytes(chunk, take)) return false;
            raw.append(reinterpret_cast<const char*>(chunk), take);
            left -= take;
        }
        if (!is_utf8(raw)) {
            // Points the error at the text's first byte, just after its count, rather than at its
            // end.
            at_ = start;
            return fail("text is not valid UTF-8");
        }
        out = std::move(raw);
        return true;
    }

    bool action(Action& out) {
        uint32_t tag = 0;
        if (!number(tag)) return false;
        if (tag > kLastActionTag) {
            return fail("unexpected variant of type Action: tag " + std::to_string(tag) +
                        " (tags 0 to 7 are allowed)");
        }
        const auto kind = static_cast<ActionKind>(tag);
        int32_t amount = 0;
        uint8_t card = 0;
        // Only Bet, Raise and AllIn read an amount, and only Chance reads a card byte.
        switch (kind) {
            case ActionKind::Bet:
            case ActionKind::Raise:
            case ActionKind::AllIn:
                if (!number(amount)) return false;
                out = kind == ActionKind::Bet     ? Action::bet(amount)
                      : kind == ActionKind::Raise ? Action::raise(amount)
                                                  : Action::all_in(amount);
                return true;
            case ActionKind::Chance:
                if (!bytes(&card, 1)) return false;
                out = Action::chance(card);
                return true;
            case ActionKind::Fold:
                out = Action::fold();
                return true;
            case ActionKind::Check:
                out = Action::check();
                return true;
            case ActionKind::Call:
                out = Action::call();
                return true;
            case ActionKind::None:
                out = Action::none();
                return true;
        }
        return true;
    }

    bool results(GameResultsResponse& out) {
        if (!text(out.current_player) || !number(out.num_actions) || !number(out.is_empty)) {
            return false;
        }
        for (auto& weights : out.weights)
            if (!list(weights)) return false;
        for (auto& normalizer : out.normalizer)
            if (!list(normalizer)) return false;
        if (!list(out.strategy)) return false;
        for (auto& cards : out.cards)
            if (!list(cards)) return false;
        return true;
    }

    bool node(Node& out, int depth) {
        // Depth is checked before any byte of the node is read. A node at depth 1001 is refused,
        // and the offset names the start of that node.
        if (depth > kMaxNodeDepth) {
            at_ = in_.offset();
            return fail("nodes nested deeper than " + std::to_string(kMaxNodeDepth) + " levels");
        }
        uint64_t n = 0;
        if (!count(n, kMinActionBytes)) return false;
        reserve(out.actions, n, kMinActionBytes);
        for (uint64_t i = 0; i < n; ++i) {
            Action a;
            if (!action(a)) return false;
            out.actions.push_back(a);
        }
        if (!list(out.hero_frequencies) || !list(out.hero_evs) || !action(out.villain_action) ||
            !number(out.reserved) || !count(n, kMinNodeBytes)) {
            return false;
        }
        reserve(out.children, n, kMinNodeBytes);
        for (uint64_t i = 0; i < n; ++i) {
            // Each child is appended first and then decoded in place. On failure the tree holds a
            // partial child, and hand() drops the whole tree.
            out.children.emplace_back();
            if (!node(out.children.back(), depth + 1)) return false;
        }
        if (!boolean(out.has_card) || !number(out.card) || !boolean(out.reserved_flag)) {
            return false;
        }
        uint8_t tag = 0;
        if (!bytes(&tag, 1)) return false;
        // Only 0 and 1 are valid option tags; any other byte fails at the tag's offset.
        if (tag > 1) {
            return fail("unexpected variant of type Option<GameResultsResponse>: tag " +
                        std::to_string(tag));
        }
        if (tag == 1) {
            out.results.emplace();
            if (!results(*out.results)) return false;
        }
        return true;
    }

    // The fixed tail after the root carries no counts: each range's weights, the flop, pot, stack,
    // both hole-card pairs and both seats, in that order.
    bool tail(TrainerHand& out) {
        for (auto& range : out.ranges)
            for (float& weight : range.weights)
                if (!number(weight)) return false;
        for (Card& card : out.flop)
            if (!number(card)) return false;
        if (!number(out.pot) || !number(out.stack)) return false;
        for (Card& card : out.oop_hand)
            if (!number(card)) return false;
        for (Card& card : out.ip_hand)
            if (!number(card)) return false;
        return number(out.hero_pos) && number(out.villain_pos);
    }

    ByteReader& in_;
    uint64_t reserve_budget_;  // payload bytes not yet claimed by a reservation
    uint64_t at_ = 0;          // offset of the value being read
    std::string error_;
};

class Encoder {
  public:
    std::vector<uint8_t> hand(const TrainerHand& hand) {
        node(hand.root);
        for (const auto& range : hand.ranges)
            for (float weight : range.weights) number(weight);
        for (Card card : hand.flop) number(card);
        number(hand.pot);
        number(hand.stack);
        for (Card card : hand.oop_hand) number(card);
        for (Card card : hand.ip_hand) number(card);
        number(hand.hero_pos);
        number(hand.villain_pos);
        return std::move(out_);
    }

  private:
    template <class T>
    void number(T value) {
        // Writes the low byte first, matching Decoder::number, and writes floats through a uint32
        // with the same bits.
        auto bits = std::bit_cast<
            std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>, uint32_t, T>>>(
            value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            out_.push_back(static_cast<uint8_t>(bits & 0xff));
            if constexpr (sizeof(T) > 1) bits >>= 8;
        }
    }

    template <class T>
    void list(const std::vector<T>& values) {
        number(static_cast<uint64_t>(values.size()));
        for (T value : values) number(value);
    }

    void action(Action a) {
        number(static_cast<uint32_t>(a.kind()));
        // Decoder reads an amount only for Bet, Raise and AllIn. has_amount must therefore be true
        // for exactly those kinds, or the bytes fall out of step.
        if (a.has_amount()) number(a.amount());
        if (a.kind() == ActionKind::Chance) number(a.card());
    }

    void node(const Node& n) {
        number(static_cast<uint64_t>(n.actions.size()));
        for (Action a : n.actions) action(a);
        list(n.hero_frequencies);
        list(n.hero_evs);
        action(n.villain_action);
        number(n.reserved);
        number(static_cast<uint64_t>(n.children.size()));
        for (const Node& child : n.children) node(child);
        number(static_cast<uint8_t>(n.has_card));
        number(n.card);
        number(static_cast<uint8_t>(n.reserved_flag));
        number(static_cast<uint8_t>(n.results.has_value()));
        if (!n.results) return;
        const GameResultsResponse& r = *n.results;
        // Written as Decoder::text reads it: a uint64 byte count, then the raw bytes, with no
        // UTF-8 check on this side.
        number(static_cast<uint64_t>(r.current_player.size()));
        out_.insert(out_.end(), r.current_player.begin(), r.current_player.end());
        number(r.num_actions);
        number(r.is_empty);
        for (const auto& weights : r.weights) list(weights);
        for (const auto& normalizer : r.normalizer) list(normalizer);
        list(r.strategy);
        for (const auto& cards : r.cards) list(cards);
    }

    std::vector<uint8_t> out_;
};

}  // namespace

Result<TrainerHand> decode_trainer_hand(std::span<const uint8_t> payload) {
    // The reader lives for this call, and the Decoder, which holds it by reference, finishes
    // before the reader goes out of scope.
    ByteReader reader(payload);
    return Decoder(reader).hand();
}

Result<TrainerHand> decode_trainer_hand(std::istream& in) {
    ByteReader reader(in);
    return Decoder(reader).hand();
}

std::vector<uint8_t> encode_trainer_hand(const TrainerHand& hand) {
    return Encoder().hand(hand);
}

}  // namespace varnel::trainer
