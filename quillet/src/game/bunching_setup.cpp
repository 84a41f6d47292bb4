#include "quillet/src/game/bunching_setup.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quillet/src/combination.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

namespace {

// The estimate counts list headers as three machine words.
static_assert(sizeof(std::vector<std::uint64_t>) == 24);
static_assert(sizeof(PerPlayer<std::vector<std::uint16_t>>) == 48);

constexpr std::uint64_t kHeader = 24;

bool on_flop(const PostFlopGame& game, Card card) {
    const auto& flop = game.card_config.flop;
    return card == flop[0] || card == flop[1] || card == flop[2];
}

bool contains(const std::vector<Card>& cards, Card card) {
    return std::find(cards.begin(), cards.end(), card) != cards.end();
}

// Whether the game deals turn t and then river r.
bool deals(const PostFlopGame& game, Card t, Card r) {
    const CardConfig& cards = game.card_config;
    return !contains(game.turn_iso_cards, t) && !contains(game.river_iso_cards[suit_of(t)], r) &&
           (cards.turn == kNotDealt || cards.turn == t) &&
           (cards.river == kNotDealt || cards.river == r);
}

// The turn cards that get weight lists, ascending; none with a fixed river.
std::vector<Card> turn_cards(const PostFlopGame& game) {
    std::vector<Card> turns;
    if (game.card_config.river != kNotDealt) return turns;
    for (Card t = 0; t < kNumCards; ++t) {
        if (on_flop(game, t) || contains(game.turn_iso_cards, t)) continue;
        if (game.card_config.turn != kNotDealt && game.card_config.turn != t) continue;
        turns.push_back(t);
    }
    return turns;
}

// The card-pair indices of the river boards that get weight lists, ascending.
std::vector<int> river_boards(const PostFlopGame& game) {
    std::vector<int> boards;
    for (int pair = 0; pair < kNumCardPairs; ++pair) {
        auto [a, b] = card_pair_from_index(pair);
        if (on_flop(game, a) || on_flop(game, b)) continue;
        if (deals(game, a, b) || deals(game, b, a)) boards.push_back(pair);
    }
    return boards;
}

std::size_t hands_without(const std::vector<HoleCards>& hands, CardSet cards) {
    return std::count_if(hands.begin(), hands.end(), [&](const HoleCards& h) {
        return ((card_mask(h.first) | card_mask(h.second)) & cards) == 0;
    });
}

// One hand as the weight lists read it: its cards, and its two places among
// the cards off the flop (low < high).
struct HandCards {
    CardSet cards;
    std::uint8_t low;
    std::uint8_t high;
};

std::vector<HandCards> hand_cards(const BunchingData& data, const std::vector<HoleCards>& hands) {
    std::vector<HandCards> out;
    out.reserve(hands.size());
    for (const HoleCards& h : hands) {
        out.push_back({card_mask(h.first) | card_mask(h.second),
                       static_cast<std::uint8_t>(data.card_index(h.first)),
                       static_cast<std::uint8_t>(data.card_index(h.second))});
    }
    return out;
}

// The combination index of B ∪ {x, y} (x < y, both outside B) as
// base + first[x] + second[y]. A card of B above x moves up one rank, and one
// more above y; the binomial differences this adds may be negative, which
// unsigned arithmetic carries correctly to the (non-negative) total.
struct PairExtension {
    std::uint64_t base = 0;
    std::array<std::uint64_t, kMaxUniverse> first{};
    std::array<std::uint64_t, kMaxUniverse> second{};

    explicit PairExtension(std::uint64_t set) {
        int members[4];
        int size = 0;
        for (std::uint64_t rest = set; rest != 0; rest &= rest - 1) {
            members[size++] = std::countr_zero(rest);
        }
        for (int i = 0; i < size; ++i) base += binomial(members[i], i + 1);
        for (int x = 0; x < kMaxUniverse; ++x) {
            int below = 0;
            std::uint64_t one_more = 0, two_more = 0;
            for (int i = 0; i < size; ++i) {
                if (members[i] < x) {
                    ++below;
                } else {
                    one_more += binomial(members[i], i + 2) - binomial(members[i], i + 1);
                    two_more += binomial(members[i], i + 3) - binomial(members[i], i + 2);
                }
            }
            first[x] = binomial(x, below + 1) + one_more;
            second[x] = binomial(x, below + 2) + two_more;
        }
    }
};

// A weight list: per opponent hand g, the avoiding weight of `set` ∪ g, 0
// where g meets `blocked`.
void fill_weights(std::span<float> out, std::uint64_t set, CardSet blocked,
                  const std::vector<HandCards>& opponent, std::span<const float> table) {
    const PairExtension ext(set);
    for (std::size_t g = 0; g < out.size(); ++g) {
        const HandCards& o = opponent[g];
        out[g] = (o.cards & blocked) != 0 ? 0.0f
                                          : table[ext.base + ext.first[o.low] + ext.second[o.high]];
    }
}

// Position maps of a suit exchange, one per player: perm[i] is the hand that
// hand i becomes; empty when the exchange moves none of the player's hands.
using Permutation = std::vector<std::uint16_t>;

PerPlayer<Permutation> permutations(const PlayerSwapLists& swaps, const PostFlopGame& game) {
    PerPlayer<Permutation> perms;
    for (int p = 0; p < 2; ++p) {
        if (swaps[p].empty()) continue;
        perms[p].resize(game.private_hands[p].size());
        for (std::size_t i = 0; i < perms[p].size(); ++i)
            perms[p][i] = static_cast<std::uint16_t>(i);
        for (auto [i, k] : swaps[p]) std::swap(perms[p][i], perms[p][k]);
    }
    return perms;
}

std::size_t mapped(const Permutation& perm, std::size_t i) {
    return perm.empty() ? i : perm[i];
}

const PerPlayer<Permutation> kNoExchange{};

// Where the values of a board come from: the canonical board's lists, read
// through the suit exchange that maps the board onto it.
struct Source {
    Card card;  // canonical card
    const PerPlayer<Permutation>& perms;
};

class Builder {
  public:
    Builder(PostFlopGame& game, const BunchingData& data)
        : game_(game),
          data_(data),
          dead_(2 * static_cast<std::uint64_t>(data.num_folded())),
          turns_(turn_cards(game)),
          boards_(river_boards(game)) {
        for (int p = 0; p < 2; ++p) {
            hands_[p] = hand_cards(data, game.private_hands[p]);
            count_[p] = game.private_hands[p].size();
        }
    }

    Result<void> build();

  private:
    std::vector<std::uint64_t> lay_out(int p, CardSet board);
    void build_strengths();
    void fill_level(int p, const std::vector<std::uint64_t>& offsets, CardSet board, int k,
                    std::size_t begin, std::size_t end);
    Result<void> check_combo_total(std::uint64_t end);
    void fill_turn_equity(Card t);
    void fill_flop_equity(int p, std::size_t h);
    Source river_source(Card t, Card r) const;
    Source turn_source(Card t) const;

    PostFlopGame& game_;
    const BunchingData& data_;
    const std::uint64_t dead_;
    const std::vector<Card> turns_;
    const std::vector<int> boards_;
    PerPlayer<std::vector<HandCards>> hands_;
    PerPlayer<std::size_t> count_;

    std::uint64_t cursor_ = 1;  // the leading 0
    std::vector<float> values_;
    std::vector<PerPlayer<std::vector<std::uint16_t>>> strengths_;
    PerPlayer<std::vector<std::uint64_t>> flop_;
    PerPlayer<std::vector<std::vector<std::uint64_t>>> turn_;
    PerPlayer<std::vector<std::vector<std::uint64_t>>> river_;
    PerPlayer<std::vector<std::uint64_t>> flop_equity_;
    PerPlayer<std::vector<std::vector<std::uint64_t>>> turn_equity_;
    std::array<PerPlayer<Permutation>, 4> turn_perms_;                  // by replaced suit
    std::array<std::array<PerPlayer<Permutation>, 4>, 4> river_perms_;  // by turn suit, river suit
};

// Offsets of p's lists on a board: 0 for a hand holding a board card, else
// the next free place of the value list.
std::vector<std::uint64_t> Builder::lay_out(int p, CardSet board) {
    std::vector<std::uint64_t> offsets(count_[p], 0);
    for (std::size_t h = 0; h < count_[p]; ++h) {
        if ((hands_[p][h].cards & board) != 0) continue;
        offsets[h] = cursor_;
        cursor_ += count_[1 - p];
    }
    return offsets;
}

// Per river board and player, each hand's showdown strength by position.
void Builder::build_strengths() {
    strengths_.resize(kNumCardPairs);
    for (int pair = 0; pair < kNumCardPairs; ++pair) {
        const auto& order = game_.showdown_order[pair];
        if (order[0].empty() && order[1].empty()) continue;
        for (int p = 0; p < 2; ++p) {
            std::vector<std::uint16_t>& list = strengths_[pair][p];
            list.assign(count_[p], 0);
            // The first and last records are the sentinels.
            for (std::size_t i = 1; i + 1 < order[p].size(); ++i) {
                list[order[p][i].position] = order[p][i].strength;
            }
        }
    }
}

// p's weight lists on a board of the k - 4 cards `board` (k = 4, 5, 6), for
// the hands [begin, end).
void Builder::fill_level(int p, const std::vector<std::uint64_t>& offsets, CardSet board, int k,
                         std::size_t begin, std::size_t end) {
    std::span<const float> table = data_.avoiding_weights(k);
    const std::uint64_t board_set = data_.index_mask(board);
    for (std::size_t h = begin; h < end; ++h) {
        if (offsets[h] == 0) continue;
        const HandCards& hand = hands_[p][h];
        const std::uint64_t set =
            board_set | (std::uint64_t{1} << hand.low) | (std::uint64_t{1} << hand.high);
        fill_weights(std::span<float>(values_).subspan(offsets[h], count_[1 - p]), set,
                     hand.cards | board, hands_[1 - p], table);
    }
}

// The sum of the values before `end`, the first level's lists of OOP,
// normalises the payoffs; 0 means that no pair of hands has a deal.
Result<void> Builder::check_combo_total(std::uint64_t end) {
    double total = 0.0;
    for (std::uint64_t i = 0; i < end; ++i) total += values_[i];
    if (total == 0.0) return fail(kNoValidCombination);
    game_.bunching_combo_total = total;
    return {};
}

Source Builder::river_source(Card t, Card r) const {
    const int ts = suit_of(t);
    const std::vector<Card>& iso = game_.river_iso_cards[ts];
    auto it = std::find(iso.begin(), iso.end(), r);
    if (it == iso.end()) return {r, kNoExchange};
    // The reference counts the canonical rivers after t in card order.
    int wanted = game_.river_iso_refs[t][it - iso.begin()];
    for (Card c = 0; c < kNumCards; ++c) {
        if (on_flop(game_, c) || c == t || contains(iso, c)) continue;
        if (wanted-- == 0) return {c, river_perms_[ts][suit_of(r)]};
    }
    broken_invariant("bunching: a reference past the canonical cards");
}

Source Builder::turn_source(Card t) const {
    const std::vector<Card>& iso = game_.turn_iso_cards;
    auto it = std::find(iso.begin(), iso.end(), t);
    if (it == iso.end()) return {t, kNoExchange};
    return {turns_[game_.turn_iso_refs[it - iso.begin()]], turn_perms_[suit_of(t)]};
}

// Turn equities at turn t: per hand h and opponent hand g, the river weights
// over every river card, signed by the showdown, over the cards that can come.
void Builder::fill_turn_equity(Card t) {
    std::vector<Source> rivers;
    for (Card r = 0; r < kNumCards; ++r) {
        if (!on_flop(game_, r) && r != t) rivers.push_back(river_source(t, r));
    }
    const double cards_to_come = static_cast<double>(44 - dead_);
    for (int p = 0; p < 2; ++p) {
        const int o = 1 - p;
        std::vector<double> acc(count_[o]);
        for (std::size_t h = 0; h < count_[p]; ++h) {
            const std::uint64_t out = turn_equity_[p][t][h];
            if (out == 0) continue;
            std::fill(acc.begin(), acc.end(), 0.0);
            for (const Source& river : rivers) {
                const PerPlayer<Permutation>& perm = river.perms;
                const int pair = card_pair_index(t, river.card);
                const std::size_t hh = mapped(perm[p], h);
                const std::uint64_t offset = river_[p][pair][hh];
                if (offset == 0) continue;  // h holds the river card
                const float* w = values_.data() + offset;
                const std::uint16_t mine = strengths_[pair][p][hh];
                const std::uint16_t* theirs = strengths_[pair][o].data();
                for (std::size_t g = 0; g < count_[o]; ++g) {
                    const std::size_t gg = mapped(perm[o], g);
                    const double sign = (mine > theirs[gg]) - (mine < theirs[gg]);
                    acc[g] += sign * w[gg];
                }
            }
            for (std::size_t g = 0; g < count_[o]; ++g) {
                values_[out + g] = static_cast<float>(acc[g] / cards_to_come);
            }
        }
    }
}

// Flop equity of hand h of p: its turn equities summed over every turn card.
// The turn equities are read back as stored (f32).
void Builder::fill_flop_equity(int p, std::size_t h) {
    const int o = 1 - p;
    std::vector<double> acc(count_[o], 0.0);
    for (Card t = 0; t < kNumCards; ++t) {
        if (on_flop(game_, t)) continue;
        const Source turn = turn_source(t);
        const PerPlayer<Permutation>& perm = turn.perms;
        const std::uint64_t offset = turn_equity_[p][turn.card][mapped(perm[p], h)];
        if (offset == 0) continue;
        const float* e = values_.data() + offset;
        for (std::size_t g = 0; g < count_[o]; ++g) acc[g] += e[mapped(perm[o], g)];
    }
    const double cards_to_come = static_cast<double>(45 - dead_);
    const std::uint64_t out = flop_equity_[p][h];
    for (std::size_t g = 0; g < count_[o]; ++g) {
        values_[out + g] = static_cast<float>(acc[g] / cards_to_come);
    }
}

Result<void> Builder::build() {
    const CardConfig& cards = game_.card_config;
    const bool flop_game = cards.turn == kNotDealt;
    const bool river_fixed = cards.river != kNotDealt;

    // Layout in the order of the value list.
    std::uint64_t first_level_end = 0;
    if (flop_game) {
        for (int p = 0; p < 2; ++p) {
            flop_[p] = lay_out(p, 0);
            if (p == 0) first_level_end = cursor_;
        }
    }
    if (!river_fixed) {
        for (int p = 0; p < 2; ++p) {
            turn_[p].resize(kNumCards);
            for (Card t : turns_) turn_[p][t] = lay_out(p, card_mask(t));
            if (p == 0 && first_level_end == 0) first_level_end = cursor_;
        }
    }
    for (int p = 0; p < 2; ++p) {
        river_[p].resize(kNumCardPairs);
        for (int pair : boards_) {
            auto [a, b] = card_pair_from_index(pair);
            river_[p][pair] = lay_out(p, card_mask(a) | card_mask(b));
        }
        if (p == 0 && first_level_end == 0) first_level_end = cursor_;
    }
    if (!river_fixed) {
        for (int p = 0; p < 2; ++p) {
            turn_equity_[p].resize(kNumCards);
            for (Card t : turns_) turn_equity_[p][t] = lay_out(p, card_mask(t));
        }
        if (flop_game) {
            for (int p = 0; p < 2; ++p) flop_equity_[p] = lay_out(p, 0);
        }
    }

    values_.assign(cursor_, 0.0f);
    build_strengths();

    // Weights, level by level; the first level's OOP lists decide whether any
    // pair of hands has a deal.
    if (flop_game) {
        // One board only: the hands share the work.
        parallel_for_each(0, count_[0] + count_[1], [&](std::size_t i) {
            const int p = i < count_[0] ? 0 : 1;
            const std::size_t h = p == 0 ? i : i - count_[0];
            fill_level(p, flop_[p], 0, 4, h, h + 1);
        });
    }
    if (!river_fixed) {
        parallel_for_each(0, 2 * turns_.size(), [&](std::size_t i) {
            const int p = static_cast<int>(i % 2);
            const Card t = turns_[i / 2];
            fill_level(p, turn_[p][t], card_mask(t), 5, 0, count_[p]);
        });
    }
    parallel_for_each(0, 2 * boards_.size(), [&](std::size_t i) {
        const int p = static_cast<int>(i % 2);
        const int pair = boards_[i / 2];
        auto [a, b] = card_pair_from_index(pair);
        fill_level(p, river_[p][pair], card_mask(a) | card_mask(b), 6, 0, count_[p]);
    });
    if (auto total = check_combo_total(first_level_end); !total.ok()) return total;

    if (!river_fixed) {
        for (int s = 0; s < 4; ++s) {
            turn_perms_[s] = permutations(game_.turn_suit_swaps[s], game_);
            for (int r = 0; r < 4; ++r) {
                river_perms_[s][r] = permutations(game_.river_suit_swaps[s][r], game_);
            }
        }
        parallel_for_each(0, turns_.size(), [&](std::size_t i) { fill_turn_equity(turns_[i]); });
        if (flop_game) {
            parallel_for_each(0, count_[0] + count_[1], [&](std::size_t i) {
                if (i < count_[0]) {
                    fill_flop_equity(0, i);
                } else {
                    fill_flop_equity(1, i - count_[0]);
                }
            });
        }
    }

    game_.bunching_dead_cards = dead_;
    game_.bunching_values = std::move(values_);
    game_.bunching_strengths = std::move(strengths_);
    game_.bunching_flop_offsets = std::move(flop_);
    game_.bunching_turn_offsets = std::move(turn_);
    game_.bunching_river_offsets = std::move(river_);
    game_.bunching_flop_equity_offsets = std::move(flop_equity_);
    game_.bunching_turn_equity_offsets = std::move(turn_equity_);
    return {};
}

}  // namespace

Result<void> apply_bunching(PostFlopGame& game, const BunchingData& data,
                            std::uint64_t available_memory) {
    std::array<Card, 3> flop = game.card_config.flop;
    std::sort(flop.begin(), flop.end());
    if (!data.complete() || (game.is_set_up() && flop != data.flop())) {
        broken_invariant("assertion failed: complete bunching data for the game's flop");
    }
    if (auto reset = game.reset_bunching_effect(); !reset.ok()) return reset;
    const std::uint64_t needed = *memory_usage_bunching(game);
    if (needed > available_memory) {
        return fail("Not enough memory for the bunching weights: " + std::to_string(needed) +
                    " bytes needed, " + std::to_string(available_memory) + " bytes available");
    }
    Result<void> built;
    try {
        built = Builder(game, data).build();
    } catch (const std::bad_alloc&) {
        built = fail("Not enough memory for the bunching weights: " + std::to_string(needed) +
                     " bytes could not be allocated");
    }
    if (!built.ok()) {
        (void)game.reset_bunching_effect();
        return built;
    }
    // The interpreter's weights at the root now follow the bunching lists.
    return game.return_to_root();
}

Result<std::uint64_t> memory_usage_bunching(const PostFlopGame& game) {
    if (!game.is_set_up()) return fail(kGameNotInitialized);
    const CardConfig& cards = game.card_config;
    const PerPlayer<std::uint64_t> count = {game.private_hands[0].size(),
                                            game.private_hands[1].size()};
    std::uint64_t bytes = sizeof(float);  // the leading 0
    for (const auto& order : game.showdown_order) {
        bytes += 2 * kHeader;
        if (!order[0].empty() || !order[1].empty()) bytes += 2 * (count[0] + count[1]);
    }
    if (cards.turn == kNotDealt) {
        // Weights and equities of every pair of hands, and two offsets a hand.
        bytes += 16 * count[0] * count[1] + 16 * (count[0] + count[1]);
    }
    const std::vector<Card> turns = turn_cards(game);
    const std::vector<int> boards = river_boards(game);
    for (int p = 0; p < 2; ++p) {
        const std::uint64_t opponent = count[1 - p];
        if (cards.river == kNotDealt) {
            bytes += 2 * kNumCards * kHeader;
            for (Card t : turns) {
                bytes += 16 * count[p] +
                         8 * opponent * hands_without(game.private_hands[p], card_mask(t));
            }
        }
        bytes += kNumCardPairs * kHeader;
        for (int pair : boards) {
            auto [a, b] = card_pair_from_index(pair);
            bytes +=
                8 * count[p] +
                4 * opponent * hands_without(game.private_hands[p], card_mask(a) | card_mask(b));
        }
    }
    return bytes;
}

}  // namespace quillet
