/*
 * Sends the coach request and reads its reply. request_spot_explanation builds a POST from the
 * prompt, the machine id (or "unknown") and the bearer token, runs it under the configured limits
 * and prints the status and a loggable body prefix. It then parses the body with
 * parse_coach_response before it looks at the status. Parsing takes an object or a two-element
 * array, and optional_text turns an absent or null field into none.
 */
#include "src/online/coach_client.hpp"

#include <iostream>

#include "src/base/json_reader.hpp"
#include "src/base/loggable.hpp"
#include "src/base/utf8.hpp"
#include "src/online/http_client.hpp"

namespace varnel {

namespace {

// An optional text: absent or null is none.
Result<std::optional<std::string>> optional_text(const Json* value) {
    // A missing key (nullptr) and a JSON null both give none; any other non-string value fails
    // with the reader's error.
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    auto text = read_json<std::string>(*value);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(*text));
}

std::string request_body(const std::string& prompt, const std::string& machine) {
    const OrderedJson body = {{"userPrompt", prompt}, {"machineId", machine}, {"os", "linux"}};
    // Compact output (indent -1); invalid UTF-8 in the prompt is replaced instead of throwing.
    return body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

Result<CoachResponse> parse_coach_response(std::string_view body) {
    auto parsed = parse_json_strict(body, {"explanation", "error"});
    if (!parsed) return fail(parsed.error());
    const Json& value = *parsed;
    const Json* explanation = nullptr;
    const Json* error = nullptr;
    if (value.is_object()) {
        if (auto found = value.find("explanation"); found != value.end()) explanation = &*found;
        if (auto found = value.find("error"); found != value.end()) error = &*found;
    } else if (value.is_array()) {
        // The array form is positional, element 0 the explanation and element 1 the error; a
        // length of 3 fails with "invalid length 3, expected struct CoachResponse with 2
        // elements".
        if (value.size() != 2) {
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct CoachResponse with 2 elements");
        }
        explanation = &value[0];
        error = &value[1];
    } else {
        return fail(detail::invalid_type(value, "struct CoachResponse"));
    }
    auto explanation_text = optional_text(explanation);
    if (!explanation_text) return fail(explanation_text.error());
    auto error_text = optional_text(error);
    if (!error_text) return fail(error_text.error());
    return CoachResponse{std::move(*explanation_text), std::move(*error_text)};
}

Result<CoachAnswer> request_spot_explanation(std::string prompt, const std::string& token,
                                             const CoachConfig& config) {
    // What is sent.
    const std::string machine = machine_id(config.machine_id_files).value_or("unknown");

    // The exchange.
    std::cout << "Coach: calling Lambda at " << config.url << '\n' << std::flush;
    http::Request request;
    request.method = http::Method::Post;
    request.url = config.url;
    request.headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
    request.body = request_body(prompt, machine);
    // The whole exchange has one limit, connecting included, and connecting one
    // of its own (the same by default): a service that cannot be reached in
    // time has timed out like one that does not answer.
    request.connect_timeout = config.connect_timeout;
    request.timeout = config.timeout;
    request.body_limit = http::kSmallBodyLimit;
    auto response = http::fetch(request);
    if (!response) {
        // Any time limit that ended the fetch, connecting included, gives the one kCoachTimedOut
        // text; other transport failures keep their error.
        if (response.ended_by() != http::TimeLimit::None) return fail(kCoachTimedOut);
        return fail("Coach request failed: " + response.error());
    }

    // The reply's status and body.
    const std::string status = http::status_text(response->status);
    if (response->body_error)
        return fail("Failed to read coach response body: " + *response->body_error);
    const std::string body = response->text();
    // Kept for the parse failure below, which quotes at most 500 bytes cut at a character
    // boundary.
    const std::string prefix(utf8_prefix(body, kCoachBodyPrefixBytes));
    std::cout << "Coach: Lambda responded with status=" << status
              << ", body=" << loggable(body, kCoachBodyPrefixBytes) << '\n'
              << std::flush;

    // What it says, read before the status is looked at.
    auto reply = parse_coach_response(body);
    // An unparsable body fails here whatever the status, with the raw prefix attached.
    if (!reply)
        return fail("Failed to parse coach response: " + reply.error() + " — raw: " + prefix);
    // Only 200 to 299 count as success; a 200 with {"error":"x"} and no explanation still fails
    // with "No explanation in coach response".
    if (response->status >= 200 && response->status < 300) {
        if (!reply->explanation) return fail("No explanation in coach response");
        return CoachAnswer{std::move(*reply->explanation), std::move(prompt)};
    }
    if (reply->error) return fail(*reply->error);
    // A non-2xx reply without an error text, such as 500 with {}, reports the status text.
    return fail("Coach API error (" + status + ")");
}

}  // namespace varnel
