#include "src/dispatch/serial_queue.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "src/dispatch/dispatcher.hpp"
#include "src/tests/dispatch/collecting_sink.hpp"

namespace varnel {
namespace {

// Jobs posted together run one at a time in the order posted, though the run
// time has a thread for each.
TEST(SerialQueue, JobsRunInOrderOneAtATime) {
    TaskRuntime tasks;
    auto queue = SerialQueue::make(tasks);
    std::mutex mutex;
    std::vector<int> started;
    int running = 0;
    int most_running = 0;

    constexpr int kJobs = 50;
    for (int i = 0; i < kJobs; ++i) {
        queue->post([&, i] {
            {
                std::lock_guard lock(mutex);
                started.push_back(i);
                most_running = std::max(most_running, ++running);
            }
            std::this_thread::yield();
            std::lock_guard lock(mutex);
            --running;
        });
    }
    tasks.wait_idle();

    std::vector<int> in_order(kJobs);
    for (int i = 0; i < kJobs; ++i) in_order[i] = i;
    EXPECT_EQ(started, in_order);
    EXPECT_EQ(most_running, 1);
}

using Auth = Managed<AuthManager>&;

// Two serial rows on one state: `later` keeps its promise for the test to
// settle (or drop), `now` answers at once.
// Promises still kept are dropped before the run time waits for their replies.
struct DeferringApp {
    AppState states;
    TaskRuntime tasks;
    std::mutex mutex;
    std::vector<Promise<std::string>> kept;
    Dispatcher dispatcher{
        states, tasks,
        CommandTable({
            command<Deferred<std::string>(Auth)>("later", RunMode::kSerial, {"authState"},
                                                 [this](Auth) {
                                                     return Deferred<std::string>::later(
                                                         [this](Promise<std::string> promise) {
                                                             std::lock_guard lock(mutex);
                                                             kept.push_back(std::move(promise));
                                                         });
                                                 }),
            command<Deferred<std::string>(Auth)>("now", RunMode::kSerial, {"authState"},
                                                 [](Auth) { return std::string("at once"); }),
        })};

    void send(const std::string& cmd, int id, std::shared_ptr<ReplySink> sink) {
        const Json message = {{"cmd", cmd}, {"callback", id}, {"error", id + 1}};
        ASSERT_TRUE(dispatcher.dispatch_command(message.dump(), std::move(sink)));
    }
};

// A body that answers later ends its turn when it returns: the command after
// it answers first, holding no thread of the run time meanwhile. Its promise
// answers once, from whichever thread settles it; a promise dropped unsettled
// still answers, with an error.
TEST(SerialQueue, ACommandThatAnswersLaterLetsTheNextOneGoFirst) {
    DeferringApp app;
    auto sink = std::make_shared<CollectingSink>();
    app.send("later", 10, sink);
    app.send("later", 20, sink);
    app.send("now", 30, sink);
    auto replies = sink->wait_for(1, std::chrono::seconds(10));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].reply.callback, 30u);
    EXPECT_EQ(replies[0].reply.json, "\"at once\"");

    std::vector<Promise<std::string>> kept;
    {
        std::lock_guard lock(app.mutex);
        kept.swap(app.kept);
    }
    ASSERT_EQ(kept.size(), 2u);
    kept[0].settle(std::string("settled"));
    kept[0].settle(quillet::fail("ignored: the first settle counts"));
    kept.pop_back();  // dropped unsettled
    replies = sink->wait_for(3, std::chrono::seconds(10));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1].reply.callback, 10u);
    EXPECT_TRUE(replies[1].reply.ok);
    EXPECT_EQ(replies[1].reply.json, "\"settled\"");
    EXPECT_FALSE(replies[2].reply.ok);
    EXPECT_EQ(replies[2].reply.error, 21u);
    EXPECT_EQ(replies[2].reply.json, "\"command later ended without an answer\"");
    app.tasks.wait_idle();
    EXPECT_EQ(sink->wait_for(4, std::chrono::milliseconds(0)).size(), 3u) << "one reply each";
}

}  // namespace
}  // namespace varnel
