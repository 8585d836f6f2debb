#include "platform/WriteBackStarter.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

std::size_t OpenFiles() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The starter holds a duplicate of each file until its range is handed over:
// files closed by the copy at once must not stay open, nor change.
TEST(WriteBackStarterTest, HandsEveryRangeOverAndKeepsNoFileOpen) {
    test::TempDir dir;
    const std::size_t before = OpenFiles();
    {
        WriteBackStarter starter;
        // More than it queues, so that the caller hands some over itself.
        for (int i = 0; i < 200; ++i) {
            const std::string path = dir / ("f" + std::to_string(i));
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            const std::string data(4096 + i, static_cast<char>('a' + i % 26));
            ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
            starter.Start(fd, 0, static_cast<off_t>(data.size()));
            ::close(fd);
        }
    }
    EXPECT_EQ(OpenFiles(), before);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(test::ReadFile(dir / ("f" + std::to_string(i))),
                  std::string(4096 + i, static_cast<char>('a' + i % 26)));
}

}  // namespace
}  // namespace tagablage
