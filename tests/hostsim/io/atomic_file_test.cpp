// Files written whole or not at all: a write that fails part-way (here
// through a file size limit, as a full disk fails it) leaves the target as it
// was and no temporary; of several files written together, none is replaced
// unless all of them were written.
#include "hostsim/io/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own, so names() lists just what that test and the code under
// test left there. A test lowers the file size limit through limitFileSize, and TearDown puts the
// saved one back.
class AtomicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ondle-atomic-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string itself, so pattern holds the real folder name
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Writes past the limit fail with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // Kept before a test lowers the limit: limitFileSize builds on it and TearDown restores
        // it.
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    }
    void TearDown() override {
        // The limit belongs to the whole process, so without this it would also bind the tests
        // that run after this one.
        setrlimit(RLIMIT_FSIZE, &saved);
        fs::remove_all(dir);
    }
    void limitFileSize(rlim_t bytes) {
        struct rlimit r = saved;
        // Only the soft limit is lowered. The hard one stays as saved, since a process without
        // privileges could not raise it again in TearDown.
        r.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    static std::string read(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // A directory iterator gives entries in no set order; sorting lets the tests compare with
        // a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    struct rlimit saved {};
};

std::vector<unsigned char> bytes(std::size_t n, char c) {
    return std::vector<unsigned char>(n, static_cast<unsigned char>(c));
}

} // namespace

TEST_F(AtomicFiles, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // The unnamed stream closes at the end of the statement, so the old contents are on disk
    // before the write under test.
    std::ofstream(path("a.bin")) << "old";
    limitFileSize(4096);
    // 10000 bytes against a limit of 4096: the file can be begun but not finished.
    const std::string big(10000, 'x');
    try {
        writeFileAtomically(path("a.bin"), big);
        ADD_FAILURE() << "written";
    } catch (const FileWriteError &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(path("a.bin") +
                                                   ": writing the file failed (File too large)"));
    }
    EXPECT_EQ(read(path("a.bin")), "old");
    // A temporary left behind in the folder would show up here as a second name.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin"}));

    writeFileAtomically(path("a.bin"), std::string(100, 'y')); // within the limit
    EXPECT_EQ(read(path("a.bin")), std::string(100, 'y'));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin"}));
}

TEST_F(AtomicFiles, FilesWrittenTogetherAreAllReplacedOrNone) {
    std::ofstream(path("first.png")) << "old first";
    std::ofstream(path("second.json")) << "old second";
    limitFileSize(4096);
    // The second cannot be written: the first, already complete, stays a
    // temporary and is removed.
    EXPECT_THROW(writeFilesTogether({{path("first.png"), bytes(100, 'a')},
                                     {path("second.json"), bytes(10000, 'b')}}),
                 FileWriteError);
    EXPECT_EQ(read(path("first.png")), "old first");
    EXPECT_EQ(read(path("second.json")), "old second");
    EXPECT_EQ(names(), (std::vector<std::string>{"first.png", "second.json"}));

    // The 4096 byte limit still holds; 100 and 9 bytes both fit, so this time both targets are
    // replaced.
    writeFilesTogether(
        {{path("first.png"), bytes(100, 'a')}, {path("second.json"), bytes(9, 'b')}});
    EXPECT_EQ(read(path("first.png")), std::string(100, 'a'));
    EXPECT_EQ(read(path("second.json")), std::string(9, 'b'));
}

TEST_F(AtomicFiles, FailuresNameTheFileAndTheReason) {
    fs::create_directories(dir / "folder");
    const struct {
        std::string target;
        const char *message;
    } cases[] = {
        {path("missing/x.png"), ": cannot create a file in its folder (No such file or directory)"},
        {path("folder"), ": is a folder; the output needs a file name"},
        {path("folder/"), ": names a folder, not a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        try {
            writeFileAtomically(c.target, std::string("data"));
            ADD_FAILURE() << "written";
        } catch (const FileWriteError &e) {
            // The message starts with the target just as the caller gave it, the trailing slash of
            // "folder/" included.
            EXPECT_EQ(std::string(e.what()), c.target + c.message);
        }
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"folder"}));
    // names() looks only at the top level, so a temporary made inside the folder has to be looked
    // for separately.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}
