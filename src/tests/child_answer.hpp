#pragma once
// Runs a piece of a test in a forked child and answers what it wrote: for
// pieces that change what a process is (its user, its network namespace).
// The child only runs `body` and writes its answer to a pipe: it must not log
// or wait on anything the parent's other threads may hold.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace varnel::testing_support {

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
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);
    return answer;
}

}  // namespace varnel::testing_support
