#include "src/page/page_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "src/dispatch/dispatcher.hpp"
#include "src/tests/dispatch/collecting_sink.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PageFileApi : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnel-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        fs::create_directories(top / "data");
        fs::create_directories(top / "resource" / "preflop_ranges_viewer");
        std::ofstream(top / "data" / "auth_token.dat") << "secret";
        std::ofstream(top / "resource" / "preflop_ranges_viewer" / "chart.txt") << "AA:1";
        scopes = {{"appData", top / "data", "Ranges", true},
                  {"resource", top / "resource", "preflop_ranges_viewer", false}};
    }
    void TearDown() override { fs::remove_all(top); }

    // Sends the call as the page does, through the dispatcher's shell route.
    json call(std::string_view api, json args) {
        Dispatcher dispatcher(states, tasks, CommandTable({}),
                              CommandTable(page_file_apis(scopes)));
        args["cmd"] = "shell:" + std::string(api);
        args["callback"] = 1;
        args["error"] = 2;
        auto sink = std::make_shared<CollectingSink>();
        EXPECT_TRUE(dispatcher.dispatch_command(args.dump(), sink).ok());
        const Reply reply = sink->wait_for(1).at(0).reply;
        return {{reply.ok ? "ok" : "error", json::parse(reply.json)}};
    }

    fs::path top;
    std::vector<FileScope> scopes;
    AppState states;
    TaskRuntime tasks;
};

TEST_F(PageFileApi, TheRangesFolderLifeCycle) {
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
    EXPECT_TRUE(fs::exists(top / "data" / "auth_token.dat"));
    EXPECT_TRUE(fs::exists(top / "data" / "Ranges" / "mine.txt"));
    EXPECT_FALSE(fs::exists(top / "data" / "Ranges" / "t.txt"));
    EXPECT_TRUE(fs::exists(top / "resource" / "preflop_ranges_viewer" / "chart.txt"));
    EXPECT_EQ(call("fs_read_text_file",
                   {{"base", "resource"}, {"path", "preflop_ranges_viewer/chart.txt"}}),
              json({{"ok", "AA:1"}}));
    EXPECT_EQ(call("fs_exists", {{"path", "Ranges"}}),
              json({{"error", "shell API fs_exists missing required key base"}}));
}

// Text from outside the page's control, a file's bytes or a file's name, need
// not be UTF-8: the reply carries it with U+FFFD for each bad byte.
TEST_F(PageFileApi, TextThatIsNotUtf8ReachesThePageRepaired) {
    fs::create_directories(top / "data" / "Ranges");
    std::ofstream(top / "data" / "Ranges" / "latin1.txt") << "caf\xe9";
    std::ofstream(top / "data" / "Ranges" / "\xff.txt") << "";
    EXPECT_EQ(call("fs_read_text_file", {{"base", "appData"}, {"path", "Ranges/latin1.txt"}}),
              json({{"ok", "caf\uFFFD"}}));
    const json listing = call("fs_read_dir", {{"base", "appData"}, {"path", "Ranges"}});
    json names = json::array();
    for (const json& entry : listing.value("ok", json::array())) names.push_back(entry["name"]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, json({"latin1.txt", "\uFFFD.txt"})) << listing;
}

}  // namespace
}  // namespace varnel
