// The built module exports exactly one symbol of its own: the descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

TEST(ModuleExports, OnlyTheDescriptorIsDefinedInTheDynamicSymbolTable) {
    const std::string command = std::string("nm -D --defined-only '") + ONDLE_MODULE_PATH + "'";
    // With pclose as the deleter the pipe is closed even when an assertion returns early.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe) << command;
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream in(line);
        std::string address, kind, name;
        // Keeps nm's type letter with the name, so the last check also requires the descriptor to
        // be initialised data and not a function. Lines with fewer than three fields are skipped.
        if (in >> address >> kind >> name)
            symbols.push_back(kind + " " + name);
    }
    ASSERT_EQ(symbols.size(), 1u) << "exported: " << ::testing::PrintToString(symbols);
    EXPECT_EQ(symbols[0], "D _mod_descrip");
}
