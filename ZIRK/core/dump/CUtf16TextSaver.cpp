/*
 * Hands path and text pairs from callers to one worker thread, which converts each text and
 * replaces its file with the lock released. Save pushes under m_mutex and wakes Loop; Loop queues
 * an Outcome before it calls m_done, so the callback's receiver can fetch it with TakeOutcome. The
 * same mutex guards both queues, m_running and m_quit.
 */
#include "CUtf16TextSaver.h"

#include "platform/CReplacingFile.h"
#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"

CUtf16TextSaver::CUtf16TextSaver(Done done) : m_done(std::move(done)), m_thread([this] { Loop(); }) {}

CUtf16TextSaver::~CUtf16TextSaver()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CUtf16TextSaver::Save(std::string path, std::string utf8Text)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(std::move(path), std::move(utf8Text));
    }
    m_wake.notify_all();
}

bool CUtf16TextSaver::TakeOutcome(Outcome& outcome)
{
    std::lock_guard lock(m_mutex);
    if (m_outcomes.empty())
        return false;
    outcome = std::move(m_outcomes.front());
    m_outcomes.pop_front();
    return true;
}

bool CUtf16TextSaver::Busy() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.empty() || m_running > 0;
}

std::string CUtf16TextSaver::FileBytes(const std::string& utf8Text)
{
    std::string bytes = "\xFF\xFE";
    CTextCodec::AppendUtf16LE(utf8Text, bytes);
    return bytes;
}

void CUtf16TextSaver::Loop()
{
    CThreadName::SetCurrent("DumpTextSave");
    CThreadPriority::SetCurrentBulk();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return; // quit with nothing left
        auto [path, text] = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted before the lock is released, so Busy stays true while the save sits in neither
        // queue.
        ++m_running;
        lock.unlock();
        Outcome outcome;
        outcome.path = path;
        outcome.saved = CReplacingFile::ReplaceWith(path, FileBytes(text), CReplacingFile::ModeRule::keepOld,
                                                    &outcome.error);
        lock.lock();
        m_outcomes.push_back(std::move(outcome));
        --m_running;
        lock.unlock();
        // Called unlocked, so the callback may itself call Save, Busy or TakeOutcome without
        // deadlocking on m_mutex.
        if (m_done)
            m_done();
        lock.lock();
    }
}
