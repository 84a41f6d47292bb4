/*
 * Feeds a script of page messages, one per non-blank line, through a dispatcher, printing each
 * reply or dispatch error after kReplyPrefix. A shared PrintingSink counts replies under a mutex
 * and wakes waiters, as replies may arrive from other threads. Only dispatched messages add an
 * expected reply; the loop waits after each one with kAwaitEachReply, and for all of them at the
 * end. The count returned is the non-blank lines read.
 */
#include "src/dispatch/command_driver.hpp"

#include <condition_variable>
#include <mutex>
#include <string>

namespace varnel {

namespace {

// Prints each reply and lets the reader wait for it.
class PrintingSink : public ReplySink {
  public:
    explicit PrintingSink(std::ostream& out) : out_(out) {}

    void send(Reply reply) override {
        std::lock_guard lock(mutex_);
        out_ << kReplyPrefix << (reply.ok ? "callback " : "error ")
             << (reply.ok ? reply.callback : reply.error) << ' ' << reply.json << std::endl;
        ++replies_;
        arrived_.notify_all();
    }

    void print_unanswerable(const std::string& why) {
        std::lock_guard lock(mutex_);
        out_ << kReplyPrefix << "none " << json_text(Json(why)) << std::endl;
    }

    // Waits for a running total, not for new replies: with 3 expected and 3 already arrived it
    // returns at once.
    void wait_for(size_t replies) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return replies_ >= replies; });
    }

  private:
    std::ostream& out_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    size_t replies_ = 0;
};

}  // namespace

size_t run_command_script(const Dispatcher& dispatcher, std::istream& in, std::ostream& out,
                          Feeding feeding) {
    auto sink = std::make_shared<PrintingSink>(out);
    size_t messages = 0;
    size_t expected_replies = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ++messages;
        Result<void> dispatched = dispatcher.dispatch_command(line, sink);
        if (!dispatched) {
            sink->print_unanswerable(dispatched.error());
            continue;
        }
        ++expected_replies;
        if (feeding == Feeding::kAwaitEachReply) sink->wait_for(expected_replies);
    }
    sink->wait_for(expected_replies);
    return messages;
}

}  // namespace varnel
