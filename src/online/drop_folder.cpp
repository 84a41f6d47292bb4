#include "src/online/drop_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

#include "src/base/private_file.hpp"

namespace varnel {

namespace {

namespace fs = std::filesystem;

// Digits of a link's number: enough for every 64-bit number.
constexpr std::size_t kNumberDigits = 20;
// A start holds the folder's lock only to number and write one small file; one
// that holds it longer than this has stalled, and the link is not handed over.
constexpr auto kLockWait = std::chrono::seconds(2);

quillet::Error system_error(int error) {
    return quillet::fail(std::generic_category().message(error));
}

// The folder opened, when this user owns it and no other user may enter it;
// the caller closes it.
quillet::Result<int> open_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return system_error(error);
    }
    const char* refused = status.st_uid != ::geteuid() ? "owned by another user"
                          : (status.st_mode & 077) != 0 ? "open to other users"
                                                        : nullptr;
    if (refused == nullptr) return fd;
    ::close(fd);
    return quillet::fail(refused);
}

std::optional<std::uint64_t> number_of(std::string_view name) {
    std::uint64_t number = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, number);
    if (name.size() != kNumberDigits || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

std::string name_of(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return std::string(kNumberDigits - digits.size(), '0') + digits;
}

// The numbers of the links waiting in the open folder, lowest first. Drafts and
// taken files beside them carry a suffix and are not links.
std::vector<std::uint64_t> numbers_in(int folder_fd) {
    std::vector<std::uint64_t> numbers;
    // A listing of its own, so that closing it leaves the folder's lock alone.
    const int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return numbers;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return numbers;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (const auto number = number_of(entry->d_name)) numbers.push_back(*number);
    }
    ::closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

quillet::Result<void> lock_folder(int fd, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return system_error(errno);
        if (std::chrono::steady_clock::now() >= deadline) {
            return quillet::fail("still locked by another start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A link written into a folder no longer at the path would never be read.
    if (!is_at(fd, folder)) return quillet::fail("moved while it was locked");
    return {};
}

}  // namespace

quillet::Result<void> drop_link(const fs::path& folder, std::string_view link) {
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return system_error(errno);
    const auto opened = open_folder(folder);
    if (!opened) return quillet::fail(opened.error());
    const auto placed = [&]() -> quillet::Result<void> {
        if (auto locked = lock_folder(*opened, folder); !locked) return locked;
        const auto numbers = numbers_in(*opened);
        if (numbers.size() >= kMaxWaitingLinks) return quillet::fail("too many links waiting");
        const std::uint64_t next = numbers.empty() ? 1 : numbers.back() + 1;
        return replace_private_file(folder / name_of(next), link);
    }();
    ::close(*opened);  // and with it the lock
    return placed;
}

std::vector<fs::path> waiting_links(const fs::path& folder) {
    const auto opened = open_folder(folder);
    if (!opened) return {};
    std::vector<fs::path> links;
    for (const std::uint64_t number : numbers_in(*opened)) links.push_back(folder / name_of(number));
    ::close(*opened);
    return links;
}

}  // namespace varnel
