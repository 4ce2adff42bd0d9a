// Writing files leaves the process's file-creation mask alone: another
// thread that creates a file while outputs are written gets the mode its
// mask gives, every time (a mask set to 0 for a moment, to read it, would
// give that thread's file 0666 now and then).
#include "hostsim/io/atomic_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace hostsim;
namespace fs = std::filesystem;

TEST(AtomicFileModes, OtherThreadsFilesKeepTheMaskWhileOutputsAreWritten) {
    std::string pattern = (fs::temp_directory_path() / "ondle-umask-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::string otherPattern = (fs::temp_directory_path() / "ondle-umask-XXXXXX").string();
    ASSERT_NE(mkdtemp(otherPattern.data()), nullptr);
    const fs::path other = otherPattern;
    // Read before any other thread of this test starts.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t expected = 0666 & ~mask;
    std::atomic<bool> stop{false};
    // Outputs begun and abandoned as fast as they can be, so that a moment
    // of a changed mask in each would be met often.
    std::thread writer([&] {
        while (!stop.load()) {
            const StagedFile staged((dir / "out.png").string());
        }
    });
    int created = 0, wrongMode = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        // In a folder of its own: creations in one folder are serialised.
        const std::string file = (other / "file").string();
        const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        wrongMode += (st.st_mode & 0777) != expected;
        ++created;
        ::close(fd);
        ::unlink(file.c_str());
    }
    stop = true;
    writer.join();
    EXPECT_EQ(wrongMode, 0) << "of " << created << " files";
    // An output has the mode the mask gives new files.
    const unsigned char byte = 'x';
    writeFileAtomically((dir / "out.png").string(), &byte, 1);
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, expected);
    fs::remove_all(dir);
    fs::remove_all(other);
}
