/*
 * Tests two checks that work on text alone: whether a link the page wants to open uses an allowed
 * host, and how a base name and relative path resolve into a scope's folder. The link table covers
 * schemes, look-alike hosts and hosts hidden in the query or path. The fixture makes real folders
 * only so resolved paths name real places; links are not looked at here.
 */
#include "src/page/page_scope.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <fstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;

TEST(PageScope, LinkPolicy) {
    const std::array<std::string_view, 2> hosts = {"github.com", "www.youtube.com"};
    struct Case {
        std::string_view url;
        bool allowed;
        std::string_view why;
    };
    const Case cases[] = {
        {"https://github.com/varnel", true, "an allowed host"},
        {"https://www.youtube.com/watch?v=1", true, "the second host"},
        {"http://github.com/varnel", false, "plain http"},
        {"https://github.com", false, "no \"/\" after the host"},
        {"https://github.com.evil.test/", false, "a look-alike host that extends the name"},
        {"https://githubXcom/", false, "the dot is no wildcard"},
        {"https://evil.test/?u=https://github.com/", false, "an allowed host only in the query"},
        {"https://evil.test/https://github.com/", false, "an allowed host only in the path"},
        {"https://user@github.com/", false, "credentials before the host"},
        {" https://github.com/", false, "the pattern is anchored at the start"},
        {"HTTPS://github.com/", false, "the scheme as written by the page"},
    };
    for (const Case& c : cases) EXPECT_EQ(is_allowed_link(c.url, hosts), c.allowed) << c.why;
}

class PageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnel-scope-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        data = top / "data";
        resource = top / "resource";
        fs::create_directories(data / "Ranges" / "mine");
        fs::create_directories(resource / "preflop_ranges_viewer");
        std::ofstream(data / "auth_token.dat") << "secret";
        // Two scopes share the "appData" base, so one base can reach several subfolders, while the
        // token beside them stays out of reach.
        scopes = {
            {"appData", data, "Ranges", true},
            {"appData", data, "Configs", true},
            {"resource", resource, "preflop_ranges_viewer", false},
        };
    }
    void TearDown() override { fs::remove_all(top); }

    fs::path top, data, resource;
    std::vector<FileScope> scopes;
};

// The check is on the names alone: links are met, and refused, when the path
// is opened (page_files_test.cpp).
TEST_F(PageFiles, PathsAreResolvedWithinTheirFolderOrRefused) {
    struct Case {
        std::string_view base, path;
        bool write;
        bool allowed;
        std::string_view why;
    };
    // The rules these rows trace: the path must start with a subfolder of a scope of the named
    // base, and any "..", absolute path or empty path is refused. A write into a read-only scope
    // and an unknown base are refused as well. A folder that does not exist yet is still accepted.
    const Case cases[] = {
        {"appData", "Ranges/mine/a.txt", true, true, "a file in Ranges"},
        {"appData", "Ranges", true, true, "the folder itself, to create it"},
        {"appData", "Configs/new/c.json", true, true, "a folder that does not exist yet"},
        {"resource", "preflop_ranges_viewer/HU/100bb.txt", false, true, "reading a chart"},
        {"appData", "../x", false, false, "\"..\" at the start"},
        {"appData", "Ranges/../auth_token.dat", false, false, "\"..\" that leads to the token"},
        {"appData", "Ranges/mine/../a.txt", false, false, "\"..\" even when it stays inside"},
        {"appData", "/etc/passwd", false, false, "an absolute path"},
        {"appData", "auth_token.dat", false, false, "the token beside the scopes"},
        {"appData", "", false, false, "the data folder itself"},
        {"resource", "preflop_ranges_viewer/x.txt", true, false, "the charts are read-only"},
        {"resource", "Ranges/mine/a.txt", false, false, "a scope of another base"},
        {"elsewhere", "Ranges/a.txt", false, false, "an unknown base"},
    };
    for (const Case& c : cases) {
        const auto resolved = resolve_page_path(scopes, c.base, c.path, c.write);
        EXPECT_EQ(resolved.ok(), c.allowed) << c.why << (resolved ? "" : ": " + resolved.error());
        // For accepted appData paths the result is the data folder plus the normalized relative
        // path, such as "Ranges/mine/a.txt" as given.
        if (resolved && c.base == "appData") {
            EXPECT_EQ(resolved->base_dir, data) << c.why;
            EXPECT_EQ(resolved->relative, fs::path(c.path).lexically_normal()) << c.why;
        }
    }
}

}  // namespace
}  // namespace varnel
