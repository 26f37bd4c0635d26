// A file read in place: its bytes as the file holds them, and a file cut
// short under the view, which is a read error, not the end of the process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_files.h"
#include "platform/file_view.h"
#include "support/status_test.h"

namespace fs = std::filesystem;
using namespace platform;

TEST(FileView, ShowsTheBytesAndTurnsAFileCutShortIntoAReadError) {
    char pattern[] = "/tmp/zemot-view-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("ZEMOT_DRIVE_Q", root.c_str(), 1);
    std::string contents(1 << 20, '\0');
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
    std::ofstream(root + "/BIG.DAT", std::ios::binary) << contents;

    File file;
    ASSERT_EQ(OpenFile(file, "Q:\\BIG.DAT", OpenMode::ReadWrite), kDosOk);
    FileView view;
    ASSERT_EQ(OpenFileView(file, contents.size(), view), kDosOk);
    ASSERT_NE(view.bytes, nullptr);
    uint64_t sum = 0, expected = 0;
    for (unsigned char byte : contents) expected += byte;
    EXPECT_EQ(ReadFromView(view, [&] {
                  for (uint64_t i = 0; i < view.length; ++i) sum += view.bytes[i];
              }),
              kDosOk);
    EXPECT_EQ(sum, expected);

    // Another program cuts the file short: the pages past its end are gone.
    ASSERT_EQ(truncate((root + "/BIG.DAT").c_str(), 4096), 0);
    uint64_t reached = 0;
    const volatile unsigned char* bytes = view.bytes;
    EXPECT_EQ(ReadFromView(view, [&] {
                  for (uint64_t i = 0; i < view.length; i += 4096) {
                      reached = i;
                      sum += bytes[i];
                  }
              }),
              kDosDiskReadError);
    EXPECT_EQ(reached, 4096u);  // the first page still there, the second gone
    CloseFileView(view);
    EXPECT_EQ(view.bytes, nullptr);

    // An empty file shows nothing and needs no view.
    ASSERT_EQ(OpenFileView(file, 0, view), kDosOk);
    EXPECT_EQ(view.bytes, nullptr);
    CloseFile(file).Ignore();
    unsetenv("ZEMOT_DRIVE_Q");
    fs::remove_all(root);
}
