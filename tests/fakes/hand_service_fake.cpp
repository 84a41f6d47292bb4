/*
 * Answers hand-service requests on a FakeServer route. answer first checks the request's form with
 * form_problem, then takes the next scripted Answer, or kHand when the script is empty, and builds
 * the Reply. Replies that carry a hand cycle through hands_. mutex_ guards the script and the hand
 * counter, since FakeServer calls answer from one thread per connection.
 */
#include "tests/fakes/hand_service_fake.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace varnel::fakes {

namespace {

bool is_decimal(const std::string& text) {
    // One or two digits only: "0" to "99" pass, while "100" and "" do not.
    return !text.empty() && text.size() <= 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The query's "key=value" pieces, split at "&".
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // No percent-decoding is done: "a=1&b&c=" gives (a,1), (b,"") and (c,""), and a trailing "&"
    // adds no empty pair.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const auto eq = piece.find('=');
        pairs.emplace_back(std::string(piece.substr(0, eq)),
                           eq == std::string_view::npos ? "" : std::string(piece.substr(eq + 1)));
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    }
    return pairs;
}

}  // namespace

HandServiceFake::HandServiceFake(FakeServer& server, std::vector<std::vector<std::uint8_t>> hands,
                                 std::string host)
    : hands_(std::move(hands)) {
    // The responder captures this, so the fake must outlive every request the server may still
    // route to it.
    server.route(std::move(host), "/", [this](const RecordedRequest& r) { return answer(r); });
}

void HandServiceFake::script(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    // Replaces whatever is left of an earlier script rather than appending to it.
    script_.assign(answers.begin(), answers.end());
}

std::optional<std::string> HandServiceFake::form_problem(const RecordedRequest& request) {
    if (request.method != "GET") return "method " + request.method + ", expected GET";
    if (!request.target.starts_with("/?")) return "target " + request.target + ", expected /?...";
    static constexpr std::array<const char*, 7> kKeys = {
        "gametype", "num_players", "stack_size", "preflop_category",
        "hero_pos", "villain_pos", "flop"};
    const auto pairs = query_pairs(std::string_view(request.target).substr(2));
    // Exactly these seven keys in this order; the values of the first three are not checked.
    if (pairs.size() != kKeys.size()) return "expected the keys gametype..flop in order";
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (pairs[i].first != kKeys[i]) return "key " + pairs[i].first + ", expected " + kKeys[i];
    }
    const std::string& line = pairs[3].second;
    if (line != "SRP" && line != "3B" && line != "4B") return "preflop_category " + line;
    const std::string& hero = pairs[4].second;
    const std::string& villain = pairs[5].second;
    const bool both_null = hero == "null" && villain == "null";
    const bool two_seats = is_decimal(hero) && is_decimal(villain) && hero != villain;
    if (!both_null && !two_seats) return "seats " + hero + " and " + villain;
    // The flop value must be the literal text null/, slash included.
    if (pairs[6].second != "null/") return "flop " + pairs[6].second + ", expected null/";
    return std::nullopt;
}

std::string HandServiceFake::reply_body(bool valid, const std::string& key,
                                        const std::vector<std::uint8_t>& payload) {
    // ordered_json keeps valid, key and data in that order, and the byte vector is written as an
    // array of numbers, e.g. {"valid":true,"key":"hands/hand_0.bin","data":{"data":[1,2,3]}}.
    const nlohmann::ordered_json reply = {
        {"valid", valid}, {"key", key}, {"data", {{"data", payload}}}};
    return reply.dump();
}

Reply HandServiceFake::answer(const RecordedRequest& request) {
    // Checked before the lock and the script, so a malformed request does not use up a scripted
    // answer.
    if (auto problem = form_problem(request)) return Reply{400, *problem};
    std::lock_guard lock(mutex_);
    Answer next = Answer::kHand;
    if (!script_.empty()) {
        next = script_.front();
        script_.pop_front();
    }
    Reply reply;
    reply.headers = {{"Content-Type", "application/json"}};
    switch (next) {
        case Answer::kNoHand:
            reply.body = reply_body(false, "", {});
            return reply;
        case Answer::kStatus500:
            return Reply{500, "internal error"};
        case Answer::kStall:
            reply.mode = Reply::Mode::Stall;
            return reply;
        case Answer::kDrop:
            reply.mode = Reply::Mode::Drop;
            return reply;
        case Answer::kNotAReply:
            reply.body = R"({"message":"Internal server error"})";
            return reply;
        case Answer::kHand:
        case Answer::kCutPayload:
            break;
    }
    if (hands_.empty()) return Reply{404, "no hands"};
    // Only replies that carry a hand advance the counter: with three hands they get indexes 0, 1,
    // 2, 0. An empty hands_ answers 404 without advancing it.
    const std::size_t index = next_hand_++ % hands_.size();
    std::vector<std::uint8_t> payload = hands_[index];
    // The payload is halved after it is copied, so hands_ keeps its full bytes: 7 bytes go out as
    // 3.
    if (next == Answer::kCutPayload) payload.resize(payload.size() / 2);
    reply.body = reply_body(true, "hands/hand_" + std::to_string(index) + ".bin", payload);
    return reply;
}

}  // namespace varnel::fakes
