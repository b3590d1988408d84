#include "CLogOpener.h"

#include "CLogFolder.h"
#include "CRawLogConverter.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"

#include <cstdint>
#include <fstream>
#include <strings.h>

namespace {

bool IsRawStream(const std::string& path)
{
    return strcasecmp(FileUtils::GetExtension(path).c_str(), "bin") == 0;
}

bool IndexReadable(const std::string& log)
{
    CLogExtFile index("Logger");
    if (!index.Open(log, 0, 0))
        return false;
    index.Close();
    return true;
}

// The log's first word, its header offset, is below the first record: the writer never
// finished it (a finished log's offset names its header).
bool OffsetWordBelowFirstRecord(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t bytes[4] = {};
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    const uint32_t offset = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    return offset < COmnitraceFile::kFirstRecord;
}

} // namespace

bool CLogOpener::Open(const std::string& path, Opened& opened, std::string& error) const
{
    if (!FileUtils::FileExist(path)) {
        error = path + ": no such file";
        return false;
    }
    if (!IsRawStream(path))
        return PrepareLog(path, opened, error);
    const std::string log = m_folder.NewLogPath(FileUtils::GetTitleInPath(path));
    if (!CRawLogConverter::Convert(path, log, error, nullptr, m_progress))
        return false;
    ZLOG_INFO("converted the raw stream %s into %s", path.c_str(), log.c_str());
    return PrepareLog(log, opened, error);
}

bool CLogOpener::PrepareLog(const std::string& path, Opened& opened, std::string& error) const
{
    bool unfinished = false;
    {
        // A first look without write access: a file of another kind is never "repaired".
        COmnitraceFile look;
        if (!look.Open(path, 0, 0, 1)) {
            error = path + ": " + look.GetLastErrorText();
            return false;
        }
        if (!look.LooksLikeLog()) {
            error = path + ": is not a log file";
            return false;
        }
        unfinished = look.IsRecoveredInMemory() && OffsetWordBelowFirstRecord(path);
    }
    // Only a log whose writer never finished it is repaired, which takes write access; a
    // finished log is only read, so that opening it changes nothing on disk.
    if (unfinished) {
        COmnitraceFile repair;
        if (!repair.Open(path, 0, 0, 0)) {
            error = path + ": " + repair.GetLastErrorText();
            return false;
        }
        if (repair.WasRepaired())
            ZLOG_NOTICE("repaired the unfinished log %s", path.c_str());
        repair.Close();
    }
    COmnitraceFile log;
    if (!log.Open(path, 0, 0, 1)) {
        error = path + ": " + log.GetLastErrorText();
        return false;
    }
    // Read-only: the default device is added in memory only.
    COmnitraceFileHeaderEx* header = log.GetLogFileHeader();
    header->AddDefaultDeviceIfNone();
    opened = {};
    opened.path = path;
    for (const auto& [device, info] : header->GetDevices()) {
        opened.devices.push_back(device);
        opened.protocols.push_back(info.m_value);
    }
    log.Close();
    if (!IndexReadable(path)) {
        CLogExtFile index("Logger");
        CLogExtFile::Progress indexed;
        if (m_progress)
            indexed = [this, &path](int percent) { m_progress(LogOpenProgress::Stage::Indexing, path, percent); };
        if (!index.CreateFromLog(path, indexed)) {
            error = path + ": its index cannot be built: " + index.GetError();
            return false;
        }
        ZLOG_INFO("built the index of %s", path.c_str());
    }
    return true;
}
