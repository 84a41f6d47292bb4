#pragma once
// The hand service: where the trainer fetches its pre-solved hands.
//
// A request names the kind of spot by the trainer settings and a preflop line,
// as one GET on the endpoint (which ends in "/?"):
//   {endpoint}gametype={gameType}&num_players={numPlayers}&stack_size={stackSize}
//   &preflop_category={line}&hero_pos={seat or null}&villain_pos={seat or null}&flop=null/
// with the values inserted as they are and the whole URL then normalised
// (request_url.hpp). The first request leaves the seats to the service
// ("null"); when it has no hand, retry passes name two different seats drawn at
// random. Each request is tried up to kMaxAttempts times, a second apart; every
// failure prints its line to standard output.
//
// The pause and the random draws come from the configuration, so that tests
// run them fast and deterministically; the program uses a real second and the
// thread's own generator.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "quillet/src/result.hpp"
#include "src/base/endpoints.hpp"

namespace varnel {

inline constexpr int kMaxAttempts = 3;
inline constexpr std::chrono::seconds kAttemptPause{1};

// A uniform number in [0, 1) from the calling thread's generator.
double thread_random();

struct HandServiceConfig {
    std::string url{endpoints::kHandServiceUrl};
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
    };
    std::function<double()> random = thread_random;  // uniform in [0, 1)
};

// "SRP", "3B" or "4B" for a uniform r in [0, 1): at "50bb" SRP below 0.85, else
// 3B; at any other stack SRP below 0.80, 3B below 0.93, else 4B.
std::string preflop_line(std::string_view stack_size, double r);

// 2, 6 or 9 seats for "HU", "6max" and "9max"; none for any other text.
std::optional<uint64_t> seat_count(std::string_view num_players);

// The hero's seat, then the villain's, each uniform in 0..seats-1, the
// villain's drawn again until it differs. `seats` is at least 2.
std::pair<uint64_t, uint64_t> draw_seats(uint64_t seats, const std::function<double()>& random);

// The kind of spot a hand is asked for, as the trainer's settings name it.
struct HandSpotKind {
    std::string game_type;    // sent as `gametype`
    std::string num_players;  // "HU", "6max" or "9max"
    std::string stack_size;   // "20bb", "40bb", "50bb" or "100bb"
};

// The request for a hand; without seats the service picks them.
std::string hand_request_url(std::string_view endpoint, const HandSpotKind& spot,
                             std::string_view line,
                             std::optional<std::pair<uint64_t, uint64_t>> seats);

enum class RequestKind { kFirst, kRetry };

// The body of a reply below status 400, trying the URL up to kMaxAttempts times;
// after the last failure, the network error text.
quillet::Result<std::string> fetch_hand_reply(const std::string& url, RequestKind kind,
                                              const HandServiceConfig& config);

}  // namespace varnel
