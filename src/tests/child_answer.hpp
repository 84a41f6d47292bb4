#pragma once
// Runs a piece of a test in a forked child and answers what it wrote: for
// pieces that change what a process is (its user, its network namespace).
// The child only runs `body` and writes its answer to a pipe: it must not log
// or wait on anything the parent's other threads may hold. A piece that must
// (one that logs, or starts threads) runs in a fresh run of the test program
// instead (answer_of_fresh_run below).
// A child that has not answered and ended within the limit, a generous bound
// against a hang rather than a measure of speed, is killed: its answer then
// says so.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace varnel::testing_support {

inline constexpr std::chrono::seconds kChildLimit{120};

// What the child wrote to `from` until it closed it, and the child reaped;
// killed at the limit.
inline std::string answer_read(pid_t child, int from) {
    std::string answer;
    char buffer[256];
    const auto end = std::chrono::steady_clock::now() + kChildLimit;
    for (;;) {
        pollfd entry{from, POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) == 0) {
            ::kill(child, SIGKILL);
            answer += "<no answer within " + std::to_string(kChildLimit.count()) + " s>";
            break;
        }
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(from);
    ::waitpid(child, nullptr, 0);
    return answer;
}

inline std::string answer_of_child(const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const std::string answer = body();
        (void)!::write(pipe_ends[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    return answer_read(child, pipe_ends[0]);
}

// The environment variable that names the piece a fresh run is for.
inline constexpr const char* kFreshRunPiece = "VARNEL_TEST_PIECE";
// The descriptor a fresh run writes its answer to.
inline constexpr int kFreshRunAnswerFd = 3;

// The piece this run of the test program was started for, or null in an
// ordinary run.
inline const char* fresh_run_piece() {
    return std::getenv(kFreshRunPiece);
}

// In a fresh run: gives the answer to the run that started it, and ends.
[[noreturn]] inline void give_fresh_run_answer(const std::string& answer) {
    (void)!::write(kFreshRunAnswerFd, answer.data(), answer.size());
    ::_exit(0);
}

// Runs the current test again in a new run of this test program (nothing of
// this process, neither its threads nor their locks, comes along), with
// `piece` in kFreshRunPiece: the test, finding it there, does the piece and
// gives its answer (give_fresh_run_answer), which is answered here.
inline std::string answer_of_fresh_run(const std::string& piece) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string variable = std::string(kFreshRunPiece) + "=" + piece;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* const arguments[] = {program, const_cast<char*>(filter.c_str()), nullptr};

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    // the run's own report would read as this test's
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only what is safe between fork and exec in a process with threads.
        if (::dup2(pipe_ends[1], kFreshRunAnswerFd) < 0 || ::dup2(quiet, STDOUT_FILENO) < 0) {
            ::_exit(127);
        }
        ::execve(program, arguments, environment.data());
        ::_exit(127);
    }
    ::close(quiet);
    ::close(pipe_ends[1]);
    return answer_read(child, pipe_ends[0]);
}

}  // namespace varnel::testing_support
