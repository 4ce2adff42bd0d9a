// The records a host hands to the handler activation, wired together as a
// host would: the activation fills in the callbacks.
#ifndef ONDLE_TESTS_SUPPORT_HANDLER_RECORDS_H
#define ONDLE_TESTS_SUPPORT_HANDLER_RECORDS_H

#include "host/handler.h"

struct HandlerRecords {
    HandlerRecords() = default;
    HandlerRecords(const HandlerRecords &) = delete; // handler points into this
    HandlerRecords &operator=(const HandlerRecords &) = delete;

    LWInstanceFuncs inst{};
    LWItemFuncs item{};
    LWRenderFuncs rend{};
    LWShaderHandler handler{&inst, &item, &rend, nullptr, nullptr};
};

#endif
