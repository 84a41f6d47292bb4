// libFuzzer harness: any text through the dispatcher's reader of page
// messages, under its nesting limit (the size limit lies far beyond the
// inputs tried here).
//
// A message read without refusal is an object holding its reply ids, and any
// message read can be written back as a reply would be, without throwing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/base/utf8.hpp"
#include "src/dispatch/page_message.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto message =
        varnel::read_page_message(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message.ok()) {
        fuzz_check(varnel::is_utf8(message.error()), "a read error that is not UTF-8");
        return 0;
    }
    if (message->refusal.empty()) {
        fuzz_check(message->body.is_object() && message->body.contains("callback") &&
                       message->body.contains("error"),
                   "an accepted message that is not an object with its reply ids");
    }
    const auto written =
        message->body.dump(-1, ' ', false, varnel::Json::error_handler_t::replace);
    fuzz_check(varnel::is_utf8(written), "a message written back that is not UTF-8");
    return 0;
}
