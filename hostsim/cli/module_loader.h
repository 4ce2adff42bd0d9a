// Loads a plug-in module from disk as a host does: dlopen, the exported
// _mod_descrip, startup, activation of its servers, shutdown and unload.
#ifndef HOSTSIM_CLI_MODULE_LOADER_H
#define HOSTSIM_CLI_MODULE_LOADER_H

#include <string>
#include <vector>

#include "host/module.h"
#include "hostsim/base/failure.h"

namespace hostsim {

class ModuleError : public Failure {
public:
    explicit ModuleError(const std::string &message) : Failure(FailureKind::Module, message) {}
};

class LoadedModule {
public:
    // Throws ModuleError naming the file: missing, not a module, no or a
    // wrong descriptor, or a startup that failed.
    explicit LoadedModule(const std::string &path);
    ~LoadedModule(); // shutdown, then unload
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    const std::string &path() const { return path_; }
    const ModuleDescriptor &descriptor() const { return *descriptor_; }
    void *startupToken() const { return token_; }

    // The server records before the all-null terminator.
    const std::vector<const ServerRecord *> &servers() const { return servers_; }
    const ServerRecord *find(const std::string &className, const std::string &name) const;

    // Calls the server's activation; throws ModuleError when there is no such server.
    int activate(const std::string &className, const std::string &name, int version,
                 GlobalFunc *global, void *local, void *serverData = nullptr) const;

private:
    std::string path_;
    void *handle_ = nullptr;
    const ModuleDescriptor *descriptor_ = nullptr;
    void *token_ = nullptr;
    std::vector<const ServerRecord *> servers_;
};

// The module next to the running executable, or the ONDLE_MODULE environment override.
std::string defaultModulePath();

} // namespace hostsim

#endif
