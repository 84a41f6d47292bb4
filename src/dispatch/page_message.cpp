#include "src/dispatch/page_message.hpp"

#include <algorithm>
#include <optional>

namespace varnel {

namespace {

std::string too_large(std::size_t bytes) {
    return "page message of " + std::to_string(bytes) + " bytes is over the limit of 16 MiB";
}

const std::string kTooDeep =
    "page message nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels";

// Collects the top-level values under `callback` and `error` and nothing else;
// stops reading once it has both.
class ReplyIdScan {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return value(nullptr); }
    bool boolean(bool flag) { return value(flag); }
    bool number_integer(number_integer_t number) { return value(number); }
    bool number_unsigned(number_unsigned_t number) { return value(number); }
    bool number_float(number_float_t number, const string_t&) { return value(number); }
    bool string(string_t&) { return value("text"); }
    bool binary(binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& key) {
        if (depth_ == 1) key_ = key;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    const Json& ids() const { return ids_; }

  private:
    // A value at the top level of the message's object; a container counts as
    // one too, of the wrong kind for an id.
    bool value(Json found) {
        if (depth_ == 1 && (key_ == "callback" || key_ == "error")) ids_[key_] = std::move(found);
        return !(ids_.contains("callback") && ids_.contains("error"));
    }
    bool open(Json container) {
        const bool more = value(std::move(container));
        ++depth_;
        return more;
    }
    bool close() {
        --depth_;
        return true;
    }

    Json ids_ = Json::object();
    std::string key_;
    int depth_ = 0;
};

// `text` with every string literal that the parser refuses (a lone surrogate
// escape, a byte that is not UTF-8, a control character) emptied, so that the
// reply ids beside it can still be read. Linear in the text's length.
std::string with_unreadable_strings_emptied(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '"') {
            out += text[at++];
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        end = std::min(end + 1, text.size());  // past the closing quote
        const std::string_view literal = text.substr(at, end - at);
        out += Json::accept(literal.begin(), literal.end()) ? literal : std::string_view("\"\"");
        at = end;
    }
    return out;
}

// The parser's account of what is wrong and where, without its code and
// without the text it last read (which may be long).
std::string parse_failure(const Json::exception& error) {
    std::string_view what = error.what();
    if (const auto at = what.find("] "); at != std::string_view::npos) what.remove_prefix(at + 2);
    what = what.substr(0, what.find("; last read"));
    return "page message is not JSON: " + std::string(what);
}

quillet::Result<uint32_t> reply_id(const Json& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end()) return fail(std::string("page message without `") + key + "`");
    return read_json<uint32_t>(*it);
}

// The message's reply ids, with neither body nor refusal yet.
quillet::Result<PageMessage> with_reply_ids(const Json& message) {
    auto callback = reply_id(message, "callback");
    if (!callback) return fail(callback.error());
    auto error = reply_id(message, "error");
    if (!error) return fail(error.error());
    return PageMessage{*callback, *error, nullptr, ""};
}

// A message that is not read whole: refused for `why`, when its reply ids can be
// found among what can be read.
quillet::Result<PageMessage> refused_unread(std::string_view text, const std::string& why) {
    ReplyIdScan scan;
    Json::sax_parse(with_unreadable_strings_emptied(text), &scan);
    auto refused = with_reply_ids(scan.ids());
    if (!refused) return fail(why);
    refused->refusal = why;
    return refused;
}

}  // namespace

quillet::Result<PageMessage> read_page_message(std::string_view text) {
    if (text.size() > kMaxPageMessageBytes) return refused_unread(text, too_large(text.size()));
    bool too_deep = false;
    auto bounded = [&](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxPageJsonDepth) {
            too_deep = true;
            return false;
        }
        return true;
    };
    Json message;
    try {
        message = Json::parse(text, bounded);
    } catch (const Json::exception& error) {
        auto refused = refused_unread(text, parse_failure(error));
        if (!refused) return fail("page message is not a JSON object");
        return refused;
    }
    if (!message.is_object()) return fail("page message is not a JSON object");
    auto read = with_reply_ids(message);
    if (!read) return read;
    if (too_deep) {
        read->refusal = kTooDeep;
    } else {
        read->body = std::move(message);
    }
    return read;
}

}  // namespace varnel
