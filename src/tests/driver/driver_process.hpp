#pragma once
// The headless driver as a script meets it: the real varnel-cmd in a child
// process, page messages written to its standard input one per line, and its
// reply lines read back. Whatever else it prints (an ICM spot's report) is
// passed over.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "src/dispatch/command_driver.hpp"
#include "src/tests/commands/command_harness.hpp"

namespace varnel::testing_support {

// The machine the driver sees, set before it starts.
struct DriverMachine {
    rlim_t address_space = RLIM_INFINITY;  // RLIMIT_AS in bytes
    // Runs it on one of the test's processors, so that it counts one processor
    // (unless a control group's CPU quota says otherwise) whatever the test runs on.
    bool one_processor = false;
};

class DriverProcess {
  public:
    explicit DriverProcess(const char* path, DriverMachine machine = {}) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
            const rlimit limit{machine.address_space, machine.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
            if (machine.one_processor && !pin_to_one_processor()) _exit(125);
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = fdopen(to_child[1], "w");
        out_ = fdopen(from_child[0], "r");
    }

    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // End of input ends the driver; its status must be 0.
    ~DriverProcess() {
        if (in_) fclose(in_);
        if (out_) fclose(out_);
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "driver status " << status;
    }

    // Sends one message and reads lines up to its reply.
    Answer call(const std::string& cmd, Json args = Json::object()) {
        const int id = next_id_;
        next_id_ += 2;
        args["cmd"] = cmd;
        args["callback"] = id;
        args["error"] = id + 1;
        const std::string ok = std::string(kReplyPrefix) + "callback " + std::to_string(id) + " ";
        const std::string failed = std::string(kReplyPrefix) + "error " + std::to_string(id + 1) + " ";
        if (!in_ || !out_) return {false, "no driver"};
        std::fputs((args.dump() + "\n").c_str(), in_);
        std::fflush(in_);
        for (std::string line; read_line(line);) {
            if (line.starts_with(ok)) return {true, Json::parse(line.substr(ok.size()))};
            if (line.starts_with(failed)) return {false, Json::parse(line.substr(failed.size()))};
            if (line.starts_with(kReplyPrefix)) return {false, line};
        }
        return {false, "the driver ended early"};
    }

    // The value of a call that must resolve.
    Json value(const std::string& cmd, Json args = Json::object()) {
        Answer answer = call(cmd, std::move(args));
        EXPECT_TRUE(answer.ok) << cmd << " rejected: " << answer.value;
        return answer.value;
    }

  private:
    static bool pin_to_one_processor() {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return sched_setaffinity(0, sizeof one, &one) == 0;
        }
        return false;
    }

    bool read_line(std::string& line) {
        line.clear();
        for (int c; (c = std::fgetc(out_)) != EOF;) {
            if (c == '\n') return true;
            line.push_back(static_cast<char>(c));
        }
        return false;
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    int next_id_ = 1;
};

}  // namespace varnel::testing_support
