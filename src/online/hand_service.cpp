/*
 * Builds the hand service's request URLs, picks a preflop line and two distinct seats from a
 * random source, and fetches a reply with a fixed number of attempts. The random source and the
 * pause both come from HandServiceConfig, so no function here sleeps or draws on its own except
 * the default thread_random.
 */
#include "src/online/hand_service.hpp"

#include <iostream>
#include <random>
#include <thread>

#include "src/online/http_client.hpp"
#include "src/online/request_url.hpp"

namespace varnel {

double thread_random() {
    // Seeded once per thread from random_device, so threads never share generator state and need
    // no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

std::string preflop_line(std::string_view stack_size, double r) {
    if (stack_size == "50bb") return r < 0.85 ? "SRP" : "3B";
    // For example, r = 0.9 gives "3B" at "50bb" and also "3B" at "100bb" (0.9 is below 0.93); r =
    // 0.95 gives "4B" at "100bb".
    return r < 0.80 ? "SRP" : r < 0.93 ? "3B" : "4B";
}

std::optional<uint64_t> seat_count(std::string_view num_players) {
    if (num_players == "HU") return 2;
    if (num_players == "6max") return 6;
    if (num_players == "9max") return 9;
    return std::nullopt;
}

std::pair<uint64_t, uint64_t> draw_seats(uint64_t seats, const std::function<double()>& random) {
    // min() keeps a draw of exactly 1.0, which a bad source could give, in range.
    auto seat = [&] {
        // Truncation maps [0, 1) evenly onto seats: with 6 seats, r = 0.5 gives seat 3.
        return std::min(static_cast<uint64_t>(random() * static_cast<double>(seats)), seats - 1);
    };
    const uint64_t hero = seat();
    uint64_t villain = seat();
    while (villain == hero) villain = seat();
    return {hero, villain};
}

std::string hand_request_url(std::string_view endpoint, const HandSpotKind& spot,
                             std::string_view line,
                             std::optional<std::pair<uint64_t, uint64_t>> seats) {
    // Without seats, both positions are sent as the literal text "null".
    const std::string hero = seats ? std::to_string(seats->first) : "null";
    const std::string villain = seats ? std::to_string(seats->second) : "null";
    return std::string(endpoint) + "gametype=" + spot.game_type +
           "&num_players=" + spot.num_players + "&stack_size=" + spot.stack_size +
           "&preflop_category=" + std::string(line) + "&hero_pos=" + hero +
           "&villain_pos=" + villain + "&flop=null/";
}

quillet::Result<std::string> fetch_hand_reply(const std::string& url, RequestKind kind,
                                              const HandServiceConfig& config) {
    const char* label =
        kind == RequestKind::kFirst ? "Network request failed" : "Retry network request failed";
    for (int attempt = 1;; ++attempt) {
        // Normalisation is redone on every attempt; when it fails, that attempt is printed and
        // paused after like a network failure.
        auto normalized = normalize_request_url(url);
        auto body = normalized ? http::get_small(*normalized)
                               : quillet::Result<std::string>(quillet::fail(normalized.error()));
        if (body) return body;
        std::cout << label << " (attempt " << attempt << "/" << kMaxAttempts
                  << "): " << body.error() << '\n'
                  << std::flush;
        if (attempt == kMaxAttempts) {
            // After the last attempt the generic text replaces the last error, which was already
            // printed above.
            return quillet::fail("Network error: Failed to connect after " +
                                 std::to_string(kMaxAttempts) +
                                 " attempts. Check your network connection or our servers may "
                                 "be down.");
        }
        // Pauses only between attempts, so three attempts pause twice.
        config.sleep(kAttemptPause);
    }
}

}  // namespace varnel
