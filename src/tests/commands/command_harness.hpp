#pragma once
// The application as the page sees it: fresh managed states behind the real
// dispatcher and command table, so a test reaches a body only the way the page
// does, through its argument keys.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/commands/command_table.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/tests/dispatch/collecting_sink.hpp"

namespace varnel {

struct Answer {
    bool ok;     // resolved (true) or rejected
    Json value;  // the reply's argument: the value, or the error text
};

class CommandHarness {
  public:
    CommandHarness() : dispatcher_(states_, tasks_, command_table()) {}

    // Sends `args` plus the command name and reply ids; waits for the reply.
    Answer call(const std::string& cmd, Json args = Json::object()) {
        auto sink = std::make_shared<CollectingSink>();
        send(cmd, std::move(args), sink);
        Reply reply = sink->wait_for(1).at(0).reply;
        return {reply.ok, Json::parse(reply.json)};
    }

    // Sends without waiting for the reply, as the page's channel does; the reply
    // calls back `id`, or `id` + 1 for an error.
    void send(const std::string& cmd, Json args, std::shared_ptr<ReplySink> sink, int id = 1) {
        args["cmd"] = cmd;
        args["callback"] = id;
        args["error"] = id + 1;
        EXPECT_TRUE(dispatcher_.dispatch_command(args.dump(), std::move(sink)).ok()) << args.dump();
    }

    // The value of a call that must resolve.
    Json value(const std::string& cmd, Json args = Json::object()) {
        Answer answer = call(cmd, std::move(args));
        EXPECT_TRUE(answer.ok) << cmd << " rejected: " << answer.value;
        return answer.value;
    }

    // The states themselves, for what no command shows.
    AppState& states() { return states_; }

  private:
    AppState states_;
    TaskRuntime tasks_;
    Dispatcher dispatcher_;
};

}  // namespace varnel
