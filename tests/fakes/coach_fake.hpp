#pragma once
// CoachFake: the coach service on a FakeServer.
//
// It checks each request as the service would: POST on "/", "Content-Type: application/json",
// "Authorization: Bearer <token>" (any token when none is expected), and a compact JSON body
// of exactly the texts "userPrompt", "machineId" and "os" = "linux", in that order. A request
// that fails a check gets status 400 with {"error": "<what was wrong>"}; the others get the
// reply set with `answer` (by default 200 with an explanation). Received prompts are kept.

#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/fake_server.hpp"

namespace varnel::fakes {

class CoachFake {
  public:
    static constexpr const char* kExplanation =
        "Checking keeps the weaker hands in your range and lets the villain bluff.";

    CoachFake(FakeServer& server, std::string expected_token = "", std::string host = "");

    void answer(Reply reply);
    std::vector<std::string> prompts() const;

    static std::string check(const RecordedRequest& request, const std::string& expected_token);

  private:
    Reply respond(const RecordedRequest& request);

    std::string expected_token_;
    mutable std::mutex mutex_;
    Reply reply_;
    std::vector<std::string> prompts_;
};

}  // namespace varnel::fakes
