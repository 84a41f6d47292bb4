/*
 * Decides what the page may reach outside itself: is_allowed_link checks a link against a fixed
 * set of hosts, and resolve_page_path checks a page-supplied relative path against the page's file
 * scopes. Both work on the text alone and touch no file.
 */
#include "src/page/page_scope.hpp"

#include <algorithm>
#include <regex>

namespace varnel {

namespace fs = std::filesystem;

bool is_allowed_link(std::string_view url, std::span<const std::string_view> hosts) {
    std::string pattern = "^https://(";
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (i > 0) pattern += '|';
        for (const char c : hosts[i]) {
            if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
                pattern += '\\';
            }
            pattern += c;
        }
    }
    pattern += ")/";
    // match_continuous anchors the match at the URL's first character, so the scheme, host and
    // slash must open it.
    return std::regex_search(url.begin(), url.end(), std::regex(pattern),
                             std::regex_constants::match_continuous);
}

namespace {

// True when `path` is `root` or lies below it, compared name by name.
bool is_within(const fs::path& path, const fs::path& root) {
    // std::mismatch stops at the shorter range, so reaching root's end means every root name
    // matched: root "Ranges" holds "Ranges/x.json" and "Ranges", but not "RangesOld/x".
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

quillet::Result<PagePath> resolve_page_path(std::span<const FileScope> scopes,
                                            std::string_view base, std::string_view relative,
                                            bool write) {
    const fs::path requested(relative);
    const auto refused = [&](std::string_view why) {
        return quillet::fail("path \"" + std::string(relative) + "\" " + std::string(why));
    };
    if (requested.has_root_name() || requested.has_root_directory()) {
        return refused("must be relative");
    }
    // The check is on whole names, so a name such as "a..b" passes.
    if (std::ranges::any_of(requested, [](const fs::path& name) { return name == ".."; })) {
        return refused("must not contain \"..\"");
    }
    const fs::path normal = requested.lexically_normal();
    // The first scope with this base that holds the path decides: when it is read-only, the
    // request is refused without trying later scopes.
    for (const FileScope& scope : scopes) {
        if (scope.base != base || !is_within(normal, scope.folder)) continue;
        if (write && !scope.writable) return refused("is read-only");
        return PagePath{scope.base_dir, normal};
    }
    return refused("is outside the folders the page may use");
}

}  // namespace varnel
