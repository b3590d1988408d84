#pragma once
// Signalling of the program folder's sample database for programs that show it through the
// main window (tests and screenshot programs of the main program): a saved log written by the
// simulator's log generator, and live messages as the device link would deliver them.
// No test framework: screenshot programs use it too. Needs devsim_core.
#include "CLogGenerator.h"
#include "CSimCatalog.h"
#include "CTraceGenerator.h"
#include "trace/message/CZIRKMessage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace samplesig {

inline std::shared_ptr<const CSimCatalog> Catalog(const std::string& programDir, std::string& error)
{
    return CSimCatalog::Load(programDir + "/DB/reports.txt", programDir + "/config/dbkey", error);
}

// A finished saved log of count messages; false with the reason.
inline bool WriteLog(const std::string& programDir, const std::string& path, uint64_t count, std::string& error)
{
    auto catalog = Catalog(programDir, error);
    if (!catalog)
        return false;
    CLogGenerator::Options options;
    options.count = count;
    return CLogGenerator(catalog, options).Write(path, error);
}

// Live messages of device 0, numbered from 1.
class LiveMessages {
public:
    explicit LiveMessages(std::shared_ptr<const CSimCatalog> catalog) : m_traces(std::move(catalog), 1) {}

    std::shared_ptr<CZIRKMessage> Next()
    {
        SimMessage sim;
        m_traces.Next(sim);
        auto bytes = reinterpret_cast<unsigned char*>(sim.data.data());
        auto message = std::make_shared<CZIRKMessage>(sim.protocol, CZIRKMessage::SOURCE_DEVICE, 0, bytes,
                                                      static_cast<int>(sim.data.size()), 0, 1, 0);
        message->SetMessageNumber(++m_number);
        return message;
    }

private:
    CTraceGenerator m_traces;
    uint64_t m_number = 0;
};

} // namespace samplesig
