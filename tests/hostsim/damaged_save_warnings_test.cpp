// A damaged save either loads to what the sound one loads, or the host's
// reader has a problem to tell (and --strict refuses it): for every way of
// cutting a real save short, and for every digit of it turned into a
// letter, which no number can take in. (A digit turned into another digit is
// another sound save, which no reader can tell from the first.)
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>

#include "fuzz/instance_load_entry.h"
#include "hostsim/io/block_io.h"
#include "hostsim/services/host_records.h"

namespace {

struct Outcome {
    std::string saved; // what the instance saves after the load
    std::optional<hostsim::BlockIssue> problem;
};

// Loads `bytes` as the scene builder does (the host's image records may go
// unread) into a fresh instance.
Outcome load(int mode, const std::string &bytes) {
    ondlefuzz::InstanceHost h;
    hostsim::BlockReader reader(mode, bytes);
    reader.allowUnread(hostsim::imageRecordBlock());
    ondle::shaderLoad(h.instance(), reader.state());
    return {h.save(mode), reader.problem()};
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

} // namespace

TEST(DamagedSaveWarnings, EveryCutAndEveryMalformedNumberThatChangesTheDataIsTold) {
    for (const int mode : {LWIO_SCENE, LWIO_OBJECT}) {
        SCOPED_TRACE(mode == LWIO_SCENE ? "text" : "binary");
        const std::string save = ondlefuzz::knownSave(mode);
        const Outcome sound = load(mode, save);
        ASSERT_FALSE(sound.problem) << hostsim::describe(*sound.problem);
        ASSERT_EQ(sound.saved, save);

        std::vector<std::string> damaged;
        for (std::size_t n = 0; n < save.size(); ++n)
            if (mode == LWIO_OBJECT || trimmed(save.substr(0, n)) != trimmed(save))
                damaged.push_back(save.substr(0, n));
        if (mode == LWIO_SCENE)
            for (std::size_t i = 0; i < save.size(); ++i)
                if (std::isdigit(static_cast<unsigned char>(save[i]))) {
                    std::string d = save;
                    d[i] = 'x';
                    damaged.push_back(d);
                }
        long told = 0;
        for (const std::string &d : damaged) {
            const Outcome o = load(mode, d);
            if (o.problem) {
                ++told;
                continue;
            }
            EXPECT_EQ(o.saved, save) << "changed without a word: damaged at byte "
                                     << std::mismatch(d.begin(), d.end(), save.begin()).first -
                                            d.begin()
                                     << " of " << d.size();
        }
        std::cout << damaged.size() << " damaged saves, " << told
                  << " with a problem told (refused under --strict)\n";
    }
}
