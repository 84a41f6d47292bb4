#pragma once
// The binary form of a trainer hand, as the hand service delivers it and as
// trainer_hand_example.bin holds it: fields one after the other, no header, no
// padding, integers and floats little-endian.
//
//   bool          1 byte, 0 or 1 (anything else is an error)
//   integers      1, 2, 4 or 8 bytes; float32 4 bytes (IEEE 754 single)
//   list, text    uint64 count, then the elements (text: UTF-8 bytes)
//   fixed array   the elements alone
//   optional      tag byte 0 (absent) or 1 (present, then the value)
//   Action        uint32 tag 0..7 (None, Fold, Check, Call, Bet, Raise, AllIn,
//                 Chance); Bet, Raise and AllIn then an int32 amount, Chance a
//                 card byte
//   Node          actions, hero_frequencies, hero_evs, villain_action,
//                 reserved (uint64), children (list of Node, depth first),
//                 has_card, card, reserved_flag, results (optional)
//   results       current_player (text), num_actions (uint64), is_empty
//                 (int32), weights and normalizer (2 lists of float32 each),
//                 strategy (list of float32), cards (2 lists of uint16)
//   TrainerHand   root, 2 x 1,326 float32 range weights, 3 flop cards, pot and
//                 stack (int32), OOP's and IP's 2 cards, hero_pos and
//                 villain_pos (uint64): after the root, kHandTailBytes bytes
// Bytes after the hand are not read.
//
// Decoding reads through a small buffer, from memory or from a stream, and
// trusts nothing: every count is checked against the bytes that remain, all
// reservations of one decode together claim no more elements than the payload
// could hold, and nodes nested deeper than kMaxNodeDepth are refused, so no
// payload can exhaust memory or the stack. An error names what was wrong
// and where (the byte offset), and no partial hand is returned. Decoding and
// encoding are linear in the payload.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/state/trainer_hand.hpp"

namespace varnel::trainer {

inline constexpr std::size_t kHandTailBytes = 2 * 1326 * 4 + 3 + 4 + 4 + 2 + 2 + 8 + 8;
// The root is at depth 0; a node below this depth is a decode error.
inline constexpr int kMaxNodeDepth = 1000;

quillet::Result<TrainerHand> decode_trainer_hand(std::span<const uint8_t> payload);
// Reads from the stream's position; on success the stream stands somewhere
// after the hand (it is read in blocks).
quillet::Result<TrainerHand> decode_trainer_hand(std::istream& in);

std::vector<uint8_t> encode_trainer_hand(const TrainerHand& hand);

}  // namespace varnel::trainer
