// The one map from a failure to the command's exit code and message.
#include "hostsim/cli/exit_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/cli/module_loader.h"
#include "hostsim/cli/output_checks.h"
#include "hostsim/io/atomic_file.h"
#include "hostsim/io/frame_sequence.h"
#include "hostsim/io/image_library.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/json_scene.h"

using namespace hostsim;

namespace {

// A template, so that the throw below uses the error's own type; through a base class reference it
// would copy only the base part, and the failure's kind could be lost. Stderr is captured even
// when the caller wants no message, which keeps the text out of the test's output.
template <typename Error> int codeOf(const Error &error, std::string *message = nullptr) {
    ::testing::internal::CaptureStderr();
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    const int code = runCommand([&]() -> int { throw error; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (message)
        *message = err;
    return code;
}

} // namespace

TEST(ExitCodes, EachKindHasACodeOfItsOwnAndTheDocumentedOnes) {
    EXPECT_EQ(exitCode(FailureKind::BadInput), 1);
    EXPECT_EQ(exitCode(FailureKind::Module), 2);
    EXPECT_EQ(exitCode(FailureKind::Output), 3);
    EXPECT_EQ(exitCode(FailureKind::OutOfMemory), 4);
    // Follows the shell convention of 128 plus the signal number, here 2 for SIGINT.
    EXPECT_EQ(exitCode(FailureKind::Interrupted), 130);
}

TEST(ExitCodes, EveryFailureOfTheHostEndsWithItsKindsCodeAndItsMessage) {
    struct Case {
        const char *name;
        int code;
        // Each row throws a different type, so the call to codeOf is wrapped in a function of one
        // signature that the loop can run.
        std::function<int(std::string *)> fail;
    };
    const std::vector<Case> cases = {
        {"scene file", 1, [](std::string *m) { return codeOf(SceneFileError("s.json: bad"), m); }},
        {"frame range", 1, [](std::string *m) { return codeOf(FrameRangeError("--frames x"), m); }},
        {"image name", 1,
         [](std::string *m) {
             // The kind is given explicitly here and yields 1; the same error built without one,
             // in the "image write" row, yields 3.
             return codeOf(ImageWriteError("a.tga: unknown", FailureKind::BadInput), m);
         }},
        {"plug-in module", 2, [](std::string *m) { return codeOf(ModuleError("m.p: gone"), m); }},
        {"image module", 2,
         [](std::string *m) { return codeOf(ImageLibraryError("cannot load the image"), m); }},
        {"image write", 3,
         [](std::string *m) { return codeOf(ImageWriteError("o.png: full"), m); }},
        {"file write", 3, [](std::string *m) { return codeOf(FileWriteError("o.png: full"), m); }},
        {"output check", 3,
         [](std::string *m) { return codeOf(OutputCheckError("o.png: an input"), m); }},
        {"out of memory", 4, [](std::string *m) { return codeOf(std::bad_alloc(), m); }},
        {"interrupted", 130,
         [](std::string *m) { return codeOf(Failure(FailureKind::Interrupted, "stopped"), m); }},
        {"anything else", 1, [](std::string *m) { return codeOf(std::runtime_error("odd"), m); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        EXPECT_EQ(c.fail(&message), c.code);
        // One line, the program's name first.
        EXPECT_EQ(message.rfind("ondle-render: ", 0), 0u) << message;
        // The first newline must also be the last character, so the message is exactly one
        // finished line. For "ondle-render: out of memory" and its newline, 28 characters, that is
        // index 27. Empty output is caught by the prefix check above.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    }
    std::string message;
    // The text is fixed by the command, since what() of std::bad_alloc differs between standard
    // libraries. The scene error's own text, in contrast, follows the prefix unchanged.
    codeOf(std::bad_alloc(), &message);
    EXPECT_EQ(message, "ondle-render: out of memory\n");
    codeOf(SceneFileError("s.json: bad"), &message);
    EXPECT_EQ(message, "ondle-render: s.json: bad\n");
}

TEST(ExitCodes, ASuccessPassesItsCodeThrough) {
    // Nothing is thrown, so the result comes from the callable itself and not from the failure
    // map.
    EXPECT_EQ(runCommand([] { return 0; }), 0);
}
