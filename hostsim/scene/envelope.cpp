/*
 * Reads and edits a curve held as keys sorted by time. Evaluation scans for the two keys around a
 * time and blends them, so it depends on the order that addKey restores through sortKeys. Code
 * that changes a key's time directly must call sortKeys before evaluating again. Sorting moves
 * only the owning pointers, so key addresses survive it.
 */
#include "hostsim/scene/envelope.h"

#include <algorithm>

namespace hostsim {

double Envelope::evaluate(double time) const {
    // No keys: the envelope is flat at zero, as a freshly made curve is.
    if (keys.empty())
        return 0.0;
    if (time <= keys.front()->time)
        return keys.front()->value;
    if (time >= keys.back()->time)
        return keys.back()->value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const EnvelopeKey &b = *keys[i];
        if (time <= b.time) {
            const EnvelopeKey &a = *keys[i - 1];
            const double span = b.time - a.time;
            if (span <= 0.0)
                return b.value;
            // Keys (1, 10) and (3, 20) read at time 1.5 give s = 0.25 and the value 12.5.
            const double s = (time - a.time) / span;
            return a.value + (b.value - a.value) * s;
        }
    }
    return keys.back()->value;
}

EnvelopeKey *Envelope::addKey(double time, double value) {
    for (auto &k : keys)
        if (k->time == time) {
            k->value = value;
            return k.get();
        }
    keys.push_back(std::make_unique<EnvelopeKey>(EnvelopeKey{time, value}));
    // Taken before sorting, after which the new key may no longer be at the back.
    EnvelopeKey *added = keys.back().get();
    sortKeys();
    return added;
}

void Envelope::sortKeys() {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a->time < b->time; });
}

bool Envelope::hasKey(const EnvelopeKey *key) const {
    return key &&
           std::any_of(keys.begin(), keys.end(), [key](const auto &k) { return k.get() == key; });
}

void Envelope::removeKey(const EnvelopeKey *key) {
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [key](const auto &k) { return k.get() == key; }),
        keys.end());
}

void Envelope::copyKeysFrom(const Envelope &other) {
    if (&other == this)
        return;
    // This frees the old keys, so their addresses must not be used afterwards.
    keys.clear();
    for (const auto &k : other.keys)
        keys.push_back(std::make_unique<EnvelopeKey>(*k));
    type = other.type;
}

} // namespace hostsim
