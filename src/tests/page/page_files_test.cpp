/*
 * Tests the file operations the page reaches through the dispatcher's "shell:" commands, each
 * confined to a FileScope made of a base name, a folder on disk, a subfolder in it and a flag that
 * allows writes. The fixture builds a temporary tree with a token file beside a writable "Ranges"
 * scope and a read-only chart folder. `call` sends each request as a page message and reduces the
 * reply to {"ok": value} or {"error": text}. Tests check both the reply and the disk, so a refused
 * call must also leave the files as they were. Symbolic links are refused where they are met, even
 * while another thread swaps a folder for a link.
 */
#include "src/page/page_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "src/dispatch/dispatcher.hpp"
#include "src/tests/dispatch/collecting_sink.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PageFileApi : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array,
        // and every test gets a folder of its own.
        char pattern[] = "/tmp/varnel-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        fs::create_directories(top / "data");
        fs::create_directories(top / "resource" / "preflop_ranges_viewer");
        // The token sits in the data folder but outside every scope; the tests check it is never
        // read, moved or changed.
        std::ofstream(top / "data" / "auth_token.dat") << "secret";
        std::ofstream(top / "resource" / "preflop_ranges_viewer" / "chart.txt") << "AA:1";
        // Both scopes are tied to base names the page passes as "base": "Ranges" under the data
        // folder with writes allowed, and the chart folder under resource with writes refused.
        scopes = {{"appData", top / "data", "Ranges", true},
                  {"resource", top / "resource", "preflop_ranges_viewer", false}};
    }
    void TearDown() override { fs::remove_all(top); }

    // Sends the call as the page does, through the dispatcher's shell route.
    json call(std::string_view api, json args) {
        // A fresh dispatcher for each call, with an empty first command table and the file APIs as
        // the shell table. `states` and `tasks` are fixture members, so they outlive every
        // dispatcher built here.
        Dispatcher dispatcher(states, tasks, CommandTable({}),
                              CommandTable(page_file_apis(scopes)));
        args["cmd"] = "shell:" + std::string(api);
        args["callback"] = 1;
        args["error"] = 2;
        auto sink = std::make_shared<CollectingSink>();
        // dispatch only accepts the message; the reply arrives through the sink, and wait_for(1)
        // waits for that single reply.
        EXPECT_TRUE(dispatcher.dispatch_command(args.dump(), sink).ok());
        const Reply reply = sink->wait_for(1).at(0).reply;
        // The reply's JSON is wrapped under "ok" or "error", so tests compare whole objects such
        // as {"ok": null} for a call with no result.
        return {{reply.ok ? "ok" : "error", json::parse(reply.json)}};
    }

    fs::path top;
    std::vector<FileScope> scopes;
    AppState states;
    TaskRuntime tasks;
};

TEST_F(PageFileApi, TheRangesFolderLifeCycle) {
    // Ranges does not exist yet, since the fixture makes only the data folder.
    EXPECT_EQ(call("fs_exists", {{"base", "appData"}, {"path", "Ranges"}}), json({{"ok", false}}));
    EXPECT_EQ(
        call("fs_mkdir", {{"base", "appData"}, {"path", "Ranges/6max/BTN"}, {"recursive", true}}),
        json({{"ok", nullptr}}));
    EXPECT_EQ(call("fs_write_text_file",
                   {{"base", "appData"}, {"path", "Ranges/6max/open.txt"}, {"contents", "AA,KK"}}),
              json({{"ok", nullptr}}));
    EXPECT_EQ(call("fs_read_text_file", {{"base", "appData"}, {"path", "Ranges/6max/open.txt"}}),
              json({{"ok", "AA,KK"}}));
    const json listing = call("fs_read_dir", {{"base", "appData"}, {"path", "Ranges/6max"}})["ok"];
    // 6max holds exactly the BTN folder and open.txt. Listing order is not assumed, so each
    // entry's flags are checked against its name.
    ASSERT_EQ(listing.size(), 2u);
    for (const json& entry : listing) {
        EXPECT_EQ(entry["isDirectory"], entry["name"] == "BTN") << entry.dump();
        EXPECT_EQ(entry["isFile"], entry["name"] == "open.txt") << entry.dump();
    }
    EXPECT_EQ(call("fs_rename", {{"base", "appData"},
                                 {"from", "Ranges/6max/open.txt"},
                                 {"to", "Ranges/6max/BTN/open.txt"}}),
              json({{"ok", nullptr}}));
    EXPECT_TRUE(fs::exists(top / "data/Ranges/6max/BTN/open.txt"));
    // A folder that still holds files is refused without "recursive", and only the second call
    // removes it.
    EXPECT_TRUE(call("fs_remove", {{"base", "appData"}, {"path", "Ranges/6max"}}).contains("error"))
        << "a folder with files goes only when recursive";
    EXPECT_EQ(
        call("fs_remove", {{"base", "appData"}, {"path", "Ranges/6max"}, {"recursive", true}}),
        json({{"ok", nullptr}}));
    EXPECT_FALSE(fs::exists(top / "data/Ranges/6max"));
}

TEST_F(PageFileApi, RefusalsLeaveTheFilesAlone) {
    fs::create_directories(top / "data" / "Ranges");
    std::ofstream(top / "data" / "Ranges" / "mine.txt") << "QQ";
    struct Case {
        std::string_view api;
        json args;
        std::string_view why;
    };
    // Every row asks for something outside the rules: the token beside the scope, "..", a rename
    // with either end outside, a write or removal in the read-only scope, an absolute path,
    // missing contents, a missing base and a path that is not a string.
    const Case cases[] = {
        {"fs_read_text_file", {{"base", "appData"}, {"path", "auth_token.dat"}}, "the token"},
        {"fs_read_text_file",
         {{"base", "appData"}, {"path", "Ranges/../auth_token.dat"}},
         "\"..\""},
        {"fs_rename",
         {{"base", "appData"}, {"from", "Ranges/mine.txt"}, {"to", "../mine.txt"}},
         "a rename out of the scope"},
        {"fs_rename",
         {{"base", "appData"}, {"from", "auth_token.dat"}, {"to", "Ranges/t.txt"}},
         "a rename into the scope"},
        {"fs_write_text_file",
         {{"base", "resource"}, {"path", "preflop_ranges_viewer/chart.txt"}, {"contents", "x"}},
         "the charts are read-only"},
        {"fs_remove",
         {{"base", "resource"}, {"path", "preflop_ranges_viewer/chart.txt"}},
         "the charts cannot be removed"},
        {"fs_remove", {{"base", "appData"}, {"path", "/tmp"}, {"recursive", true}}, "absolute"},
        {"fs_write_text_file", {{"base", "appData"}, {"path", "Ranges/a.txt"}}, "no contents"},
        {"fs_exists", {{"path", "Ranges"}}, "no base"},
        {"fs_mkdir", {{"base", "appData"}, {"path", 7}}, "a path that is no text"},
    };
    for (const Case& c : cases) EXPECT_TRUE(call(c.api, c.args).contains("error")) << c.why;
    // After the refusals the disk is checked: the token is still there, mine.txt was not moved
    // out, t.txt was not made, and the chart is intact and still readable.
    EXPECT_TRUE(fs::exists(top / "data" / "auth_token.dat"));
    EXPECT_TRUE(fs::exists(top / "data" / "Ranges" / "mine.txt"));
    EXPECT_FALSE(fs::exists(top / "data" / "Ranges" / "t.txt"));
    EXPECT_TRUE(fs::exists(top / "resource" / "preflop_ranges_viewer" / "chart.txt"));
    EXPECT_EQ(call("fs_read_text_file",
                   {{"base", "resource"}, {"path", "preflop_ranges_viewer/chart.txt"}}),
              json({{"ok", "AA:1"}}));
    // A missing key is reported with the API's name and the key's name, word for word.
    EXPECT_EQ(call("fs_exists", {{"path", "Ranges"}}),
              json({{"error", "shell API fs_exists missing required key base"}}));
}

// Text from outside the page's control, a file's bytes or a file's name, need
// not be UTF-8: the reply carries it with U+FFFD for each bad byte.
TEST_F(PageFileApi, TextThatIsNotUtf8ReachesThePageRepaired) {
    fs::create_directories(top / "data" / "Ranges");
    // A lone 0xe9 byte is not valid UTF-8, so one U+FFFD takes its place in the reply.
    std::ofstream(top / "data" / "Ranges" / "latin1.txt") << "caf\xe9";
    std::ofstream(top / "data" / "Ranges" / "\xff.txt") << "";
    EXPECT_EQ(call("fs_read_text_file", {{"base", "appData"}, {"path", "Ranges/latin1.txt"}}),
              json({{"ok", "caf\uFFFD"}}));
    const json listing = call("fs_read_dir", {{"base", "appData"}, {"path", "Ranges"}});
    json names = json::array();
    for (const json& entry : listing.value("ok", json::array())) names.push_back(entry["name"]);
    // Sorted first, since the listing's order is not assumed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, json({"latin1.txt", "\uFFFD.txt"})) << listing;
}

// Links are never followed, wherever they stand and wherever they lead: each
// row was a way out of the scope (or a wrong text) while the path was checked
// by name and then opened by name.
TEST_F(PageFileApi, LinksAreNeverFollowed) {
    const fs::path ranges = top / "data" / "Ranges";
    const fs::path elsewhere = top / "elsewhere";
    fs::create_directories(ranges / "mine");
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "kept.txt") << "kept";
    fs::create_symlink(elsewhere / "new_file", ranges / "dangling");
    // Links of every shape: dangling, to a file, to a folder above the scope, to a folder inside
    // it, nested inside a real folder, and a link to itself.
    fs::create_symlink(top / "data" / "auth_token.dat", ranges / "token-link");
    fs::create_directory_symlink(top, ranges / "out");
    fs::create_directory_symlink(ranges / "mine", ranges / "inside");
    fs::create_directory_symlink(elsewhere, ranges / "mine" / "escape");
    // The relative target "loop" resolves to this same link, so opening it makes the system report
    // a loop.
    fs::create_symlink("loop", ranges / "loop");
    const std::string link = "passes through a symbolic link";
    // One name of 304 characters, which the system refuses when the file is opened.
    const std::string long_name = "Ranges/" + std::string(300, 'n') + ".txt";
    struct Case {
        std::string_view api;
        json args;
        std::string error;  // a part of the error text
        std::string why;
    };
    const Case cases[] = {
        {"fs_write_text_file",
         {{"base", "appData"}, {"path", "Ranges/dangling"}, {"contents", "x"}},
         link,
         "a dangling link would create its target outside"},
        {"fs_read_text_file",
         {{"base", "appData"}, {"path", "Ranges/token-link"}},
         link,
         "a link to the token"},
        {"fs_write_text_file",
         {{"base", "appData"}, {"path", "Ranges/token-link"}, {"contents", "x"}},
         link,
         "writing the token through a link"},
        {"fs_read_text_file",
         {{"base", "appData"}, {"path", "Ranges/out/data/auth_token.dat"}},
         link,
         "a link to a folder out"},
        {"fs_mkdir",
         {{"base", "appData"}, {"path", "Ranges/out/made"}, {"recursive", true}},
         link,
         "a folder made through a link"},
        {"fs_rename",
         {{"base", "appData"}, {"from", "Ranges/out/data/auth_token.dat"}, {"to", "Ranges/t"}},
         link,
         "a rename through a link"},
        {"fs_exists",
         {{"base", "appData"}, {"path", "Ranges/token-link"}},
         link,
         "even asking whether the link's target exists"},
        {"fs_write_text_file",
         {{"base", "appData"}, {"path", "Ranges/inside/a.txt"}, {"contents", "x"}},
         link,
         "a link that stays inside is not followed either"},
        {"fs_read_dir",
         {{"base", "appData"}, {"path", "Ranges/mine/escape"}},
         link,
         "listing a folder out"},
        {"fs_read_text_file",
         {{"base", "appData"}, {"path", "Ranges/loop"}},
         "cannot be opened: Too many levels of symbolic links",
         "a loop is named as one"},
        {"fs_write_text_file",
         {{"base", "appData"}, {"path", long_name}, {"contents", "x"}},
         "cannot be opened: File name too long",
         "an over-long name is named as one"},
    };
    for (const Case& c : cases) {
        const json reply = call(c.api, c.args);
        ASSERT_TRUE(reply.contains("error")) << c.why << ": " << reply.dump();
        const std::string error = reply["error"];
        EXPECT_NE(error.find(c.error), std::string::npos) << c.why << ": " << error;
        // All these names are inside the scope, so the refusal must come from meeting the link,
        // not from the check on names.
        EXPECT_EQ(error.find("leads out of its folder"), std::string::npos) << c.why;
    }
    // Nothing was created outside or through a link, and the token's bytes are unchanged.
    EXPECT_FALSE(fs::exists(elsewhere / "new_file"));
    EXPECT_FALSE(fs::exists(top / "made"));
    EXPECT_FALSE(fs::exists(ranges / "t"));
    EXPECT_FALSE(fs::exists(ranges / "mine" / "a.txt"));
    std::ifstream token(top / "data" / "auth_token.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(token), {}), "secret");

    // A listing shows links as links; removing a folder removes the links in
    // it, never what they lead to.
    const json listing = call("fs_read_dir", {{"base", "appData"}, {"path", "Ranges/mine"}})["ok"];
    EXPECT_EQ(listing, json::parse(R"([{"name":"escape","isDirectory":false,"isFile":false,
                                        "isSymlink":true}])"));
    // Ranges holds "out", a link to the whole temporary tree, yet the recursive removal must stop
    // at the link, which the check on kept.txt confirms.
    EXPECT_EQ(call("fs_remove", {{"base", "appData"}, {"path", "Ranges"}, {"recursive", true}}),
              json({{"ok", nullptr}}));
    EXPECT_FALSE(fs::exists(ranges));
    EXPECT_TRUE(fs::exists(elsewhere / "kept.txt"));
}

// The folder of the written path turns into a link out and back while the
// writes repeat: no write may land outside.
TEST_F(PageFileApi, AFolderSwappedForALinkMidWriteKeepsTheWritesInside) {
    const fs::path ranges = top / "data" / "Ranges";
    const fs::path elsewhere = top / "elsewhere";
    fs::create_directories(ranges / "flip");
    fs::create_directories(elsewhere);
    std::atomic<bool> done = false;
    // The flipper alternates "flip" between a real folder and a link to `elsewhere`, parking the
    // other one under a side name. Rename errors are ignored so the loop keeps going.
    std::thread flipper([&] {
        const fs::path folder = ranges / "flip-folder";
        const fs::path link = ranges / "flip-link";
        fs::create_directory_symlink(elsewhere, link);
        std::error_code ignored;
        for (bool as_link = true; !done; as_link = !as_link) {
            // Moved aside and back by rename, so "flip" is always one or the other.
            fs::rename(ranges / "flip", as_link ? folder : link, ignored);
            fs::rename(as_link ? link : folder, ranges / "flip", ignored);
        }
    });
    int written = 0;
    // Writes that meet the link or a missing folder fail, and the ones that meet the real folder
    // succeed and are counted.
    for (int i = 0; i < 3000; ++i) {
        const json reply =
            call("fs_write_text_file",
                 {{"base", "appData"}, {"path", "Ranges/flip/x.txt"}, {"contents", "x"}});
        written += reply.contains("ok");
    }
    done = true;
    flipper.join();
    // A write through the link would have put x.txt in `elsewhere`; the count below shows the
    // writes did meet the folder at times.
    EXPECT_FALSE(fs::exists(elsewhere / "x.txt"));
    EXPECT_GT(written, 0) << "the folder was never in place: the race was not run";
}

}  // namespace
}  // namespace varnel
