/*
 * Declares the IClock implementation whose single shared object Instance creates on first use, in
 * a thread-safe way.
 */
#pragma once
#include "IClock.h"

// The steady clock of the machine.
class CSteadyClock final : public IClock {
public:
    static CSteadyClock& Instance();

    uint64_t NowMs() override;
    bool Sleep(uint32_t ms, CEvent* stop = nullptr) override;
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) override;
};
