#pragma once
#include "core/CLog.h"

#include <exception>
#include <memory>

// Marks a module's entry point (Init, LoadPane, Term, ...) for export; the module's EXPORTS in
// its CMakeLists.txt decide which of them the library shows.
#define ZIRK_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The one shape of a module's entry points. Its Init makes the module's registration object
// once (Manager::Compose: the module's composition point, the only place that looks up the
// process's singletons) and lets it register its document template and toolbar with the main
// window (Manager::Register); its Term, where the module has one, lets it take back what it
// registered (Manager::Unregister). The object lives until the library is unloaded, since the
// host deletes the module's windows, which refer to it, after Term.
//
// Manager provides: kName, static std::unique_ptr<Manager> Compose(), bool Register(), and
// void Unregister() when the module exports Term.
// Each module library has its own; user-interface thread only.
template <class Manager>
class CModuleEntry {
public:
    // 1 when the module is registered; the same answer again once it was made. A module that
    // could not be made (an exception, logged) is tried again at the next call.
    static int Init()
    {
        Slot& slot = Held();
        if (slot.manager)
            return slot.result;
        try {
            slot.manager = Manager::Compose();
            slot.result = slot.manager->Register() ? 1 : 0;
        } catch (const std::exception& e) {
            ZLOG_ERROR("%s cannot start: %s", Manager::kName, e.what());
            slot.result = 0;
        }
        return slot.result;
    }
    static int Term()
    {
        if (Manager* manager = Get())
            manager->Unregister();
        return 1;
    }
    // The module's registration object; null before Init.
    static Manager* Get() { return Held().manager.get(); }

private:
    struct Slot {
        std::unique_ptr<Manager> manager;
        int result = 0;
    };
    static Slot& Held()
    {
        static Slot slot;
        return slot;
    }
};
