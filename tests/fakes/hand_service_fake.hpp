#pragma once
// HandServiceFake: the trainer's hand service on a FakeServer.
//
// It answers requests of the service's form (GET "/?gametype=..&num_players=..&stack_size=..
// &preflop_category=SRP|3B|4B&hero_pos=..&villain_pos=..&flop=null/", both seats "null" or
// two different numbers) with a LambdaResponse reply carrying one of its hands, in turn. A
// request of another form gets status 400 and the reason as its body. Scripted answers
// replace the hand for the next requests, one each, in order: a reply without a hand
// (`valid` false), status 500, a stall until released, a dropped connection, a body that is
// not a reply, or a valid reply whose payload is cut short.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/fake_server.hpp"

namespace varnel::fakes {

class HandServiceFake {
  public:
    enum class Answer { kHand, kNoHand, kStatus500, kStall, kDrop, kNotAReply, kCutPayload };

    // Routes requests for `host` (empty: any host) on `server` to the fake.
    HandServiceFake(FakeServer& server, std::vector<std::vector<std::uint8_t>> hands,
                    std::string host = "");

    void script(std::vector<Answer> answers);

    // Why `request` is not of the service's form; nothing when it is.
    static std::optional<std::string> form_problem(const RecordedRequest& request);

    // The reply that carries `payload`.
    static std::string reply_body(bool valid, const std::string& key,
                                  const std::vector<std::uint8_t>& payload);

  private:
    Reply answer(const RecordedRequest& request);

    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> hands_;
    std::size_t next_hand_ = 0;
    std::deque<Answer> script_;
};

}  // namespace varnel::fakes
