#include "CNasAsRows.h"

#include "CCallflowTextFile.h"
#include "database/ASN1PKG.h"
#include "database/CBankWrapper.h"
#include "platform/CReplacingFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

void CNasAsRows::AddRow(const std::string& index, const std::string& ueTime, const std::string& message,
                        const std::string& pcTime, uint32_t color)
{
    auto row = std::make_shared<const NasAsRow>(NasAsRow{index, ueTime, message, pcTime, color});
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(row));
}

void CNasAsRows::ClearRows()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    ++m_generation;
}

std::vector<NasAsRowPtr> CNasAsRows::Take(uint64_t& generation)
{
    std::lock_guard lock(m_mutex);
    generation = m_generation;
    return std::exchange(m_queue, {});
}

bool CNasAsRows::Save(const std::string& path, const std::vector<NasAsBatch>& batches,
                      const CBankWrapper& database, int& error, std::string& reason)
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
    for (const NasAsBatch& batch : batches) {
        if (!batch)
            continue;
        for (const NasAsRowPtr& row : *batch) {
            uint64_t number = 0;
            if (!row || !CCallflowTextFile::ParseIndex(row->index, number))
                continue;
            const auto payload = database.GetASN1Data(number);
            if (!payload)
                continue;
            block += std::to_string(number) + ", " + row->ueTime + ", " + row->pcTime + ", " + row->message + ", ";
            CCallflowTextFile::AppendHex(payload->data.get(), payload->length, block);
            block += "\r\n";
            if (block.size() >= (1u << 20)) {
                written = file.Write(block);
                block.clear();
                if (!written)
                    break;
            }
        }
        if (!written)
            break;
    }
    if (!written || !file.Write(block) || !file.Commit()) {
        error = file.GetErrno();
        reason = file.GetError();
        return false;
    }
    return true;
}
