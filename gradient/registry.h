// The one texture context per loaded module through which the host learns of
// the extra gradient inputs. It is registered on the first request and
// unregistered when the module is unloaded.
#ifndef ONDLE_GRADIENT_REGISTRY_H
#define ONDLE_GRADIENT_REGISTRY_H

#include <atomic>

#include "host/texture_context.h"
#include "host/types.h"

namespace ondle {

class GradientInputRegistry {
public:
    GradientInputRegistry() = default;
    virtual ~GradientInputRegistry(); // unregisters the inputs
    GradientInputRegistry(const GradientInputRegistry &) = delete;
    GradientInputRegistry &operator=(const GradientInputRegistry &) = delete;

    // Creates the host context and adds every input of GradientInputTable to
    // it; does nothing while the host has no texture services.
    void registerInputs();
    // Destroys the host context, if there is one and the host still offers
    // its texture services.
    void unregisterInputs();

    // Forgets the context without asking the host to destroy it, as a freshly
    // loaded module has none: for a process that starts over without being
    // reloaded (the tests).
    void reset() noexcept;

    // The host's handle, null until registered. Written on the host's
    // thread while instances are created; read by render threads.
    std::atomic<LWTxtrContextID> textureContext{nullptr};
};

extern GradientInputRegistry gradientInputRegistry;

// The registered context, registering it first when it is not yet; null
// while the host has no texture services (tried again at the next call).
LWTxtrContextID gradientTextureContext();

} // namespace ondle

#endif
