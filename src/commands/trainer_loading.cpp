#include "src/commands/trainer_loading.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "src/base/loggable.hpp"
#include "src/base/private_file.hpp"
#include "src/base/utf8.hpp"
#include "src/online/http_client.hpp"
#include "src/online/lambda_response.hpp"
#include "src/state/app_state.hpp"
#include "src/state/trainer_hand_check.hpp"
#include "src/state/trainer_hand_codec.hpp"

namespace varnel {

using trainer::Node;
using trainer::TrainerHand;

namespace {

void print(const std::string& text) {
    std::cout << text << std::flush;
}

// "850.123ms" or "2.004s".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    char text[64];
    if (ms < 1000) {
        std::snprintf(text, sizeof text, "%.3fms", ms);
    } else {
        std::snprintf(text, sizeof text, "%.3fs", ms / 1000);
    }
    return text;
}

quillet::Result<LambdaResponse> read_reply(const std::string& body) {
    if (!is_utf8(body)) return quillet::fail("The hand service's reply is not UTF-8 text");
    auto reply = parse_lambda_response(body);
    if (!reply)
        return quillet::fail("The hand service's reply could not be read: " + reply.error());
    return reply;
}

// The hand becomes the current one and its root the current node, under both
// locks at once: loads may overlap, and each must leave its own hand with its
// own root, never one load's hand with another's node.
void store(TrainerHand hand, Managed<TrainerHand>& hand_state, Managed<Node>& node_state) {
    Node root = hand.root;
    auto current_hand = hand_state.lock();
    auto current_node = node_state.lock();
    *current_hand = std::move(hand);
    *current_node = std::move(root);
}

}  // namespace

quillet::Result<std::string> load_trainer_hand(Managed<TrainerHand>& hand_state,
                                               Managed<Node>& node_state,
                                               Managed<TrainerSetting>& settings_state,
                                               const HandServiceConfig& config) {
    // A copy of the settings: the downloads below may wait long, and the
    // page reads and sets the settings meanwhile.
    const TrainerSetting settings = *settings_state.lock();

    // The preflop line.
    const std::string line = preflop_line(settings.stack_size, config.random());
    print("Selected preflop_category: " + line + "\n");

    // The table size.
    const std::optional<uint64_t> seats = seat_count(settings.num_players);
    if (!seats) return quillet::fail(kInvalidNumPlayers);

    // The first request leaves the seats to the service.
    const HandSpotKind spot{settings.game_type, settings.num_players, settings.stack_size};
    const std::string url = hand_request_url(config.url, spot, line, std::nullopt);
    print("url string: " + url + "\n");

    // Fetch.
    const auto started = std::chrono::steady_clock::now();
    auto body = fetch_hand_reply(url, RequestKind::kFirst, config);
    if (!body) return quillet::fail(body.error());
    print("got file form AWS, " + elapsed_text(std::chrono::steady_clock::now() - started) +
          " time to do it\n");

    // The reply.
    auto reply = read_reply(*body);
    if (!reply) return quillet::fail(reply.error());
    print("lambda file key was: " + loggable(reply->key) + "\n");

    // Without a hand, retry passes with seats of our own.
    for (int pass = 1; !reply->valid; ++pass) {
        if (pass > kMaxRetryPasses) return quillet::fail(kNoHandFromServer);
        print("trying again!\n");
        const auto drawn = draw_seats(*seats, config.random);
        body = fetch_hand_reply(hand_request_url(config.url, spot, line, drawn),
                                RequestKind::kRetry, config);
        if (!body) return quillet::fail(body.error());
        reply = read_reply(*body);
        if (!reply) return quillet::fail(reply.error());
    }

    // Decode.
    auto hand = trainer::decode_trainer_hand(std::span<const uint8_t>(reply->data.data));
    if (!hand)
        return quillet::fail("The hand service sent a hand that cannot be read: " + hand.error());
    if (auto usable = trainer::check_trainer_hand(*hand); !usable)
        return quillet::fail("The hand service sent a hand that cannot be used: " + usable.error());

    // What was loaded.
    print("\n\n\nTRAINER_HAND INFO\n range[0]: " + quillet::range_to_text(hand->ranges[0]) +
          "\n range[1]: " + quillet::range_to_text(hand->ranges[1]) + "\n");

    // Store it.
    store(std::move(*hand), hand_state, node_state);
    print("GET TRAINER HAND SUCCESS\n");
    return line;
}

quillet::Result<void> load_test_trainer_hand(Managed<TrainerHand>& hand_state,
                                             Managed<Node>& node_state) {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    if (error) return quillet::fail("Cannot read the working directory: " + error.message());
    print("current dir: " + dir.string() + "\n");
    const std::filesystem::path file = dir / "trainer_hand_example.bin";
    // No hand the service sends is larger than its reply may be.
    const auto bytes = read_private_file(file, http::kSmallBodyLimit);
    if (!bytes) return quillet::fail("Cannot read " + file.string() + ": " + bytes.error());
    auto hand = trainer::decode_trainer_hand(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!hand)
        return quillet::fail(file.string() + " does not hold a trainer hand: " + hand.error());
    if (auto usable = trainer::check_trainer_hand(*hand); !usable)
        return quillet::fail(file.string() +
                             " holds a trainer hand that cannot be used: " + usable.error());
    store(std::move(*hand), hand_state, node_state);
    return {};
}

}  // namespace varnel
