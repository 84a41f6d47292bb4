#pragma once
// The argument records of the command table: how one page message becomes the
// typed arguments of a command body.
//
// `ArgReader` looks up one key of the message and reads it with the page's
// types (page_json.hpp); an absent key answers "{caller} missing required key
// {key}", where the caller is "command {name}" or "shell API {name}". A `Json`
// argument takes any value as it is; a `std::optional` one reads an absent key
// or null as empty. Two commands take a record spread over many keys
// (`TreeCommandArgs`, `GameInitArgs`, sharing `TreeFields`): `visit_fields`
// lists their keys in the order in which they are read, so the first failing
// key decides the error.
// `AppendIndices` is the uint64 list of the three `append` arguments, where the
// page writes -1 for "the undealt chance card", which is the all-ones index.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/dispatch/page_json.hpp"

namespace varnel {

struct AppendIndices {
    std::vector<uint64_t> indices;
};

// The fourteen bet, raise and donk size texts.
struct TreeSizeTexts {
    std::string oop_flop_bet, oop_flop_raise, oop_turn_bet, oop_turn_raise, oop_turn_donk,
        oop_river_bet, oop_river_raise, oop_river_donk, ip_flop_bet, ip_flop_raise, ip_turn_bet,
        ip_turn_raise, ip_river_bet, ip_river_raise;
};

// The tree's fields, the same in `tree_new` and `game_init`.
struct TreeFields {
    int32_t starting_pot = 0;
    int32_t effective_stack = 0;
    bool donk_option = false;
    TreeSizeTexts sizes;
    double add_allin_threshold = 0;
    double force_allin_threshold = 0;
    double merging_threshold = 0;
    std::string added_lines;
    std::string removed_lines;
    bool using_icm = false;
    std::vector<int32_t> payouts_icm;
    std::vector<int32_t> stacks_icm;
    int32_t oop_stack_icm = 0;
    int32_t ip_stack_icm = 0;
};

struct TreeCommandArgs {
    int32_t board_len = 0;
    TreeFields tree;
};

// The rake sits between the stakes and the rest of the tree's fields.
struct GameInitArgs {
    std::vector<uint8_t> board;
    double rake_rate = 0;
    double rake_cap = 0;
    TreeFields tree;
};

// Calls field(key, member) for each key in reading order, stopping at the
// first call that answers false; answers whether all of them answered true.
template <class F>
bool visit_size_texts(TreeSizeTexts& s, F&& field) {
    return field("oopFlopBet", s.oop_flop_bet) && field("oopFlopRaise", s.oop_flop_raise) &&
           field("oopTurnBet", s.oop_turn_bet) && field("oopTurnRaise", s.oop_turn_raise) &&
           field("oopTurnDonk", s.oop_turn_donk) && field("oopRiverBet", s.oop_river_bet) &&
           field("oopRiverRaise", s.oop_river_raise) && field("oopRiverDonk", s.oop_river_donk) &&
           field("ipFlopBet", s.ip_flop_bet) && field("ipFlopRaise", s.ip_flop_raise) &&
           field("ipTurnBet", s.ip_turn_bet) && field("ipTurnRaise", s.ip_turn_raise) &&
           field("ipRiverBet", s.ip_river_bet) && field("ipRiverRaise", s.ip_river_raise);
}

template <class F>
bool visit_stakes(TreeFields& t, F&& field) {
    return field("startingPot", t.starting_pot) && field("effectiveStack", t.effective_stack);
}

// The keys after the stakes (and the rake).
template <class F>
bool visit_tree_rest(TreeFields& t, F&& field) {
    return field("donkOption", t.donk_option) && visit_size_texts(t.sizes, field) &&
           field("addAllinThreshold", t.add_allin_threshold) &&
           field("forceAllinThreshold", t.force_allin_threshold) &&
           field("mergingThreshold", t.merging_threshold) && field("addedLines", t.added_lines) &&
           field("removedLines", t.removed_lines) && field("usingIcm", t.using_icm) &&
           field("payoutsIcm", t.payouts_icm) && field("stacksIcm", t.stacks_icm) &&
           field("oopStackIcm", t.oop_stack_icm) && field("ipStackIcm", t.ip_stack_icm);
}

template <class F>
bool visit_fields(TreeCommandArgs& a, F&& field) {
    return field("boardLen", a.board_len) && visit_stakes(a.tree, field) &&
           visit_tree_rest(a.tree, field);
}

template <class F>
bool visit_fields(GameInitArgs& a, F&& field) {
    return field("board", a.board) && visit_stakes(a.tree, field) &&
           field("rakeRate", a.rake_rate) && field("rakeCap", a.rake_cap) &&
           visit_tree_rest(a.tree, field);
}

template <class T>
concept ArgRecord = requires(T& record) {
    visit_fields(record, [](std::string_view, auto&) { return true; });
};

// The keys of a record, in reading order.
template <ArgRecord T>
std::vector<std::string> record_keys() {
    std::vector<std::string> keys;
    T record;
    visit_fields(record, [&](std::string_view key, auto&) {
        keys.emplace_back(key);
        return true;
    });
    return keys;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

class ArgReader {
  public:
    ArgReader(const Json& message, std::string_view caller) : message_(message), caller_(caller) {}

    template <class T>
    Result<T> read(std::string_view key) const {
        auto it = message_.find(key);
        if constexpr (IsOptional<T>::value) {
            if (it == message_.end() || it->is_null()) return T();
            auto value = read_value<typename T::value_type>(*it);
            if (!value) return fail(value.error());
            return T(std::move(*value));
        } else {
            if (it == message_.end()) {
                return fail(std::string(caller_) + " missing required key " + std::string(key));
            }
            return read_value<T>(*it);
        }
    }

    // A record reads its keys one after the other; the first failure decides.
    template <ArgRecord T>
    Result<T> read_record() const {
        T record;
        std::string error;
        bool ok = visit_fields(record, [&](std::string_view key, auto& member) {
            auto value = read<std::remove_reference_t<decltype(member)>>(key);
            if (!value) {
                error = value.error();
                return false;
            }
            member = std::move(*value);
            return true;
        });
        if (!ok) return fail(error);
        return record;
    }

  private:
    template <class T>
    static Result<T> read_value(const Json& value) {
        if constexpr (std::is_same_v<T, AppendIndices>) {
            return read_append_indices(value);
        } else if constexpr (std::is_same_v<T, Json>) {
            return value;
        } else {
            return read_json<T>(value);
        }
    }
    static Result<AppendIndices> read_append_indices(const Json& value);

    const Json& message_;
    std::string_view caller_;
};

}  // namespace varnel
