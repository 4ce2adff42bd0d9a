// Render workers through the command line: every example scene, still,
// range and bake gives the same bytes with workers as without, at several
// counts; a worker killed mid-render ends the command at once with a
// message that names it, and leaves no output, no process and no
// shared-memory object; SIGINT to the command ends its workers and keeps
// the frames already written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

// Ends in a slash, so a file name can be appended directly. ExampleCopy reads from here and writes
// elsewhere, so the source tree stays as it was.
const std::string kExamples = std::string(ONDLE_SOURCE_DIR) + "/examples/";

// The examples in a folder of their own: their scenes, their meshes made at
// a small detail, and each map they read baked small from the plain tube.
class ExampleCopy {
public:
    // The steps depend on each other: the folders come first, then the meshes and scenes, and last
    // the maps, since baking those loads the copied cylinder_bake scene. A failing step throws;
    // the temporary folder, already built as a member, is then destroyed with whatever it holds.
    ExampleCopy() {
        fs::create_directories(dir / "ex");
        fs::create_directories(dir / "out");
        const std::string make = "python3 " + quote(kExamples + "make_meshes.py") + " --out " +
                                 quote(dir / "ex") + " --detail 0.2";
        // Anything but 0 counts as failure, whether the script could not be started or exited with
        // an error of its own.
        if (std::system(make.c_str()) != 0)
            throw std::runtime_error("make_meshes.py failed");
        for (const auto &entry : fs::directory_iterator(kExamples))
            if (entry.path().extension() == ".json")
                fs::copy_file(entry.path(), dir / ("ex/" + entry.path().filename().string()));
        // The three names get the same 64-texel bake of the Cylinder object. One worker is asked
        // for, so the inputs do not depend on the feature these tests check.
        for (const char *map : {"cylinder_map.png", "fluted_map.png", "sculpt_map.png"}) {
            const CommandResult r =
                runRender({"-q", "bake", scene("cylinder_bake"), "--object", "Cylinder", "--size",
                           "64", "--workers", "1", "-o", dir / ("out/" + std::string(map))},
                          dir);
            if (r.exitCode != 0)
                throw std::runtime_error("baking a map failed: " + r.err);
        }
    }
    std::string scene(const std::string &name) const { return dir / ("ex/" + name + ".json"); }
    // Gives bare names such as "plain_bent_mapped", which scene() turns back into paths. Directory
    // order is unspecified, so the names are sorted to run the scenes in the same order each time.
    std::vector<std::string> scenes() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.path() / "ex"))
            if (entry.path().extension() == ".json")
                names.push_back(entry.path().stem().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

// What a command wrote: its files' bytes and its messages.
struct Written {
    // Stays -1 until a command has run, so an unfilled record cannot pass for a success.
    int exitCode = -1;
    std::vector<std::string> files;
    std::string err;
};

// Runs one command and collects what it left. The arguments are taken by value because the worker
// and thread options are inserted into them. They must contain "render" or "bake": the insertion
// point is the place after that word.
Written runWith(const ExampleCopy &ex, std::vector<std::string> args,
                const std::vector<std::string> &outputs, const std::string &workers,
                const std::string &threads) {
    // Options before the subcommand, then the subcommand's own.
    const auto command = std::find_if(args.begin(), args.end(), [](const std::string &a) {
        return a == "render" || a == "bake";
    });
    // This insertion comes before the one at the front, because inserting at the front would
    // invalidate the iterator found above. With workers "2" and threads "4", {"--save", s,
    // "render", x} becomes {"--threads", "4", "--save", s, "render", "--workers", "2", x}.
    args.insert(command + 1, {"--workers", workers});
    args.insert(args.begin(), {"--threads", threads});
    const CommandResult r = runRender(args, ex.dir);
    Written run;
    run.exitCode = r.exitCode;
    run.err = r.err;
    // Each output is deleted once read. The next run uses the same paths, and a file left behind
    // would let a command that wrote nothing pass on the earlier run's bytes. The contents keep
    // the order of `outputs`, which the comparisons index by.
    for (const std::string &file : outputs) {
        run.files.push_back(readText(file));
        fs::remove(file);
    }
    return run;
}

// The same command with one process and with workers, file by file.
void expectSameWithWorkers(const ExampleCopy &ex, const std::vector<std::string> &args,
                           const std::vector<std::string> &outputs) {
    // The reference run. Later runs keep the same 4 threads and change the worker count alone; 4
    // does not divide evenly by 3, so that count also covers an uneven share.
    const Written alone = runWith(ex, args, outputs, "1", "4");
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
    // its next scene or pass.
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    for (const char *workers : {"2", "3"}) {
        SCOPED_TRACE(std::string("--workers ") + workers);
        const Written shared = runWith(ex, args, outputs, workers, "4");
        ASSERT_EQ(shared.exitCode, 0) << shared.err;
        ASSERT_EQ(shared.files.size(), alone.files.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            // Two empty files would compare equal, so emptiness is checked separately. The
            // comparison below uses EXPECT_TRUE on == to keep a mismatch from printing whole
            // binary files into the log.
            EXPECT_FALSE(alone.files[i].empty()) << outputs[i];
            EXPECT_TRUE(shared.files[i] == alone.files[i]) << outputs[i] << " differs";
        }
        // The notes, the input range's among them, after the workers' own.
        const std::string note = "render workers: " + std::string(workers) + ", of ";
        // rfind with position 0 tests for a prefix. Past that first line, the messages must equal
        // the single-process run's exactly, so a warning that is lost, doubled or reordered by the
        // workers fails here.
        ASSERT_EQ(shared.err.rfind(note, 0), 0u) << shared.err;
        EXPECT_EQ(shared.err.substr(shared.err.find('\n') + 1), alone.err);
    }
}

// Built on the first call and shared by later calls in the process. If the constructor throws, the
// object counts as not built and the next call tries again.
ExampleCopy &examples() {
    static ExampleCopy copy;
    return copy;
}

} // namespace

TEST(CliWorkers, EveryExampleStillIsTheSameWithWorkers) {
    const ExampleCopy &ex = examples();
    const std::string image = ex.dir / "still.png";
    for (const std::string &name : ex.scenes()) {
        if (name.find("_bake") != std::string::npos)
            continue; // no camera worth a render: baked below
        SCOPED_TRACE(name);
        // 83 and 47 are both prime, so tiles of more than one pixel a side cannot divide the image
        // evenly and the cut-off tiles at its edges are compared too.
        expectSameWithWorkers(
            ex, {"render", ex.scene(name), "--width", "83", "--height", "47", "-o", image},
            {image});
    }
    // The other passes, and a float image whose bytes show every bit.
    const std::string exr = ex.dir / "still.exr";
    // The first list spells out its type so that the element type can be deduced; the bare lists
    // after it are converted to that type.
    for (const std::vector<std::string> &pass :
         {std::vector<std::string>{"--pass", "normal"},
          {"--pass", "surface"},
          {"--pass", "input", "--input", "Distance to Object"},
          {"--samples", "4"}}) {
        SCOPED_TRACE(pass[1]);
        std::vector<std::string> args = {
            "render", ex.scene("plain_bent_mapped"), "--width", "64", "--height", "64", "-o", exr};
        args.insert(args.end(), pass.begin(), pass.end());
        expectSameWithWorkers(ex, args, {exr});
    }
}

TEST(CliWorkers, TheSavedSceneIsTheCommandsOwn) {
    const ExampleCopy &ex = examples();
    const std::string image = ex.dir / "still.png", saved = ex.dir / "saved.json";
    // --save stands before the subcommand, which is why runWith searches for "render" instead of
    // taking the first argument. Comparing the saved file byte for byte shows that the worker
    // count leaves no trace in it.
    expectSameWithWorkers(ex,
                          {"--save", saved, "render", ex.scene("plain_bent_mapped"), "--width",
                           "40", "--height", "30", "-o", image},
                          {image, saved});
}

TEST(CliWorkers, ARangeIsTheSameWithWorkersWholeFramesOrTiles) {
    const ExampleCopy &ex = examples();
    // The preview and the sheet must stay first, since the arguments below refer to them as
    // outputs[0] and outputs[1]. The frame names follow, with the two digits that "##" in the
    // output pattern produces.
    std::vector<std::string> outputs = {ex.dir / "preview.gif", ex.dir / "sheet.png"};
    for (int f = 0; f <= 4; ++f)
        outputs.push_back(ex.dir / ("frame_0" + std::to_string(f) + ".png"));
    // 5 frames: over 2 or 3 workers some whole and the rest in tiles; over
    // 7 (in their own run) all in tiles.
    const std::vector<std::string> args = {"render",    ex.scene("sculpt_bend_frames"),
                                           "--frames",  "0-4",
                                           "--width",   "90",
                                           "--height",  "45",
                                           "-o",        ex.dir / "frame_##.png",
                                           "--preview", outputs[0],
                                           "--sheet",   outputs[1]};
    expectSameWithWorkers(ex, args, outputs);
    // Both runs get 7 threads, so the worker count is again the one difference. The single-process
    // run is repeated because the helper above keeps its results to itself.
    const Written alone = runWith(ex, args, outputs, "1", "7");
    const Written many = runWith(ex, args, outputs, "7", "7");
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_TRUE(many.files == alone.files);
}

TEST(CliWorkers, BakesAreTheSameWithWorkers) {
    // The bakes below all write to the same map path, which works because runWith removes the file
    // after each run.
    const ExampleCopy &ex = examples();
    const std::string map = ex.dir / "map.exr", misses = ex.dir / "misses.png";
    expectSameWithWorkers(
        ex, {"bake", ex.scene("cylinder_bake"), "--object", "Cylinder", "--size", "100", "-o", map},
        {map});
    // Encoded in tangent space texel by texel, in whichever process shades it.
    expectSameWithWorkers(ex,
                          {"bake", ex.scene("cylinder_bake"), "--object", "Cylinder", "--size",
                           "90", "--space", "tangent", "-o", map},
                          {map});
    expectSameWithWorkers(ex,
                          {"bake", ex.scene("fluted_bake"), "--object", "Tube", "--size", "77",
                           "--pass", "color", "-o", map},
                          {map});
    // The misses image is a second output of the same bake, so it is listed beside the map and has
    // to match as well.
    expectSameWithWorkers(ex,
                          {"bake", ex.scene("sculpt_bake"), "--object", "Tube", "--from", "Sculpt",
                           "--size", "96", "--distance", "0.02", "-o", map, "--misses", misses},
                          {map, misses});
    expectSameWithWorkers(ex,
                          {"bake", ex.scene("sphere_noisy_bake"), "--object", "Sphere", "--from",
                           "Bumpy", "--size", "64", "-o", map},
                          {map});
    // Several samples a texel, some of them rays that miss.
    expectSameWithWorkers(ex,
                          {"bake", ex.scene("sculpt_bake"), "--object", "Tube", "--from", "Sculpt",
                           "--size", "64", "--samples", "4", "--distance", "0.01", "-o", map,
                           "--misses", misses},
                          {map, misses});
}

namespace {

// A command started in the background, its messages in files.
class Background {
public:
    // Starts the program directly, with no shell between, so pid() is the command's own: signals
    // reach it, its status is not a shell's, and its children are the workers. The messages go
    // into `dir`, so a test that lists that folder finds bg.err there.
    Background(const std::vector<std::string> &args, const TempDir &dir) : err_(dir / "bg.err") {
        std::vector<std::string> all = {ONDLE_RENDER_PATH, "--module", ONDLE_MODULE_PATH};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open("/dev/null", O_WRONLY);
            const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char *> argv;
            // The pointers refer to the strings in `all`, which must stay alive and unchanged
            // until execv replaces the process.
            for (std::string &a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv fails, since it does not return otherwise. _exit skips the exit
            // handlers and buffered output that the child inherited from the test program. 127 is
            // the shell's usual code for a command that cannot be found.
            _exit(127);
        }
    }
    // Covers a test that leaves early on a failed ASSERT, so the command does not outlive it.
    ~Background() {
        // A pid of -1 from a failed fork must not get to kill, where it means every process the
        // caller may signal. After wait() the number may already belong to another process, hence
        // the second condition.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Blocks with no time limit and returns the raw status, to be read with WIFEXITED, WIFSIGNALED
    // and the like. Call it once: the process is reaped here, and a second call would find nothing
    // and return 0.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }
    // May be read while the command still runs; it then gives what has been written so far, which
    // is how failed assertions explain themselves.
    std::string messages() const { return readText(err_); }

private:
    std::string err_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // /proc also holds entries such as "meminfo"; a name made of digits alone is a process.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readText(entry.path().string() + "/stat");
        // pid (comm) state ppid ...: the command name may hold spaces.
        const size_t close = stat.rfind(')');
        // Also skips a process whose entry could not be read because it ended after the listing.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Waits up to `seconds` for `count` children of the command.
std::vector<pid_t> waitForChildren(pid_t parent, size_t count, double seconds = 20) {
    // Returns the last list seen, which may hold fewer than `count` when time runs out, so callers
    // assert its size. The steady clock keeps the limit right if the system time is changed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<pid_t> found;
    while ((found = childrenOf(parent)).size() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return found;
}

// Signal 0 delivers nothing and reports whether the process exists. An ended process still exists
// until its parent reaps it, and a worker whose command has died must first be reaped by whichever
// process inherits it, so this retries 200 times at 10 ms, about 2 seconds.
bool gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Linux shows POSIX shared memory as files in /dev/shm. With the error code, a folder that cannot
// be opened gives an empty set instead of an exception.
std::set<std::string> sharedMemoryObjects() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/dev/shm", ec))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> filesIn(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(CliWorkers, AWorkerKilledMidRenderEndsTheCommandAndLeavesNothing) {
    const ExampleCopy &ex = examples();
    TempDir out;
    // Taken before the command starts, so objects that belong to other programs are in both sets
    // and do not count as left behind.
    const std::set<std::string> shmBefore = sharedMemoryObjects();
    // Large enough that two one-thread workers take a good second.
    Background command({"--threads", "2", "render", ex.scene("plain_bent_mapped"), "--workers", "2",
                        "--width", "2400", "--height", "1350", "-o", out / "still.png"},
                       out);
    const std::vector<pid_t> workers = waitForChildren(command.pid(), 2);
    ASSERT_EQ(workers.size(), 2u) << command.messages();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // loaded and rendering
    ASSERT_EQ(kill(workers[1], SIGKILL), 0);
    const auto killedAt = std::chrono::steady_clock::now();
    const int status = command.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, std::chrono::seconds(2))
        << "the command went on after its worker died";
    // The exit code has meaning only after a normal exit. The worker died of a signal, yet the
    // command itself must exit by its own choice.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5); // a render worker failed
    const std::string said = command.messages();
    EXPECT_NE(said.find("render worker"), std::string::npos) << said;
    EXPECT_NE(said.find("(process " + std::to_string(workers[1]) + ")"), std::string::npos) << said;
    EXPECT_NE(said.find("killed by signal 9 (SIGKILL)"), std::string::npos) << said;
    EXPECT_NE(said.find("while rendering tile"), std::string::npos) << said;
    // No output, not even a temporary; no worker; no shared-memory object.
    EXPECT_EQ(filesIn(out.path()), (std::set<std::string>{"bg.err"}));
    // workers[0] was not signalled by the test, so its absence shows that the command ended it.
    for (const pid_t w : workers)
        EXPECT_TRUE(gone(w)) << "worker " << w << " is still there";
    EXPECT_EQ(sharedMemoryObjects(), shmBefore);
}

TEST(CliWorkers, SigintOrSigtermEndsTheWorkersAndKeepsTheFinishedFrames) {
    const ExampleCopy &ex = examples();
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir out;
        Background command({"--threads", "2", "render", ex.scene("sculpt_bend_frames"), "--workers",
                            "2", "--frames", "0-60", "--width", "200", "--height", "100",
                            "--samples", "1", "-o", out / "frame_##.png"},
                           out);
        const std::vector<pid_t> workers = waitForChildren(command.pid(), 2);
        ASSERT_EQ(workers.size(), 2u) << command.messages();
        // Once the first frame is written, interrupt.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(out / "frame_00.png") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Tells a command that never produced a frame from one that was interrupted; without this,
        // the checks below could pass on an empty folder.
        ASSERT_TRUE(fs::exists(out / "frame_00.png")) << command.messages();
        ASSERT_EQ(kill(command.pid(), sig), 0);
        const int status = command.wait();
        // The command has to die of the signal itself, not exit with a code, so that a calling
        // shell or script can see that it was interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << command.messages();
        EXPECT_EQ(WTERMSIG(status), sig);
        for (const pid_t w : workers)
            EXPECT_TRUE(gone(w)) << "worker " << w << " is still there";
        // Whole frames only, from the first on, and not all of them.
        std::set<std::string> files = filesIn(out.path());
        files.erase("bg.err");
        // Frames 0 to 60 are 61 files, so a smaller number shows that the signal arrived before
        // the range was done.
        EXPECT_LT(files.size(), 61u);
        int frame = 0;
        for (const std::string &name : files) {
            char expected[32];
            // The set is sorted and the numbers are padded to two digits, so names come in frame
            // order. A gap shows at once: with frame_00 and frame_02 present, the second name is
            // compared with frame_01 and fails. A leftover temporary file fails in the same way.
            std::snprintf(expected, sizeof expected, "frame_%02d.png", frame++);
            EXPECT_EQ(name, expected);
            // Decoding the file, beyond finding its name, shows that the frame was written as a
            // readable image of the full size.
            const Picture p = readPicture(out / name);
            EXPECT_EQ(p.width, 200) << name;
            EXPECT_EQ(p.height, 100) << name;
        }
    }
}
