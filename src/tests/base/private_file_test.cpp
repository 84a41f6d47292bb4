// Taking a private file away: what is at the path is read with the checks of
// every private read and then gone, and nothing of the take stays behind in the
// folder, whatever was found there.

#include "src/base/private_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test process gets its own scratch folder, named by pid, so runs side by side do not share
// files.
class TakePrivateFileTest : public ::testing::Test {
  protected:
    TakePrivateFileTest() { fs::create_directories(scratch_); }
    ~TakePrivateFileTest() override { fs::remove_all(scratch_); }

    // The file names left in the scratch folder, used to prove the take leaves nothing of its own
    // behind.
    std::set<fs::path> folder() const {
        std::set<fs::path> names;
        for (const auto& entry : fs::directory_iterator(scratch_)) names.insert(entry.path().filename());
        return names;
    }

    fs::path scratch_ = fs::temp_directory_path() / ("varnel-take-" + std::to_string(::getpid()));
    fs::path path_ = scratch_ / "drop.txt";
    fs::path victim_ = scratch_ / "victim.txt";
};

TEST_F(TakePrivateFileTest, TakesWhatIsThereAndLeavesNothing) {
    struct Row {
        std::function<void(const fs::path& path, const fs::path& victim)> plant;
        // Rows that fail compare the error text instead of content, so a single string field
        // serves both outcomes.
        std::string taken;  // the content, or the error text
        std::set<fs::path> left;
        const char* why;
    };
    const Row rows[] = {
        {[](auto& path, auto&) { std::ofstream(path) << "varnel://a?token=t"; }, "varnel://a?token=t", {},
         "a file of this user's"},
        {[](auto& path, auto&) { std::ofstream{path}; }, "", {}, "an empty one"},
        {[](auto&, auto&) {}, "No such file or directory", {}, "nothing"},
        {[](auto& path, auto& victim) {
             std::ofstream(victim) << "kept";
             // The link points at a real file, and the row expects that file to stay with "kept"
             // unchanged and the link to be removed.
             fs::create_symlink(victim, path);
         },
         "Too many levels of symbolic links", {"victim.txt"}, "a symbolic link, not read through"},
        {[](auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file", {},
         "a FIFO, without blocking"},
        {[](auto& path, auto&) { std::ofstream(path) << std::string(kMaxSmallPrivateFileBytes + 1, 'x'); },
         too_large_text(kMaxSmallPrivateFileBytes), {}, "over the bound"},
    };
    for (const Row& row : rows) {
        // Each row starts in an empty folder, so nothing planted by an earlier row can be found.
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        row.plant(path_, victim_);
        // The take runs on another thread so that a take stuck opening the FIFO shows up as a
        // timeout instead of hanging the test.
        auto taking = std::async(std::launch::async, [&] { return take_private_file(path_); });
        if (taking.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << row.why << ": the take blocks";
            for (const auto& entry : fs::directory_iterator(scratch_)) {
                // Opening the write end gives a blocked reader its partner, which lets the stuck
                // open return, so get() below cannot wait forever.
                if (entry.is_fifo()) ::close(::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK));
            }
        }
        const auto taken = taking.get();
        // Either the content or the error text, whichever the take returned, is compared with
        // row.taken.
        EXPECT_EQ(taken ? *taken : taken.error(), row.taken) << row.why;
        EXPECT_EQ(folder(), row.left) << row.why;
        if (row.left.contains("victim.txt")) {
            // The symbolic link row passes only if the file it pointed at still holds its original
            // text.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(victim_).rdbuf()), {}), "kept");
        }
    }
}

}  // namespace
}  // namespace varnel
