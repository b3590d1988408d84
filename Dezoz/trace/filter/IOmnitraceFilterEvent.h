#pragma once
#include <cstdint>

// Told of changes to an omnitrace filter's pass flags (the message filter dialog). Called
// synchronously on the thread that made the change, possibly under the filter manager's
// lock: a listener must not call back into the manager.
class IOmnitraceFilterEvent {
public:
    virtual ~IOmnitraceFilterEvent() = default;
    // One message's flag was set.
    virtual void OnFilterChanged(uint32_t msgId, int pass) = 0;
    // The whole table should be read again; the filters themselves never call it.
    virtual void OnFilterTableReloaded() = 0;
    // Every flag was set to pass (1) or cleared (0).
    virtual void OnAllFiltersChanged(int pass) = 0;
};
