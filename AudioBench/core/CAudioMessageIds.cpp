/*
 * Turns the configured message names into database ids and keeps them for lookup. Resolve works on
 * locals alone and can be used by itself; Load publishes its result into the members, which
 * Contains, Ids and Signals read under the same mutex.
 */
#include "CAudioMessageIds.h"

#include "CAudioMessageNames.h"
#include "database/CBankWrapper.h"

#include <algorithm>

std::vector<uint32_t> CAudioMessageIds::Resolve(const std::vector<std::string>& names, const CBankWrapper& database,
                                                std::vector<Signal>* named)
{
    std::vector<uint32_t> ids;
    CAudioMessageNames::Name name;
    for (const std::string& text : names) {
        if (!CAudioMessageNames::Split(text, name))
            continue;
        int report = 0;
        uint32_t id = 0;
        if (!database.OmnitraceNameToID(name.owner, name.module, name.message, report, id, 1))
            continue;
        // The first name that gives an id also supplies its signal name; a later name for the same
        // id adds to neither list.
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            continue;
        ids.push_back(id);
        if (named)
            named->push_back({name.module + "__" + name.message, id});
    }
    return ids;
}

void CAudioMessageIds::Load(const std::vector<std::string>& names, const CBankWrapper& database)
{
    // Resolved before the lock is taken, so readers do not wait for the database lookups.
    std::vector<Signal> signals;
    std::vector<uint32_t> ids = Resolve(names, database, &signals);
    std::lock_guard lock(m_mutex);
    m_ids = std::move(ids);
    m_signals = std::move(signals);
}

bool CAudioMessageIds::Contains(uint32_t id) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

std::vector<uint32_t> CAudioMessageIds::Ids() const
{
    std::lock_guard lock(m_mutex);
    return m_ids;
}

std::vector<CAudioMessageIds::Signal> CAudioMessageIds::Signals() const
{
    std::lock_guard lock(m_mutex);
    return m_signals;
}
