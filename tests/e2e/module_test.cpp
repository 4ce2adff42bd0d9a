// The built module as a host sees it: descriptor, servers, startup and the
// handler activation, all through the module loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/services/host.h"

using hostsim::Host;
using hostsim::LoadedModule;

TEST(Module, DescriptorAndServers) {
    LoadedModule module(ONDLE_MODULE_PATH);
    const ModuleDescriptor &d = module.descriptor();
    EXPECT_EQ(d.sysSync, 0x04121994u);
    EXPECT_EQ(d.sysVersion, 3u);
    EXPECT_EQ(d.sysMachine, 0x300u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(module.startupToken()), 4u);

    // Asserted, not expected, because the lines below index both entries.
    ASSERT_EQ(module.servers().size(), 2u);
    EXPECT_STREQ(module.servers()[0]->className, "ShaderHandler");
    EXPECT_STREQ(module.servers()[1]->className, "ShaderInterface");
    // The two servers share one name, so the class name is what tells them apart; activate()
    // therefore takes both.
    for (const ServerRecord *r : module.servers()) {
        EXPECT_STREQ(r->name, "Ondle_NormalMap");
        EXPECT_EQ(r->tagInfo, nullptr);
    }
    // The server list carries no count. A record with all four fields null ends it, here right
    // after the two real entries.
    const ServerRecord &end = d.serverDefs[2];
    EXPECT_TRUE(!end.className && !end.name && !end.activate && !end.tagInfo);
}

namespace {

// The function tables and the handler that points to them sit in one block, so a single memcmp
// covers everything an activation could write.
struct HandlerRecord {
    LWInstanceFuncs inst;
    LWItemFuncs item;
    LWRenderFuncs rend;
    LWShaderHandler handler;

    explicit HandlerRecord(bool withItem) {
        // Fills the block with a recognisable non-null pattern, so a slot that was not written can
        // be told from one set to null. It must come before the pointers are set, or it would
        // overwrite them.
        std::memset(this, 0xA5, sizeof *this);
        handler.inst = &inst;
        // Null stands for a host that offers no item functions; the `item` member then keeps its
        // pattern.
        handler.item = withItem ? &item : nullptr;
        handler.rend = &rend;
    }
};

} // namespace

TEST(Module, HandlerActivationRejectsOtherVersionsUntouched) {
    Host host;
    LoadedModule module(ONDLE_MODULE_PATH);
    // The numbers on either side of 4, the version that the next test activates with success.
    for (int version : {3, 5}) {
        HandlerRecord rec(true), before(true);
        // Each record holds pointers into itself, so two fresh ones differ. Copying the bytes
        // makes them equal, and any later difference comes from the activation.
        std::memcpy(&before, &rec, sizeof rec);
        EXPECT_EQ(module.activate("ShaderHandler", "Ondle_NormalMap", version, Host::global(),
                                  &rec.handler),
                  1);
        EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
    }
    // A refused version must be turned away before any host service is asked for.
    EXPECT_TRUE(host.requests().empty());
}

TEST(Module, HandlerActivationFillsSlotsAndFetchesThreeServices) {
    Host host;
    LoadedModule module(ONDLE_MODULE_PATH);
    for (bool withItem : {true, false}) {
        SCOPED_TRACE(withItem ? "with item functions" : "without item functions");
        // Clears the log for each pass, so the count of three below belongs to one activation.
        host.clearRequests();
        HandlerRecord rec(withItem);
        void *const sentinel = rec.inst.priv;
        ASSERT_EQ(module.activate("ShaderHandler", "Ondle_NormalMap", 4, Host::global(),
                                  &rec.handler),
                  0);
        EXPECT_EQ(rec.inst.priv, sentinel); // the host's own slot is left alone
        void *slots[] = {reinterpret_cast<void *>(rec.inst.create),
                         reinterpret_cast<void *>(rec.inst.destroy),
                         reinterpret_cast<void *>(rec.inst.copy),
                         reinterpret_cast<void *>(rec.inst.load),
                         reinterpret_cast<void *>(rec.inst.save),
                         reinterpret_cast<void *>(rec.inst.descln),
                         reinterpret_cast<void *>(rec.rend.init),
                         reinterpret_cast<void *>(rec.rend.cleanup),
                         reinterpret_cast<void *>(rec.rend.newTime),
                         reinterpret_cast<void *>(rec.handler.evaluate),
                         reinterpret_cast<void *>(rec.handler.flags)};
        HandlerRecord pattern(true);
        // Every byte of the pattern is the same, so one unwritten slot serves as the comparison
        // value for all of them.
        void *garbage = reinterpret_cast<void *>(pattern.inst.create);
        for (void *s : slots) {
            EXPECT_NE(s, nullptr);
            EXPECT_NE(s, garbage);
        }
        // Without item functions the module has no pointer to this table, so its slots rightly
        // keep the pattern and are not checked.
        if (withItem) {
            EXPECT_NE(reinterpret_cast<void *>(rec.item.useItems), garbage);
            EXPECT_NE(reinterpret_cast<void *>(rec.item.changeID), garbage);
        }
        const auto requests = host.requests();
        // The order is checked as well as the names, and the size is asserted first because the
        // entries are indexed.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].name, "LW Item Info 3");
        EXPECT_EQ(requests[1].name, "LW Object Info 3");
        EXPECT_EQ(requests[2].name, "Surface Functions 2");
        for (const auto &r : requests)
            EXPECT_EQ(r.useMode, 0);
    }
}

TEST(ModuleLoader, ClearErrorsForBadFiles) {
    const std::string missing = "/nonexistent/Ondle_NormalMap.p";
    try {
        LoadedModule m(missing);
        FAIL() << "loaded a missing file";
    } catch (const hostsim::ModuleError &e) {
        EXPECT_NE(std::string(e.what()).find("no such file"), std::string::npos);
    }
    // A file that is not a module at all.
    const std::string notModule = std::string(ONDLE_SOURCE_DIR) + "/CMakeLists.txt";
    // The variable needs its name `m`: LoadedModule(notModule) as a statement would declare a new
    // variable called notModule instead of loading the file.
    EXPECT_THROW(LoadedModule m(notModule), hostsim::ModuleError);
    // A shared library without a descriptor.
    EXPECT_THROW(LoadedModule m("/lib/x86_64-linux-gnu/libm.so.6"), hostsim::ModuleError);
}
