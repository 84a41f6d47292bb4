// Runs one command as the reaper of everything it starts, and ends all of it
// when the command ends or the reaper is asked to stop:
//   varnel-e2e-reaper COMMAND [ARG...]
//
// The end-to-end runner starts each test file through it. A process group, a
// session or a tag in the environment can each be shed by a child (setsid,
// env -i); a child subreaper cannot: every orphan among its descendants,
// double-forked daemons included, becomes its child, and a descendant can only
// leave by being ended.
//
// When the command ends, or on SIGTERM, SIGINT or SIGHUP (and when the parent
// dies), every descendant left is killed and reaped; the reaper then exits with
// the command's code, 128 + its signal, or 128 + the signal that stopped the run.
// What the command left running is named on standard error.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The parent of every process: the fourth field of /proc/PID/stat, after a
// command name that may itself hold spaces and parentheses.
std::multimap<pid_t, pid_t> children_by_parent() {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // it ended meanwhile
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + name_end + 1, " %c %d", &state, &parent) != 2) continue;
        children.emplace(parent, std::stoi(name));
    }
    return children;
}

std::vector<pid_t> descendants_of(pid_t root) {
    const auto children = children_by_parent();
    std::vector<pid_t> found;
    std::vector<pid_t> parents = {root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (auto [at, end] = children.equal_range(parent); at != end; ++at) {
            found.push_back(at->second);
            parents.push_back(at->second);
        }
    }
    return found;
}

// Kills every descendant and reaps it; answers those it killed. A descendant
// that forks meanwhile leaves its child to this process once it dies, so the
// rounds go on until no child is left; a round may kill again one that is
// still dying.
std::set<pid_t> end_descendants() {
    std::set<pid_t> ended;
    for (;;) {
        const std::vector<pid_t> left = descendants_of(getpid());
        if (left.empty()) {
            if (waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD) return ended;
            continue;  // a child that came after the listing
        }
        for (pid_t pid : left) kill(pid, SIGKILL);
        ended.insert(left.begin(), left.end());
        // One of the killed children ends, so the next round sees its orphans.
        waitpid(-1, nullptr, 0);
    }
}

int exit_code(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: varnel-e2e-reaper COMMAND [ARG...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("varnel-e2e-reaper: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    // The signals are taken in turn below, never by a handler; the command
    // gets the mask it would have had.
    sigset_t taken, before;
    sigemptyset(&taken);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&taken, signal);
    sigprocmask(SIG_BLOCK, &taken, &before);
    // A runner that dies without asking still has the run ended.
    const pid_t runner = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != runner) return 128 + SIGTERM;

    const pid_t command = fork();
    if (command == -1) {
        std::perror("varnel-e2e-reaper: fork");
        return 2;
    }
    if (command == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "varnel-e2e-reaper: cannot run %s: %s\n", argv[1],
                     std::strerror(errno));
        _exit(127);
    }

    int code = -1;
    while (code == -1) {
        siginfo_t info;
        if (sigwaitinfo(&taken, &info) == -1) continue;
        if (info.si_signo != SIGCHLD) {
            code = 128 + info.si_signo;
            break;
        }
        // Orphans that end are reaped as they go; the command's end ends the run.
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
            if (pid == command) code = exit_code(status);
        }
    }
    if (const std::set<pid_t> ended = end_descendants(); !ended.empty()) {
        std::string pids;
        for (pid_t pid : ended) pids += " " + std::to_string(pid);
        std::fprintf(stderr, "varnel-e2e-reaper: ended what the command left running:%s\n",
                     pids.c_str());
    }
    return code;
}
