/*
 * Runs one load or save of a filter file at a time on a worker thread and keeps the result until
 * the owner collects it. StartLoad and StartSave pack their arguments into a body, and Start runs
 * that body on the thread, stores its outcome under m_mutex and then calls ready. The owner
 * answers with Finish, which joins the thread and frees the object for the next job; the worker
 * itself never clears m_busy, so without Finish every later start is refused.
 */
#include "CFilterFileJob.h"

#include "database/CBankWrapper.h"
#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"
#include "trace/filter/COmnitraceFilterFile.h"

#include <exception>

CFilterFileJob::~CFilterFileJob()
{
    // Set before the join, so that a load leaves its loop at the next line; a save does not look
    // at the flag and is waited for to its end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool CFilterFileJob::StartLoad(std::string path, std::shared_ptr<const COmnitraceFilterTree> tree,
                               const CBankWrapper& bank, Ready ready)
{
    // The body shares ownership of the tree but holds the bank by reference, so the bank must
    // outlive the job.
    auto body = [this, path, tree = std::move(tree), &bank] { return Load(path, *tree, bank, m_stop); };
    return Start(std::move(body), Outcome::What::Unreadable, std::move(path), std::move(ready));
}

bool CFilterFileJob::StartSave(std::string path, std::shared_ptr<const COmnitraceFilterTree> tree,
                               std::vector<uint8_t> passByNode, Ready ready)
{
    auto body = [path, tree = std::move(tree), states = std::move(passByNode)] { return Save(path, *tree, states); };
    return Start(std::move(body), Outcome::What::SaveFailed, std::move(path), std::move(ready));
}

bool CFilterFileJob::Start(std::function<Outcome()> body, Outcome::What onThrow, std::string path, Ready ready)
{
    // Also keeps the assignment to m_thread below legal: assigning to a std::thread that is still
    // joinable ends the program.
    if (m_busy)
        return false;
    m_busy = true;
    m_thread = std::thread([this, body = std::move(body), onThrow, path = std::move(path), ready = std::move(ready)] {
        CThreadName::SetCurrent("FilterFile");
        CThreadPriority::SetCurrentBulk();
        Outcome outcome;
        try {
            outcome = body();
        } catch (const std::exception& e) {
            // An exception leaving the thread's function would end the program, so it becomes an
            // outcome of the kind the starter chose.
            outcome = {onThrow, path, e.what(), {}};
        }
        {
            std::lock_guard lock(m_mutex);
            m_outcome = std::move(outcome);
        }
        // Called after the lock is released and the outcome stored. It must not call Finish
        // itself, as the worker would then join itself.
        if (!m_stop && ready)
            ready();
    });
    return true;
}

CFilterFileJob::Outcome CFilterFileJob::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
    m_busy = false;
    std::lock_guard lock(m_mutex);
    return std::exchange(m_outcome, Outcome{});
}

CFilterFileJob::Outcome CFilterFileJob::Load(const std::string& path, const COmnitraceFilterTree& tree,
                                             const CBankWrapper& bank, const std::atomic<bool>& stop)
{
    Outcome outcome;
    outcome.path = path;
    std::string text;
    // On failure the outcome keeps its default kind, Unreadable.
    if (!COmnitraceFilterFile::ReadText(path, text, outcome.error))
        return outcome;
    const COmnitraceFilterFile::Content content = COmnitraceFilterFile::Parse(text);
    if (content.status != COmnitraceFilterFile::Status::Ok) {
        outcome.what = Outcome::What::NoHeader;
        return outcome;
    }
    outcome.passed.reserve(content.passed.size());
    for (const COmnitraceFilterFile::Line& line : content.passed) {
        if (stop)
            break;
        int reportNo = 0;
        uint32_t msgId = 0;
        if (!bank.OmnitraceNameToID(line.core, line.module, line.name, reportNo, msgId))
            continue;
        const int leaf = tree.FindLeaf(line.core, line.module, line.name);
        if (leaf >= 0)
            outcome.passed.emplace_back(leaf, msgId);
    }
    outcome.what = Outcome::What::Loaded;
    return outcome;
}

CFilterFileJob::Outcome CFilterFileJob::Save(const std::string& path, const COmnitraceFilterTree& tree,
                                             const std::vector<uint8_t>& passByNode)
{
    std::vector<COmnitraceFilterFile::Row> rows;
    rows.reserve(tree.LeafCount());
    const auto& nodes = tree.Nodes();
    for (int leaf = 0; leaf < static_cast<int>(nodes.size()); ++leaf) {
        if (!nodes[static_cast<size_t>(leaf)].leaf)
            continue;
        COmnitraceFilterFile::Row row;
        tree.PathOf(leaf, row.core, row.module, row.name);
        // A leaf beyond the end of passByNode is written as 0: with 5 flags, leaf 7 gets 0.
        row.state = static_cast<size_t>(leaf) < passByNode.size() && passByNode[static_cast<size_t>(leaf)] ? 1 : 0;
        rows.push_back(std::move(row));
    }
    Outcome outcome;
    outcome.path = path;
    outcome.what = COmnitraceFilterFile::Save(path, rows, outcome.error) ? Outcome::What::Saved
                                                                          : Outcome::What::SaveFailed;
    return outcome;
}
