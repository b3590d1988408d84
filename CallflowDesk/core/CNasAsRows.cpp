/*
 * Queues rows from one thread for another to take in batches, and writes such rows with their
 * ASN.1 payloads to a text file. Adding a row puts it in the journal, if one is kept, and in the
 * queue under the same lock, so both hold the same order. ClearRows raises the generation, which
 * Take reports and Journal checks. Save is static and touches none of this state, working only on
 * the batches and journal handed to it.
 */
#include "CNasAsRows.h"

#include "CCallflowTextFile.h"
#include "database/ASN1PKG.h"
#include "database/CBankWrapper.h"
#include "platform/CReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

void CNasAsRows::AddRow(const std::string& index, const std::string& ueTime, const std::string& message,
                        const std::string& pcTime, uint32_t color)
{
    AddMadeRow(std::make_shared<const NasAsRow>(NasAsRow::kNoMessageId, index, ueTime, message, color, pcTime, ""));
}

void CNasAsRows::AddMadeRow(NasAsRowPtr row)
{
    std::lock_guard lock(m_mutex);
    // Before the push, which moves the row away.
    if (m_journal)
        m_journal->Append(*row);
    m_queue.push_back(std::move(row));
}

void CNasAsRows::AddMadeRows(std::span<NasAsRowPtr> rows)
{
    std::lock_guard lock(m_mutex);
    // Reserving only what is needed would reallocate on many calls, so the capacity at least
    // doubles: with 90 of 100 places used and 20 rows coming, 110 are needed and 200 are reserved.
    if (const size_t needed = m_queue.size() + rows.size(); needed > m_queue.capacity())
        m_queue.reserve(std::max(needed, 2 * m_queue.capacity()));
    for (NasAsRowPtr& row : rows) {
        if (m_journal)
            m_journal->Append(*row);
        m_queue.push_back(std::move(row)); // room was made: no throw once the journal has it
    }
}

void CNasAsRows::ClearRows()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    ++m_generation;
    if (m_keepJournal)
        m_journal = std::make_shared<CNasAsJournal>(); // a save still reading the old one keeps it
}

void CNasAsRows::KeepJournal()
{
    std::lock_guard lock(m_mutex);
    // A repeated call keeps the current journal and its rows.
    if (!m_keepJournal)
        m_journal = std::make_shared<CNasAsJournal>();
    m_keepJournal = true;
}

std::shared_ptr<CNasAsJournal> CNasAsRows::Journal(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    // After a clear the new journal no longer matches the rows the caller lists, so an older
    // generation gets null.
    return generation == m_generation ? m_journal : nullptr;
}

std::vector<NasAsRowPtr> CNasAsRows::Take(uint64_t& generation)
{
    std::lock_guard lock(m_mutex);
    generation = m_generation;
    return std::exchange(m_queue, {});
}

bool CNasAsRows::Save(const std::string& path, const NasAsSaveRows& rows, const CBankWrapper& database, int& error,
                      std::string& reason)
{
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec)) {
        error = path.empty() ? ENOENT : EISDIR;
        reason = path.empty() ? "the path is empty" : path + " is a folder";
        return false;
    }
    CReplacingFile file;
    if (!file.Open(path)) {
        error = file.GetErrno();
        reason = file.GetError();
        return false;
    }
    std::string block;
    bool written = true;
    // Rows without a numeric index or a payload are left out. Once a write has failed, further
    // calls do nothing, which matters because the journal's Read cannot be ended from here.
    const auto write = [&](const NasAsRow& row) {
        uint64_t number = 0;
        if (!written || !CCallflowTextFile::ParseIndex(row.Index(), number))
            return;
        const auto payload = database.GetASN1Data(number);
        if (!payload)
            return;
        block.append(std::to_string(number)).append(", ").append(row.UeTime()).append(", ").append(row.PcTime());
        block.append(", ").append(row.Message()).append(", ");
        CCallflowTextFile::AppendHex(payload->data.get(), payload->length, block);
        block += "\r\n";
        // Lines are gathered to about 1 MiB per write; the remainder goes out after the loops.
        if (block.size() >= (1u << 20)) {
            written = file.Write(block);
            block.clear();
        }
    };
    std::string earlierLost;
    if (rows.earlierRows > 0 && !rows.earlier)
        earlierLost = "the earlier rows were not kept";
    else if (rows.earlierRows > 0)
        rows.earlier->Read(rows.earlierRows, write, earlierLost);
    for (const NasAsBatch& batch : rows.batches) {
        for (size_t i = 0; batch && i < batch->size() && written; ++i) {
            if ((*batch)[i])
                write(*(*batch)[i]);
        }
    }
    if (!written || !file.Write(block) || !file.Commit()) {
        error = file.GetErrno();
        reason = file.GetError();
        return false;
    }
    // Checked after the commit, so the file with the rows that could be read is in place even
    // though the save reports EIO.
    if (!earlierLost.empty()) {
        error = EIO;
        reason = path + ": " + earlierLost;
        return false;
    }
    return true;
}
