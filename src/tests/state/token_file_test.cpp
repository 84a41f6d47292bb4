// The token file on a real file system, in a throwaway data folder: its bytes
// against the XOR written out from the definition, the reading of odd contents,
// the folder rules, and that no write ever goes through a symbolic link.

#include "src/state/token_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>

#include "src/base/endpoints.hpp"
#include "src/base/private_file.hpp"
#include "src/tests/base/homeless_user.hpp"
#include "tests/fakes/scoped_env.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes come back exactly as stored.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class TokenFileTest : public ::testing::Test {
  protected:
    TokenFileTest() {
        fs::create_directories(scratch_ / "home");
        // Both variables point into a scratch folder named after the process id, so the token
        // lands under data_ and nothing touches the real home folder.
        env_.set("HOME", (scratch_ / "home").string()).set("XDG_DATA_HOME", data_.string());
    }
    ~TokenFileTest() override { fs::remove_all(scratch_); }

    // The location the token code is expected to use under XDG_DATA_HOME.
    fs::path file() const { return data_ / "com.varnel.app" / kTokenFileName; }

    fs::path scratch_ = fs::temp_directory_path() / ("varnel-token-" + std::to_string(::getpid()));
    fs::path data_ = scratch_ / "data";
    fakes::ScopedEnv env_;
};

TEST_F(TokenFileTest, ThirtyBytesAreXoredWithTheKeyCyclically) {
    const std::string token = "eyJhbGciOiJSUzI1NiJ9.abcdefghi";  // 30 bytes
    ASSERT_EQ(token.size(), 30u);
    ASSERT_TRUE(write_token_file(token));

    const std::string bytes = read_bytes(file());
    ASSERT_EQ(bytes.size(), 30u);
    const std::string_view key = endpoints::kTokenFileKey;
    // The first 24 bytes use the key in order and the last 6 start it again, so the key repeats
    // every 24 bytes: byte 25 is XORed with key[1].
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(bytes[i], token[i] ^ key[i]) << i;
    for (size_t i = 24; i < 30; ++i) EXPECT_EQ(bytes[i], token[i] ^ key[i - 24]) << i;

    const auto read = read_token_file();
    ASSERT_TRUE(read);
    // The read yields an optional token inside a success value, so value_or applies to the
    // optional.
    EXPECT_EQ(read->value_or("<none>"), token);
}

TEST_F(TokenFileTest, ReadingOddContents) {
    struct Case {
        std::string plain;     // the decoded bytes stored
        std::string expected;  // the token read back
        const char* why;
    };
    // Rows trace the repair: 0xFF is never valid UTF-8 and becomes the three bytes EF BF BD,
    // U+FFFD. 0xC3 starts a two-byte sequence but "(" cannot continue it, so only 0xC3 is replaced
    // and "(" is kept.
    const Case cases[] = {
        {"ab\xFF" "cd", "ab\xEF\xBF\xBD" "cd", "a byte that is not UTF-8 becomes U+FFFD"},
        {"\xC3(", "\xEF\xBF\xBD(", "a broken sequence becomes U+FFFD"},
        {"", "", "an empty file is an empty token, not an absent one"},
    };
    fs::create_directories(file().parent_path());
    for (const Case& c : cases) {
        // The file is written through the same XOR, so the reader's XOR restores the plain bytes.
        write_bytes(file(), xor_with_token_key(c.plain));
        const auto read = read_token_file();
        ASSERT_TRUE(read) << c.why;
        ASSERT_TRUE(read->has_value()) << c.why;
        EXPECT_EQ(**read, c.expected) << c.why;
    }
}

TEST_F(TokenFileTest, NoFileReadsAsNoTokenAndDeletesAsDone) {
    const auto read = read_token_file();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());

    // Fields in order: expiry, token, email.
    AuthManager auth{123, "token", "a@b.c"};
    // Deleting a file that is not there still succeeds and clears all three fields.
    ASSERT_TRUE(delete_token(auth));
    EXPECT_FALSE(auth.token || auth.token_expiry || auth.user_email);
    EXPECT_TRUE(fs::is_directory(file().parent_path())) << "every operation makes the folder";
}

TEST_F(TokenFileTest, DeleteRemovesTheFileAndClears) {
    ASSERT_TRUE(write_token_file("abc"));
    AuthManager auth{123, "abc", std::nullopt};
    ASSERT_TRUE(delete_token(auth));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(auth.token);
}

TEST_F(TokenFileTest, RelativeDataHomeMeansTheHomeFolder) {
    // A relative XDG_DATA_HOME is set aside for HOME/.local/share, and nothing is made relative to
    // the working folder.
    env_.set("XDG_DATA_HOME", "relative/data");
    ASSERT_TRUE(write_token_file("abc"));
    EXPECT_TRUE(fs::exists(scratch_ / "home/.local/share/com.varnel.app" / kTokenFileName));
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(TokenFileTest, OnlyTheOwnerMayReadTheFileWhateverTheUmask) {
    // With umask 0 the creation mode passes unmasked, so 0600 must come from the code itself. The
    // umask is restored before any assertion so a failure cannot leave it at 0 for later tests.
    const mode_t saved = ::umask(0);
    const auto written = write_token_file("abc");
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(TokenFileTest, ASymbolicLinkIsReplacedNeverWrittenThrough) {
    fs::create_directories(file().parent_path());
    const fs::path victim = scratch_ / "victim.txt";
    write_bytes(victim, "keep me");
    fs::create_symlink(victim, file());

    // The read refuses the link, yet the write below replaces it with a regular file and leaves
    // the link's target untouched.
    const auto read = read_token_file();
    ASSERT_FALSE(read) << "a link is not followed when reading";
    EXPECT_TRUE(read.error().text().starts_with("Storage error: Failed to read token: "))
        << read.error().text();

    ASSERT_TRUE(write_token_file("abc"));
    EXPECT_EQ(read_bytes(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(read_bytes(file()), xor_with_token_key("abc"));
}

// What another process, or another user, may have left at the token path.
TEST_F(TokenFileTest, PlantedEntriesAreRefusedWithoutBlocking) {
    const fs::path victim = scratch_ / "victim.txt";
    write_bytes(victim, xor_with_token_key("planted"));
    struct Row {
        std::function<bool(const fs::path&)> plant;  // false: cannot be made here
        std::string error;
    };
    // A FIFO could block an open for reading, a link must not be followed, and a file given to
    // another owner needs root to chown.
    const Row rows[] = {
        {[](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "Storage error: Failed to read token: not a regular file"},
        {[&](const fs::path& p) { return ::symlink(victim.c_str(), p.c_str()) == 0; },
         "Storage error: Failed to read token: Too many levels of symbolic links"},
        {[](const fs::path& p) {
             write_bytes(p, xor_with_token_key("planted"));
             return ::chown(p.c_str(), 65534, 65534) == 0;  // needs root
         },
         "Storage error: Failed to read token: owned by another user"},
    };
    fs::create_directories(file().parent_path());
    for (const Row& row : rows) {
        fs::remove(file());
        if (!row.plant(file())) {
            std::cerr << "skipped (cannot plant here): " << row.error << "\n";
            continue;
        }
        // Read on another thread with a 10 second limit, so a blocking open becomes a test failure
        // instead of a hang.
        auto reading = std::async(std::launch::async, [] { return read_token_file(); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked: " << row.error;
            ::close(::open(file().c_str(), O_WRONLY));  // lets a read blocked on a FIFO go
        }
        const auto read = reading.get();
        ASSERT_FALSE(read) << row.error << ": read " << read->value_or("<none>");
        EXPECT_EQ(read.error().text(), row.error);
    }
}

// A token is about 1 KiB: a file past the small-file bound is refused, not read
// whole (a planted file of gigabytes would otherwise be read and kept).
TEST_F(TokenFileTest, AFileLargerThanATokenCanBeIsRefusedUnread) {
    fs::create_directories(file().parent_path());
    // A file of exactly the bound is read whole; one byte more is refused, and the message gives
    // the bound.
    write_bytes(file(), std::string(kMaxSmallPrivateFileBytes, 'a'));
    EXPECT_EQ(read_token_file()->value_or("").size(), kMaxSmallPrivateFileBytes);

    write_bytes(file(), std::string(kMaxSmallPrivateFileBytes + 1, 'a'));
    const auto read = read_token_file();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "Storage error: Failed to read token: larger than " +
                                       std::to_string(kMaxSmallPrivateFileBytes) + " bytes");
}

TEST_F(TokenFileTest, ReplacingKeepsNoTemporaryFiles) {
    ASSERT_TRUE(write_token_file("first"));
    ASSERT_TRUE(write_token_file("second"));
    // After a replacement the folder holds only the token file, so no temporary file from the
    // write is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), {}), 1);
    EXPECT_EQ(read_token_file()->value_or(""), "second");
}

TEST_F(TokenFileTest, FailuresCarryTheirPrefixes) {
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directories(file());
    const auto read = read_token_file();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "Storage error: Failed to read token: Is a directory");
    const auto written = write_token_file("abc");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "Storage error: Failed to write token: Is a directory");

    // A file where the data folder should be.
    fs::remove_all(data_);
    // A plain file where the data folder should be makes the path lookup fail, and read_token_file
    // passes on that same text under the storage prefix.
    write_bytes(data_, "");
    const auto path = token_file_path();
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().starts_with("Failed to create app data directory: ")) << path.error();
    EXPECT_EQ(read_token_file().error().text(), "Storage error: " + path.error());
}

TEST(TokenFileWithoutHomeTest, NoDataFolderIsNamedAsSuch) {
    // Runs the lambda as a user without a home folder and returns empty where that cannot be
    // arranged, which is why the test skips.
    const auto answer = as_homeless_user([] {
        const auto path = token_file_path();
        return path ? "a path: " + path->string() : path.error();
    });
    if (!answer) GTEST_SKIP() << "needs root to become a user without a home folder";
    EXPECT_EQ(*answer, "Failed to get app data directory");
}

TEST(AuthManagerTest, SignedInStrictlyBeforeTheExpiry) {
    const AuthManager auth{1000, "t", std::nullopt};
    // Signed in only while now is strictly before the expiry; a default AuthManager is not signed
    // in even at time 0.
    EXPECT_TRUE(auth.is_signed_in(999));
    EXPECT_FALSE(auth.is_signed_in(1000)) << "an expiry equal to now is over";
    EXPECT_FALSE(AuthManager{}.is_signed_in(0));
}

}  // namespace
}  // namespace varnel
