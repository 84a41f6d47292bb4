/*
 * Fakes the coach service for requests routed to `host` on a FakeServer. Each request goes to
 * respond, which validates it with the static check. A request that fails is answered 400 with the
 * problem as JSON; any other gets the current reply. The reply and the received prompts are shared
 * with test threads under one mutex, so answer and prompts can run while the server serves.
 */
#include "tests/fakes/coach_fake.hpp"

#include <nlohmann/json.hpp>

namespace varnel::fakes {

CoachFake::CoachFake(FakeServer& server, std::string expected_token, std::string host)
    : expected_token_(std::move(expected_token)) {
    reply_.headers = {{"Content-Type", "application/json"}};
    // The default body is {"explanation": kExplanation}; the status is whatever Reply defaults to.
    reply_.body = nlohmann::json({{"explanation", kExplanation}}).dump();
    // The route captures `this`, so the fake must outlive the server's use of it.
    server.route(std::move(host), "/", [this](const RecordedRequest& r) { return respond(r); });
}

void CoachFake::answer(Reply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
}

std::vector<std::string> CoachFake::prompts() const {
    std::lock_guard lock(mutex_);
    return prompts_;
}

// What is wrong with `request`, or an empty text.
std::string CoachFake::check(const RecordedRequest& request, const std::string& expected_token) {
    if (request.method != "POST") return "method " + request.method + ", expected POST";
    if (request.target != "/") return "target " + request.target + ", expected /";
    if (request.header("Content-Type") != "application/json") return "Content-Type is not JSON";
    const std::string authorization = request.header("Authorization");
    // A header of exactly "Bearer " has size 7 and an empty token, so it is refused even when any
    // token is accepted.
    if (!authorization.starts_with("Bearer ") || authorization.size() == 7) {
        return "no bearer token";
    }
    if (!expected_token.empty() && authorization != "Bearer " + expected_token) {
        return "wrong bearer token";
    }
    // ordered_json keeps keys in the order sent, so the key list below also checks their order;
    // with exceptions off, bad JSON comes back discarded instead of throwing.
    const auto body = nlohmann::ordered_json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return "body is not a JSON object";
    // Re-dumping and comparing refuses any whitespace: {"os": "linux"} differs from its dump
    // {"os":"linux"}.
    if (body.dump() != request.body) return "body is not compact JSON";
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        if (!value.is_string()) return key + " is not a text";
        keys.push_back(key);
    }
    if (keys != std::vector<std::string>{"userPrompt", "machineId", "os"}) {
        return "body keys are not userPrompt, machineId, os";
    }
    if (body["os"] != "linux") return "os is not linux";
    return "";
}

Reply CoachFake::respond(const RecordedRequest& request) {
    if (const std::string problem = check(request, expected_token_); !problem.empty()) {
        return Reply{400, nlohmann::json({{"error", problem}}).dump()};
    }
    std::lock_guard lock(mutex_);
    // check already proved userPrompt is a string, so this parse and conversion cannot fail.
    prompts_.push_back(nlohmann::json::parse(request.body)["userPrompt"]);
    return reply_;
}

}  // namespace varnel::fakes
