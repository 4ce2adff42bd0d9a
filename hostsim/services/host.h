// The stand-in host: the global-service function over the current scene, a
// switch per service name (to answer null, as a host without it would) and a
// log of every request, so that tests can say what the plug-in asked for.
#ifndef HOSTSIM_SERVICES_HOST_H
#define HOSTSIM_SERVICES_HOST_H

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/types.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

struct ServiceRequest {
    std::string name;
    int useMode;
    bool answered;
};

class Host {
public:
    // The new host becomes the current one; its global-service function
    // answers every standard service over its scene. Its end makes the host
    // it replaced current again.
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    static Host *current();
    // The host's global-service function, to hand to activations.
    static void *globalService(const char *name, int useMode);
    static GlobalFunc *global() { return &Host::globalService; }

    Scene &scene() { return *scene_; }
    void setScene(std::unique_ptr<Scene> scene) { scene_ = std::move(scene); }

    // Offer a service table under a name (replacing any earlier one).
    void offer(const std::string &name, void *table);
    // Answer null for a service, or for every service, until restored.
    void withhold(const std::string &name);
    void withholdAll();
    void restore(const std::string &name);
    void restoreAll();

    std::vector<ServiceRequest> requests() const;
    int requestCount(const std::string &name) const;
    void clearRequests();

private:
    void *answer(const char *name, int useMode);

    mutable std::mutex mutex_;
    std::map<std::string, void *> services_;
    std::set<std::string> withheld_;
    bool withholdAll_ = false;
    std::vector<ServiceRequest> log_;
    std::unique_ptr<Scene> scene_;
    Host *previous_ = nullptr; // the host that was current before this one
};

// Offers every service the stand-in host implements (services/standard_services.cpp).
void installStandardServices(Host &host);

} // namespace hostsim

#endif
