#include "hostsim/services/host.h"

#include <atomic>
#include <mutex>

namespace hostsim {

namespace {
std::atomic<Host *> currentHost{nullptr};
// Guards the chain of hosts that each new host pushes (the current one and
// those it replaced), which only making and ending hosts changes.
std::mutex hostChainMutex;
} // namespace

Host::Host() : scene_(std::make_unique<Scene>()) {
    installStandardServices(*this);
    const std::lock_guard<std::mutex> guard(hostChainMutex);
    previous_ = currentHost.load();
    currentHost.store(this);
}

// The host this one replaced becomes current again; a host that ends while
// another replaced it leaves the chain, so that no host is ever handed back
// after it has ended.
Host::~Host() {
    const std::lock_guard<std::mutex> guard(hostChainMutex);
    if (currentHost.load() == this) {
        currentHost.store(previous_);
        return;
    }
    for (Host *h = currentHost.load(); h; h = h->previous_)
        if (h->previous_ == this) {
            h->previous_ = previous_;
            return;
        }
}

Host *Host::current() {
    return currentHost.load();
}

void *Host::globalService(const char *name, int useMode) {
    Host *host = current();
    return host && name ? host->answer(name, useMode) : nullptr;
}

void *Host::answer(const char *name, int useMode) {
    std::lock_guard<std::mutex> lock(mutex_);
    void *table = nullptr;
    if (!withholdAll_ && !withheld_.count(name)) {
        auto it = services_.find(name);
        if (it != services_.end())
            table = it->second;
    }
    log_.push_back({name, useMode, table != nullptr});
    return table;
}

void Host::offer(const std::string &name, void *table) {
    std::lock_guard<std::mutex> lock(mutex_);
    services_[name] = table;
}

void Host::withhold(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_.insert(name);
}

void Host::withholdAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    withholdAll_ = true;
}

void Host::restore(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_.erase(name);
}

void Host::restoreAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_.clear();
    withholdAll_ = false;
}

std::vector<ServiceRequest> Host::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

int Host::requestCount(const std::string &name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto &r : log_)
        n += r.name == name;
    return n;
}

void Host::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

} // namespace hostsim
