/*
 * Two functions, open_beneath and open_beneath_by_names, are tested with one set of cases: each
 * opens a relative path under a directory descriptor and returns an Opened with a descriptor and
 * an error code. The fixture builds a fresh temporary tree in which "scope" holds a real subfolder
 * plus links pointing outside, back inside, to nothing and to themselves. The cases expect ELOOP
 * for any link met anywhere on the path, EXDEV for ".." or an absolute path, and ENAMETOOLONG for
 * an over-long name. A second test checks by inode that an opened file really is the one inside
 * the scope.
 */
#include "src/page/open_beneath.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace varnel {
namespace {

namespace fs = std::filesystem;

class OpenBeneath : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so pattern then holds the created directory's name.
        char pattern[] = "/tmp/varnel-beneath-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        fs::create_directories(top / "scope" / "sub");
        fs::create_directories(top / "outside");
        std::ofstream(top / "scope" / "sub" / "file.txt") << "inside";
        std::ofstream(top / "outside" / "secret.txt") << "secret";
        // These link targets are absolute, so following any of them would leave the scope. "loop"
        // is a relative link naming itself.
        fs::create_symlink(top / "outside" / "secret.txt", top / "scope" / "to-file");
        fs::create_directory_symlink(top / "outside", top / "scope" / "to-folder");
        fs::create_directory_symlink(top / "scope" / "sub", top / "scope" / "to-sub");
        fs::create_symlink(top / "outside" / "new.txt", top / "scope" / "dangling");
        fs::create_symlink("loop", top / "scope" / "loop");
        // O_PATH opens the folder only as an anchor for the relative lookups below.
        scope = FileDescriptor(::open((top / "scope").c_str(), O_PATH | O_DIRECTORY));
        ASSERT_TRUE(scope);
    }
    // remove_all does not follow the links, so only the temporary tree is deleted.
    void TearDown() override { fs::remove_all(top); }

    fs::path top;
    FileDescriptor scope;
};

TEST_F(OpenBeneath, BothMethodsOpenPlainNamesAndRefuseEveryLink) {
    struct Case {
        std::string path;
        int flags;
        int error;  // 0: opens
        std::string why;
    };
    const Case cases[] = {
        {"sub/file.txt", O_RDONLY, 0, "a file two names down"},
        {"sub/./file.txt", O_RDONLY, 0, "\".\" is skipped"},
        {"sub/", O_RDONLY | O_DIRECTORY, 0, "a folder with a trailing \"/\""},
        {"", O_RDONLY | O_DIRECTORY, 0, "no names: the folder itself"},
        {"sub/new.txt", O_WRONLY | O_CREAT, 0, "a new file"},
        {"sub/missing.txt", O_RDONLY, ENOENT, "a file that is not there"},
        {"to-file", O_RDONLY, ELOOP, "a link to a file outside"},
        {"to-file", O_PATH, ELOOP, "the same link, only looked at"},
        {"to-folder/secret.txt", O_RDONLY, ELOOP, "a link to a folder outside on the way"},
        {"to-folder", O_RDONLY | O_DIRECTORY, ELOOP, "the linked folder itself"},
        {"to-folder", O_PATH | O_DIRECTORY, ELOOP, "the linked folder, only looked at"},
        {"to-sub/file.txt", O_RDONLY, ELOOP, "a link that stays inside is not followed either"},
        {"dangling", O_WRONLY | O_CREAT | O_TRUNC, ELOOP, "a dangling link is not created through"},
        {"loop", O_RDONLY, ELOOP, "a link to itself"},
        {"../outside/secret.txt", O_RDONLY, EXDEV, "\"..\""},
        {(top / "outside/secret.txt").string(), O_RDONLY, EXDEV, "an absolute path"},
        {"sub/" + std::string(300, 'a'), O_RDONLY, ENAMETOOLONG, "a name over 255 bytes"},
    };
    // Both functions must give the same answer for every case, so they run over one table.
    for (auto method : {&open_beneath, &open_beneath_by_names}) {
        const char* name = method == &open_beneath ? "openat2" : "by names";
        for (const Case& c : cases) {
            // The mode 0600 matters only to the O_CREAT cases.
            const Opened opened = method(scope.get(), c.path, c.flags, 0600);
            EXPECT_EQ(bool(opened.fd), c.error == 0) << name << ": " << c.why;
            EXPECT_EQ(opened.error, c.error) << name << ": " << c.why;
        }
        // new.txt is removed so each function's run starts from the same tree.
        fs::remove(top / "scope" / "sub" / "new.txt");
    }
    // This proves the dangling-link case created nothing at its target outside the scope.
    EXPECT_FALSE(fs::exists(top / "outside" / "new.txt"));
}

TEST_F(OpenBeneath, AnOpenedFileIsTheOneBelowTheFolder) {
    const Opened file = open_beneath(scope.get(), "sub/file.txt", O_RDONLY);
    ASSERT_TRUE(file.fd);
    struct stat opened, named;
    ASSERT_EQ(::fstat(file.fd.get(), &opened), 0);
    ASSERT_EQ(::stat((top / "scope/sub/file.txt").c_str(), &named), 0);
    // Equal inodes show the descriptor refers to the file under the scope, not to some other file
    // with the same name.
    EXPECT_EQ(opened.st_ino, named.st_ino);
}

}  // namespace
}  // namespace varnel
