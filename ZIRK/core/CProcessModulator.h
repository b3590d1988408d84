#pragma once
#include "core/CThread.h"

#include <atomic>
#include <cstdint>

class IClock;
class IProcessSampler;

// The load monitor: the thread "ProcessModulator" samples the process's processor use and
// resident size every period and tells the live viewers how long to pause between two
// messages, as IMC_OMNITRACE_SIG_INTERVEL_TIME (sent, so the viewers' listeners run on this
// thread), whenever the pause changes. The pause doubles under heavy load up to kMaxPauseMs,
// halves under moderate load and drops to 0 under light load (NextPause).
//
// One instance, owned by the session: Create() starts it, Stop() ends the wait at once and
// joins. The period passes on the given clock, so a stop never waits it out.
class CProcessModulator : public CThread {
public:
    static constexpr uint32_t kPeriodMs = 5000;
    static constexpr uint32_t kFirstPauseMs = 1000;
    static constexpr uint32_t kMaxPauseMs = 8000;

    struct Step {
        uint32_t pause = 0;
        bool send = false;
        bool operator==(const Step&) const = default;
    };
    // The pause after a cycle that measured cpu percent and mem mebibytes, and whether the
    // viewers are told.
    static Step NextPause(uint32_t pause, uint32_t cpu, uint32_t mem);

    CProcessModulator(IProcessSampler& sampler, IClock& clock);
    ~CProcessModulator() override;

    // Ends the thread and joins it, however long its last cycle takes.
    void Stop();
    // The pause last sent.
    uint32_t CurrentPause() const { return m_pause.load(); }

protected:
    void Process() override;

private:
    void Cycle();

    IProcessSampler& m_sampler;
    IClock& m_clock;
    std::atomic<uint32_t> m_pause{0};
};
