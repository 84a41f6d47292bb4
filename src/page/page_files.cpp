/*
 * Gives the page seven file commands, each confined to folders that a list of scopes allows. Each
 * command follows the same path: resolve_page_path checks the page's base and path against the
 * scopes, open_target opens the resolved base folder as a descriptor, and the operation then opens
 * names only beneath that descriptor through open_beneath, so symbolic links are never followed.
 * open_failed turns the resulting errno into text that names the page's own path. The scope list
 * is built once and shared by every command closure.
 */
#include "src/page/page_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <span>
#include <system_error>

#include "src/page/open_beneath.hpp"

namespace varnel {

namespace fs = std::filesystem;
using quillet::Error;
using quillet::fail;
using quillet::Result;

namespace {

using Scopes = std::span<const FileScope>;
using Text = std::string;
using Flag = std::optional<bool>;

// Passed as the `write` argument of resolve_page_path.
constexpr bool kReads = false;
constexpr bool kWrites = true;

// Returns the standard text for an errno value, for example the text for ENOENT.
std::string system_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// A page path checked against the scopes and opened for one operation: the
// descriptor of its base folder, the path below it, and the path's text as
// the page sent it, for messages.
struct Target {
    FileDescriptor base;
    // Holds what resolve_page_path gave below the base, not the page's original text.
    fs::path relative;
    Text text;

    // For "a/b/c.txt" this gives "a/b". For "c.txt" it gives the empty path, which open_beneath
    // opens as the base folder itself.
    fs::path parent() const { return relative.parent_path(); }
    // The last name; a trailing "/" is dropped first.
    std::string name() const {
        // For "a/b/" the parts are "a", "b" and "", so the result is "b". A path made only of "."
        // or empty parts gives "".
        std::string last;
        for (const fs::path& part : relative) {
            if (!part.empty() && part != ".") last = part.string();
        }
        return last;
    }
};

// `create_base`: a missing base folder is made first (the first folder the
// page makes in a fresh data folder).
Result<Target> open_target(Scopes scopes, const Text& base, const Text& relative, bool write,
                           bool create_base = false) {
    // Any scope refusal is passed through unchanged, and nothing is opened.
    auto path = resolve_page_path(scopes, base, relative, write);
    if (!path) return fail(path.error());
    // An O_PATH handle is enough to serve as the `dirfd` of later *at calls; the lambda keeps the
    // reopen after creation identical to the first open.
    const auto open_base = [&] {
        return FileDescriptor(::open(path->base_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    };
    FileDescriptor base_dir = open_base();
    // errno is read right after the open, before anything else can overwrite it.
    if (!base_dir && errno == ENOENT && create_base) {
        std::error_code error;
        fs::create_directories(path->base_dir, error);
        if (error) return fail(error.message());
        base_dir = open_base();
    }
    if (!base_dir) return fail(system_text(errno));
    // The page's own text is kept for messages, while `relative` serves for opening.
    return Target{std::move(base_dir), path->relative, relative};
}

// The error for an open below the base that failed with `error`: the path
// itself when it met a symbolic link, a loop of links or a name too long,
// else `otherwise`.
Error open_failed(const Target& target, int error, const std::string& otherwise) {
    const std::string path = "path \"" + target.text + "\" ";
    if (error == ELOOP) {
        // The link was not followed; following it now, only to see whether it
        // ends, tells a loop from a plain link.
        struct stat status;
        // Called with flags 0, this follows links. Only a chain that never ends fails with ELOOP;
        // a link that resolves, or one that dangles (ENOENT), is reported as a link in the path.
        const bool loop = ::fstatat(target.base.get(), target.relative.c_str(), &status, 0) != 0 &&
                          errno == ELOOP;
        return fail(path + (loop ? "cannot be opened: " + system_text(ELOOP)
                                 : std::string("passes through a symbolic link")));
    }
    if (error == ENAMETOOLONG) return fail(path + "cannot be opened: " + system_text(error));
    // EXDEV is what open_beneath returns for ".." or an absolute path.
    if (error == EXDEV) return fail(path + "leads out of its folder");
    return fail(otherwise);
}

Error open_failed(const Target& target, int error) {
    return open_failed(target, error, system_text(error));
}

// A missing name, or a file standing where a folder is expected (as in "f.txt/x", which gives
// ENOTDIR), counts as absent. A link on the path is an error, not false.
Result<bool> exists(Scopes scopes, const Text& base, const Text& relative) {
    auto target = open_target(scopes, base, relative, kReads);
    if (!target) return fail(target.error());
    const Opened found = open_beneath(target->base.get(), target->relative, O_PATH);
    if (found.fd) return true;
    if (found.error == ENOENT || found.error == ENOTDIR) return false;
    return open_failed(*target, found.error);
}

Result<void> make_dir(Scopes scopes, const Text& base, const Text& relative, Flag recursive) {
    // The recursive form may also create a missing base folder; the plain form requires the base
    // folder to exist.
    auto target = open_target(scopes, base, relative, kWrites, recursive.value_or(false));
    if (!target) return fail(target.error());
    // The plain form requires the parent to exist. An existing entry is accepted only if it is a
    // real folder; a link to a folder still fails with EEXIST.
    if (!recursive.value_or(false)) {
        const Opened parent =
            open_beneath(target->base.get(), target->parent(), O_PATH | O_DIRECTORY);
        if (!parent.fd) return open_failed(*target, parent.error);
        const std::string name = target->name();
        if (::mkdirat(parent.fd.get(), name.c_str(), 0777) == 0) return {};
        const int error = errno;
        struct stat status;
        const bool folder =
            error == EEXIST &&
            ::fstatat(parent.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode);
        if (!folder) return fail(system_text(error));
        return {};
    }
    // Name by name: each made when missing, then opened without following it.
    FileDescriptor folder;
    int at = target->base.get();
    // For "a/b/c", each name is created in turn if missing and then opened without following
    // links. A file or link already standing at a name passes mkdirat with EEXIST and then fails
    // in open_beneath with ENOTDIR or ELOOP.
    for (const fs::path& part : target->relative) {
        if (part.empty() || part == ".") continue;
        if (::mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail(system_text(errno));
        }
        Opened next = open_beneath(at, part, O_PATH | O_DIRECTORY);
        if (!next.fd) return open_failed(*target, next.error);
        // The move closes the previous folder, and `at` then points at the newly opened one for
        // the next name.
        folder = std::move(next.fd);
        at = folder.get();
    }
    return {};
}

Result<Json> read_dir(Scopes scopes, const Text& base, const Text& relative) {
    auto target = open_target(scopes, base, relative, kReads);
    if (!target) return fail(target.error());
    Opened opened = open_beneath(target->base.get(), target->relative, O_RDONLY | O_DIRECTORY);
    if (!opened.fd) return open_failed(*target, opened.error);
    // On success the DIR owns the descriptor, so it is released to prevent a second close. On
    // failure `opened` still owns it and closes it.
    DIR* folder = ::fdopendir(opened.fd.get());
    if (folder == nullptr) return fail(system_text(errno));
    opened.fd.release();
    Json entries = Json::array();
    // errno is cleared so that a readdir failure can be told apart from the normal end of the
    // listing.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A link is listed as a link: the page can never go through it.
        struct stat status {};
        ::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW);
        // If fstatat fails, `status` stays zeroed, so all three flags are false for that entry.
        entries.push_back({{"name", name},
                           {"isDirectory", S_ISDIR(status.st_mode)},
                           {"isFile", S_ISREG(status.st_mode)},
                           {"isSymlink", S_ISLNK(status.st_mode)}});
    }
    // errno is taken before closedir can change it.
    const int error = errno;
    ::closedir(folder);
    if (error != 0) return fail(system_text(error));
    return entries;
}

Result<Text> read_text_file(Scopes scopes, const Text& base, const Text& relative) {
    auto target = open_target(scopes, base, relative, kReads);
    if (!target) return fail(target.error());
    // Messages name only the last component of the path, not the whole path.
    const std::string cannot = "cannot read " + target->relative.filename().string();
    const Opened file = open_beneath(target->base.get(), target->relative, O_RDONLY);
    if (!file.fd) return open_failed(*target, file.error, cannot);
    Text text;
    char buffer[65536];
    // Reads until end of file, retrying any read interrupted by a signal.
    for (;;) {
        const ssize_t n = ::read(file.fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(cannot);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

Result<void> write_text_file(Scopes scopes, const Text& base, const Text& relative,
                             const Text& contents) {
    auto target = open_target(scopes, base, relative, kWrites);
    if (!target) return fail(target.error());
    const std::string cannot = "cannot write " + target->relative.filename().string();
    // A link at the final name fails the open with ELOOP instead of being written through. New
    // files get mode 0666, minus the process umask.
    const Opened file =
        open_beneath(target->base.get(), target->relative, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!file.fd) return open_failed(*target, file.error, cannot);
    std::string_view rest = contents;
    while (!rest.empty()) {
        // Short writes are resumed from the unwritten rest, and interrupted writes are retried.
        const ssize_t n = ::write(file.fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(cannot);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Empties the folder open as `folder`; links inside are removed, never followed.
int remove_contents(int folder) {
    // The descriptor is duplicated because closedir closes the one fdopendir took, while the
    // caller keeps and uses `folder`.
    DIR* listing = ::fdopendir(::dup(folder));
    if (listing == nullptr) return errno;
    int error = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // The entry's own type is read without following it, so a link is unlinked as an entry and
        // never descended into.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            // The subfolder is opened again without following links; if it was swapped for a link
            // after the stat, this fails with ELOOP instead of entering the link.
            const Opened inner = open_beneath(folder, name, O_RDONLY | O_DIRECTORY);
            error = inner.fd ? remove_contents(inner.fd.get()) : inner.error;
            if (error == 0 && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) error = errno;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
            error = errno;
        }
        if (error != 0) break;
        // errno is cleared for each entry so that the check after the loop reflects only readdir.
        errno = 0;
    }
    // Stops at the first failure and leaves the remaining entries in place; 0 means the folder is
    // now empty.
    if (error == 0) error = errno;
    ::closedir(listing);
    return error;
}

Result<void> remove(Scopes scopes, const Text& base, const Text& relative, Flag recursive) {
    auto target = open_target(scopes, base, relative, kWrites);
    if (!target) return fail(target.error());
    const Opened parent = open_beneath(target->base.get(), target->parent(), O_PATH | O_DIRECTORY);
    const std::string name = target->name();
    struct stat status;
    int error = parent.fd ? 0 : parent.error;
    // The last name is examined without following it, so a link there is itself removed.
    if (error == 0 && ::fstatat(parent.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
    }
    // A missing target, or a parent that is not a folder, counts as success in recursive mode and
    // as an error otherwise.
    if (error == ENOENT || error == ENOTDIR) {
        if (recursive.value_or(false)) return {};
        return fail("cannot remove " + target->relative.filename().string() +
                    ": it does not exist");
    }
    if (error != 0) return open_failed(*target, error);

    // In plain mode a folder is removed only if it is already empty; otherwise unlinkat reports
    // why it cannot be.
    if (S_ISDIR(status.st_mode) && recursive.value_or(false)) {
        const Opened folder = open_beneath(parent.fd.get(), name, O_RDONLY | O_DIRECTORY);
        if (!folder.fd) return open_failed(*target, folder.error);
        if (const int emptied = remove_contents(folder.fd.get()); emptied != 0) {
            return fail(system_text(emptied));
        }
    }
    // The unlink flag follows the type found by the stat above: AT_REMOVEDIR for a folder, 0 for
    // anything else.
    if (::unlinkat(parent.fd.get(), name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) !=
        0) {
        return fail(system_text(errno));
    }
    return {};
}

// Both paths are checked for writing and resolved against the same `base`. The entry is then
// renamed between the two parent folders by their last names, and any entry already at `to` is
// treated as renameat(2) treats it.
Result<void> rename(Scopes scopes, const Text& base, const Text& from, const Text& to) {
    auto source = open_target(scopes, base, from, kWrites);
    if (!source) return fail(source.error());
    auto target = open_target(scopes, base, to, kWrites);
    if (!target) return fail(target.error());
    const Opened source_parent =
        open_beneath(source->base.get(), source->parent(), O_PATH | O_DIRECTORY);
    if (!source_parent.fd) return open_failed(*source, source_parent.error);
    const Opened target_parent =
        open_beneath(target->base.get(), target->parent(), O_PATH | O_DIRECTORY);
    if (!target_parent.fd) return open_failed(*target, target_parent.error);
    if (::renameat(source_parent.fd.get(), source->name().c_str(), target_parent.fd.get(),
                   target->name().c_str()) != 0) {
        return fail(system_text(errno));
    }
    return {};
}

}  // namespace

std::vector<Command> page_file_apis(std::vector<FileScope> scopes) {
    // The scopes live in one shared, immutable list, and each closure holds a pointer to it, so
    // the list lasts as long as any command. The names listed after each command are its argument
    // names, and an absent `recursive` means false.
    auto in = std::make_shared<const std::vector<FileScope>>(std::move(scopes));
    return {
        shell_api<Result<bool>(Text, Text)>(
            "fs_exists", {"base", "path"},
            [in](Text base, Text path) { return exists(*in, base, path); }),
        shell_api<Result<void>(Text, Text, Flag)>("fs_mkdir", {"base", "path", "recursive"},
                                                  [in](Text base, Text path, Flag recursive) {
                                                      return make_dir(*in, base, path, recursive);
                                                  }),
        shell_api<Result<Json>(Text, Text)>(
            "fs_read_dir", {"base", "path"},
            [in](Text base, Text path) { return read_dir(*in, base, path); }),
        shell_api<Result<Text>(Text, Text)>(
            "fs_read_text_file", {"base", "path"},
            [in](Text base, Text path) { return read_text_file(*in, base, path); }),
        shell_api<Result<void>(Text, Text, Text)>(
            "fs_write_text_file", {"base", "path", "contents"},
            [in](Text base, Text path, Text contents) {
                return write_text_file(*in, base, path, contents);
            }),
        shell_api<Result<void>(Text, Text, Flag)>("fs_remove", {"base", "path", "recursive"},
                                                  [in](Text base, Text path, Flag recursive) {
                                                      return remove(*in, base, path, recursive);
                                                  }),
        shell_api<Result<void>(Text, Text, Text)>(
            "fs_rename", {"base", "from", "to"},
            [in](Text base, Text from, Text to) { return rename(*in, base, from, to); }),
    };
}

}  // namespace varnel
