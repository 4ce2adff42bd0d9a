// ondle-render: the stand-in host's command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "hostsim/host.h"
#include "hostsim/module_loader.h"

namespace {

int runInfo(const std::string &modulePath) {
    hostsim::LoadedModule module(modulePath);
    const ModuleDescriptor &d = module.descriptor();
    std::printf("module   %s\n", module.path().c_str());
    std::printf("sysSync  0x%08X  sysVersion %u  sysMachine 0x%X\n", d.sysSync, d.sysVersion,
                d.sysMachine);
    for (const ServerRecord *r : module.servers())
        std::printf("server   %-16s %s\n", r->className, r->name);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"ondle-render: loads the Ondle_NormalMap plug-in and renders with it"};
    app.require_subcommand(1);
    std::string modulePath = hostsim::defaultModulePath();
    app.add_option("--module", modulePath, "the plug-in module to load");

    CLI::App *info = app.add_subcommand("info", "list the module's servers");
    info->callback([&] { std::exit(runInfo(modulePath)); });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e);
    } catch (const std::exception &e) {
        std::cerr << "ondle-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
