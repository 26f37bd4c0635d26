// Directories kept for a run: what they remember never hides what another
// node did meanwhile, and what the program did itself is remembered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/dos_files.h"
#include "support/status_test.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class KeptDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zemot-kept-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("ZEMOT_DRIVE_Q", root_.c_str(), 1);
        KeepDirectoriesForRun(true);
    }
    void TearDown() override {
        KeepDirectoriesForRun(false);
        unsetenv("ZEMOT_DRIVE_Q");
        fs::remove_all(root_);
    }
    // What another node does: straight on the host.
    void Make(const std::string& relative, const std::string& contents = "") {
        fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative, std::ios::binary) << contents;
    }
    std::set<std::string> Names(const std::string& relative) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ + "/" + relative))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string Read(const std::string& dosPath) {
        std::string contents;
        EXPECT_EQ(ReadWholeFile(dosPath, contents), 0) << dosPath;
        return contents;
    }
    std::string root_;
};

}  // namespace

// The entries of DIR are read (a name is missed), then another node makes
// files there; each is found as if nothing had been remembered.
TEST_F(KeptDirectories, NamesMadeMeanwhileAreFound) {
    Make("dir/a.txt", "a");
    Make("dir/x.txt", "lower");
    File file;
    ASSERT_EQ(OpenFile(file, "Q:\\DIR\\B.TXT", OpenMode::Read), kDosFileNotFound);
    EXPECT_EQ(Read("Q:\\DIR\\X.TXT"), "lower");  // the match without regard to case

    Make("dir/b.txt", "b");
    EXPECT_EQ(Read("Q:\\DIR\\B.TXT"), "b");

    // The exact name wins, though the match in another case was remembered.
    Make("dir/X.TXT", "upper");
    EXPECT_EQ(Read("Q:\\DIR\\X.TXT"), "upper");

    // What is made under a name that now exists in another case is that file.
    Make("dir/new.txt", "old text");
    ASSERT_EQ(OpenFile(file, "Q:\\DIR\\NEW.TXT", OpenMode::Create), 0);
    CloseFile(file).Ignore();
    Make("dir/once.txt");
    EXPECT_EQ(OpenFile(file, "Q:\\DIR\\ONCE.TXT", OpenMode::CreateNew), kDosAccessDenied);
    Make("dir/c.txt", "c");
    EXPECT_EQ(RenameFile("Q:\\DIR\\A.TXT", "Q:\\DIR\\C.TXT"), kDosAccessDenied);  // never replaces
    EXPECT_EQ(Names("dir"), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "new.txt", "once.txt", "x.txt", "X.TXT"}));
    EXPECT_EQ(fs::file_size(root_ + "/dir/new.txt"), 0u);
}

// What the program renames and erases is what it remembers: a new file
// takes the name as spelled once the old one in another case is gone.
TEST_F(KeptDirectories, OwnRenamesAndErasuresAreRemembered) {
    Make("dir/B.TXT", "b");
    Make("dir/A.TXT", "a");
    File file;
    ASSERT_EQ(OpenFile(file, "Q:\\DIR\\MISSING", OpenMode::Read), kDosFileNotFound);  // the entries are read
    ASSERT_EQ(EraseFile("Q:\\DIR\\b.txt"), 0);
    ASSERT_EQ(OpenFile(file, "Q:\\DIR\\b.txt", OpenMode::CreateNew), 0);
    CloseFile(file).Ignore();
    ASSERT_EQ(RenameFile("Q:\\DIR\\a.txt", "Q:\\DIR\\Z.TXT"), 0);
    EXPECT_EQ(OpenFile(file, "Q:\\DIR\\z.txt", OpenMode::CreateNew), kDosAccessDenied);
    EXPECT_EQ(Read("Q:\\DIR\\z.txt"), "a");
    EXPECT_EQ(OpenFile(file, "Q:\\DIR\\A.TXT", OpenMode::Read), kDosFileNotFound);
    EXPECT_EQ(Names("dir"), (std::set<std::string>{"b.txt", "Z.TXT"}));
}

// A directory removed and made again, or renamed away by the program, is
// reached anew: nothing is read from or written into the old one.
TEST_F(KeptDirectories, DirectoriesMadeAgainAreReachedAnew) {
    Make("sub/f.txt", "old");
    EXPECT_EQ(Read("Q:\\SUB\\F.TXT"), "old");
    fs::remove_all(root_ + "/sub");
    Make("sub/f.txt", "new");
    EXPECT_EQ(Read("Q:\\SUB\\F.TXT"), "new");
    File file;
    ASSERT_EQ(OpenFile(file, "Q:\\SUB\\G.TXT", OpenMode::Create), 0);
    CloseFile(file).Ignore();
    EXPECT_TRUE(fs::exists(root_ + "/sub/G.TXT"));

    ASSERT_EQ(RenameFile("Q:\\SUB", "Q:\\OLD"), 0);
    Make("sub/f.txt", "newer");
    EXPECT_EQ(Read("Q:\\SUB\\F.TXT"), "newer");
    EXPECT_EQ(Read("Q:\\OLD\\F.TXT"), "new");
}
