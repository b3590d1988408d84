#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CBankWrapper;

// The omnitrace message ids of the audio messages: a message is captured when its id is
// here. Built from the audio message names with the signal database, in the names' order and
// without duplicates, so two names of one message give one id. Beside each id its signal
// name "module__message", for the playback dialog's list of kinds.
//
// Threading: Load on the user-interface thread, the reads from any thread (the capture
// worker), all under the ids' mutex.
class CAudioMessageIds {
public:
    struct Signal {
        std::string name;
        uint32_t id = 0;
        bool operator==(const Signal&) const = default;
    };

    // The ids the database gives the names; a name of fewer than three fields or one the
    // database does not know is left out. Signals, when given, gets one entry per id.
    static std::vector<uint32_t> Resolve(const std::vector<std::string>& names, const CBankWrapper& database,
                                         std::vector<Signal>* signalList = nullptr);

    void Load(const std::vector<std::string>& names, const CBankWrapper& database);
    bool Contains(uint32_t id) const;
    std::vector<uint32_t> Ids() const;
    std::vector<Signal> Signals() const;

private:
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_ids;
    std::vector<Signal> m_signals;
};
