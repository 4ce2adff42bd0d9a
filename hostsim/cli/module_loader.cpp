#include "hostsim/cli/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace hostsim {

namespace {
// A server list longer than this is taken as a descriptor that points at garbage.
constexpr int kMaxServers = 1024;
} // namespace

LoadedModule::LoadedModule(const std::string &path) : path_(path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw ModuleError("cannot load module '" + path + "': no such file");
    if (!S_ISREG(st.st_mode))
        throw ModuleError("cannot load module '" + path + "': not a regular file");

    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        throw ModuleError("cannot load module '" + path + "': not a loadable module (" +
                          (why ? why : "unknown error") + ")");
    }
    auto fail = [&](const std::string &why) {
        dlclose(handle_);
        handle_ = nullptr;
        throw ModuleError("cannot load module '" + path + "': " + why);
    };

    descriptor_ = static_cast<const ModuleDescriptor *>(dlsym(handle_, "_mod_descrip"));
    if (!descriptor_)
        fail("it exports no _mod_descrip");
    if (descriptor_->sysSync != MOD_SYSSYNC)
        fail("its _mod_descrip has a wrong sysSync value");
    if (descriptor_->sysVersion != MOD_SYSVER)
        fail("its _mod_descrip has an unsupported sysVersion " +
             std::to_string(descriptor_->sysVersion));
    if (!descriptor_->serverDefs)
        fail("its _mod_descrip lists no servers");

    for (int i = 0;; ++i) {
        if (i == kMaxServers)
            fail("its server list has no terminating entry");
        const ServerRecord *r = &descriptor_->serverDefs[i];
        if (!r->className && !r->name && !r->activate && !r->tagInfo)
            break;
        if (!r->className || !r->name || !r->activate)
            fail("server entry " + std::to_string(i) + " is incomplete");
        servers_.push_back(r);
    }

    if (descriptor_->startup) {
        token_ = descriptor_->startup();
        if (!token_)
            fail("its startup function failed");
    }
}

LoadedModule::~LoadedModule() {
    if (!handle_)
        return;
    if (descriptor_ && descriptor_->shutdown)
        descriptor_->shutdown(token_);
    dlclose(handle_);
}

const ServerRecord *LoadedModule::find(const std::string &className,
                                       const std::string &name) const {
    for (const ServerRecord *r : servers_)
        if (className == r->className && name == r->name)
            return r;
    return nullptr;
}

int LoadedModule::activate(const std::string &className, const std::string &name, int version,
                           GlobalFunc *global, void *local, void *serverData) const {
    const ServerRecord *r = find(className, name);
    if (!r)
        throw ModuleError("module '" + path_ + "' has no " + className + " server named '" +
                          name + "'");
    return r->activate(version, global, local, serverData);
}

std::string defaultModulePath() {
    if (const char *env = std::getenv("ONDLE_MODULE"))
        return env;
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ONDLE_DEFAULT_MODULE_NAME;
    std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) +
           ONDLE_DEFAULT_MODULE_NAME;
}

} // namespace hostsim
