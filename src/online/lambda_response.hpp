#pragma once
// LambdaResponse: the hand service's JSON reply, whose payload is one trainer
// hand in its binary form (src/state/trainer_hand_codec.hpp).
//
//   {"valid": true, "key": "...", "data": {"data": [byte, byte, ...]}}
//
// Read strictly: every key required, a key given twice, a wrong JSON type, a
// byte outside 0..255 or text after the value is an error; other keys are
// ignored. Each object may also come as an array of its values in that order
// (three values, respectively one). Errors are the JSON reader's texts. Linear
// in the reply.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"

namespace varnel {

struct LambdaResponseData {
    std::vector<uint8_t> data;  // the payload bytes
};

struct LambdaResponse {
    bool valid = false;  // the service found a hand for the request
    std::string key;     // its storage key, printed, never interpreted
    LambdaResponseData data;
};

quillet::Result<LambdaResponse> parse_lambda_response(std::string_view text);

}  // namespace varnel
