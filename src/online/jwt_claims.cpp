/*
 * Reads a token payload into JwtClaims and writes claims back as ordered JSON, both driven by one
 * table that pairs each claim name with a pointer to its member. read_jwt_claims parses with a
 * callback that records top-level keys given twice, then walks the table: a listed duplicate
 * fails, a missing required claim fails, and store converts each present value by the member's
 * type. claims_json walks the same table, so the output key order is the table order.
 */
#include "src/online/jwt_claims.hpp"

#include <limits>
#include <set>
#include <variant>

#include "src/base/json_reader.hpp"

namespace varnel {

namespace {

using nlohmann::json;

constexpr const char* kRecord = "struct JwtClaims";

// Where each claim goes; the order is the order of the written object.
using Field = std::variant<std::string*, std::int64_t*, std::optional<std::string>*,
                           std::optional<std::int64_t>*>;
struct Claim {
    const char* key;
    Field field;
};

// Pointers aim into `c`, so the table is valid only while `c` lives.
auto claim_table(JwtClaims& c) {
    return std::to_array<Claim>({{"sub", &c.sub},
                                 {"exp", &c.exp},
                                 {"iat", &c.iat},
                                 {"iss", &c.iss},
                                 {"aud", &c.aud},
                                 {"azp", &c.azp},
                                 {"sid", &c.sid},
                                 {"v", &c.v},
                                 {"sts", &c.sts},
                                 {"nbf", &c.nbf},
                                 {"jti", &c.jti},
                                 {"email", &c.email}});
}

// The reader's error for `key`, naming the record.
std::string field_error(const char* key, const std::string& error) {
    return error + " for `" + key + "` in " + kRecord;
}

// Stores `value` into `field`; a required claim must not be null.
Result<void> store(const char* key, const json& value, Field field) {
    // Null is accepted only for optional targets; for a required claim it reaches read_json and
    // fails there. Integers are bounded by the full int64 range, named "i64" in the error.
    return std::visit(
        [&](auto* target) -> Result<void> {
            using Target = std::remove_pointer_t<decltype(target)>;
            constexpr bool optional_text = std::is_same_v<Target, std::optional<std::string>>;
            constexpr bool optional_integer = std::is_same_v<Target, std::optional<std::int64_t>>;
            if constexpr (optional_text || optional_integer) {
                if (value.is_null()) return {};
            }
            if constexpr (std::is_same_v<Target, std::string> || optional_text) {
                auto text = read_json<std::string>(value);
                if (!text) return fail(field_error(key, text.error()));
                *target = std::move(*text);
            } else {
                auto number = detail::read_integer(value, std::numeric_limits<std::int64_t>::min(),
                                                   std::numeric_limits<std::int64_t>::max(), "i64");
                if (!number) return fail(field_error(key, number.error()));
                *target = *number;
            }
            return {};
        },
        field);
}

}  // namespace

Result<JwtClaims> read_jwt_claims(std::string_view payload) {
    std::set<std::string> seen, duplicates;
    // The callback returns true so nothing is dropped; the last argument turns off exceptions, so
    // invalid JSON yields a discarded value, tested below.
    const json document = json::parse(
        payload,
        [&](int depth, json::parse_event_t event, json& parsed) {
            // Depth 1 key events are the top-level member names; for {"sub":"a","sub":"b"} the
            // second insert fails and "sub" lands in duplicates.
            if (depth == 1 && event == json::parse_event_t::key &&
                !seen.insert(parsed.get<std::string>()).second) {
                duplicates.insert(parsed.get<std::string>());
            }
            return true;
        },
        false);
    if (document.is_discarded()) return fail(std::string("not JSON: expected ") + kRecord);
    if (!document.is_object()) return fail(detail::invalid_type(document, kRecord));

    JwtClaims claims;
    for (const Claim& claim : claim_table(claims)) {
        // Only listed claims are checked, so a repeated unlisted key is ignored.
        if (duplicates.contains(claim.key)) {
            return fail(std::string("duplicate field `") + claim.key + "` in " + kRecord);
        }
        const auto it = document.find(claim.key);
        // Alternatives 0 and 1 are the plain string and int64 pointers, so reordering Field
        // changes which claims are required.
        const bool required = claim.field.index() < 2;
        if (it == document.end()) {
            if (required) return fail(std::string("missing field `") + claim.key + "` in " + kRecord);
            continue;
        }
        if (auto stored = store(claim.key, *it, claim.field); !stored) return fail(stored.error());
    }
    return claims;
}

nlohmann::ordered_json claims_json(const JwtClaims& claims) {
    // claim_table needs a mutable JwtClaims to take member pointers, so it works on a copy.
    JwtClaims copy = claims;  // the table points into its claims
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const Claim& claim : claim_table(copy)) {
        std::visit(
            [&](auto* value) {
                using Value = std::remove_cvref_t<decltype(*value)>;
                if constexpr (std::is_same_v<Value, std::string> ||
                              std::is_same_v<Value, std::int64_t>) {
                    out[claim.key] = *value;
                } else {
                    // An absent optional is written as null, so every listed key always appears.
                    out[claim.key] = *value ? nlohmann::ordered_json(**value) : nullptr;
                }
            },
            claim.field);
    }
    return out;
}

}  // namespace varnel
