// Replays the fuzz corpus of the instance's load path, and the damaged forms
// of a fresh real save, through the fuzz target's own entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/instance_load_entry.h"

namespace {

void run(const std::string &input) {
    ondlefuzz::loadInstanceInput(reinterpret_cast<const std::uint8_t *>(input.data()),
                                 input.size());
}

const std::filesystem::path kCorpus =
    std::filesystem::path(ONDLE_SOURCE_DIR) / "fuzz" / "corpus" / "instance_load";

} // namespace

TEST(InstanceLoadCorpus, EveryCorpusFileLoadsSafely) {
    // Regenerates the seeds from the current code when asked to.
    if (std::getenv("ONDLE_WRITE_SEEDS")) {
        std::filesystem::create_directories(kCorpus);
        for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
            std::ofstream out(kCorpus / (mode == LWIO_SCENE ? "seed_text" : "seed_binary"),
                              std::ios::binary);
            out << ondlefuzz::withModeByte(mode, ondlefuzz::knownSave(mode));
        }
    }
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kCorpus)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        run(input);
        ++files;
    }
    EXPECT_GE(files, 2); // at least the two real saves
}

TEST(InstanceLoadCorpus, RealSavesRestoreTheInstanceAndSurviveDamage) {
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        const std::string save = ondlefuzz::knownSave(mode);
        {
            ondlefuzz::InstanceHost h;
            h.load(mode, save);
            EXPECT_EQ(h.shader().mode, ondle::kModeCreateMap);
            EXPECT_EQ(h.save(mode), save); // everything came back
        }
        const std::string input = ondlefuzz::withModeByte(mode, save);
        for (std::size_t n = 0; n < input.size(); n += 1 + n / 64)
            run(input.substr(0, n));
        // One bit of every byte after the mode byte, a different one each time.
        for (std::size_t n = 1; n < input.size(); ++n) {
            std::string flipped = input;
            flipped[n] = static_cast<char>(flipped[n] ^ (1 << (n % 8)));
            run(flipped);
        }
    }
}
