// Walking the host's lists of records one handle at a time, as the "next"
// functions of the services do.
#ifndef HOSTSIM_SERVICES_HANDLE_LIST_H
#define HOSTSIM_SERVICES_HANDLE_LIST_H

#include <algorithm>
#include <vector>

namespace hostsim {

// The entry after `after` in list (the first one for null); null at the end
// or when `after` is not in the list.
template <class T> T *nextIn(const std::vector<T *> &list, const void *after) {
    if (!after)
        return list.empty() ? nullptr : list.front();
    auto it = std::find(list.begin(), list.end(), static_cast<const T *>(after));
    return it == list.end() || ++it == list.end() ? nullptr : *it;
}

} // namespace hostsim

#endif
