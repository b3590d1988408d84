/*
 * Turns a signal database text into the list of messages a simulated device can choose from, each
 * tagged with its kind and with whether it is a control or audio message. Load reads the key,
 * parses the text with it, takes a snapshot of the tables and fills the entries from its records.
 * Last, it resolves the ids of the messages with a special role through FindId, which needs the
 * snapshot in place. Callers receive the result as a pointer to const, so it can be shared without
 * being changed.
 */
#include "CSimCatalog.h"

#include "core/FileUtils.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "platform/CAppPaths.h"

#include <algorithm>
#include <set>

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Names the workstation reacts to; a random stream must not set them off.
const std::set<std::string, std::less<>> kControlNames = {"MV_READY",        "get_log_version",     "set_log_ctrl_ok",
                                             "mv_assert_start", "mvDumpHandshakeProc", "mvDumpUsbHandshakeProc"};

// The audio module's sample messages: a random stream must not change by their presence.
const std::set<std::string, std::less<>> kAudioNames = {
    "audioData_bf",       "audioData_af",        "audioData_ref",       "POINT_TX_AFTER_CCIO",
    "POINT_RX_AFTER_VEM", "POINT_RX_BEFORE_VEM", "POINT_TX_BEFORE_VEM", "POINT_TX_AFTER_VEM"};

} // namespace

// Only the start of the format counts, so a longer name with one of these prefixes gets the same
// kind. No prefix fits two kinds, so the order of the loops does not affect the result.
CSimCatalog::Kind CSimCatalog::KindOf(const std::string& format)
{
    for (const char* dump : {"MVTEL_DUMP", "HXNET_DUMP", "swLogDump", "swLogInternalDump"})
        if (StartsWith(format, dump))
            return KIND_DUMP;
    for (const char* text : {"MVTEL_STRING", "HXNET_STRING"})
        if (StartsWith(format, text))
            return KIND_STRING;
    for (const char* trace : {"MVTEL_TRACE", "HXNET_TRACE", "swLogPrintf", "swLogExcep", "swLogInternalPrintf"})
        if (StartsWith(format, trace))
            return KIND_TRACE;
    return KIND_OTHER;
}

std::string CSimCatalog::DefaultDatabase(int chipType)
{
    const std::string dir = CAppPaths::ProgramDir();
    for (const char* relative : {"/DB/reports.txt", "/DB/0/reports.txt", "/DB/reports-n.txt"}) {
        const std::string path = dir + relative;
        // This starting value does not decide anything: chip is compared only after ReadVersion
        // has returned a version.
        EChipType chip = CHIP_MV210;
        // A text that is missing, has no readable version or belongs to another chip family is
        // passed over, and the next place is tried.
        if (FileUtils::FileExist(path) && CDataReader::ReadVersion(path, chip) != CDataReader::kNoVersion &&
            static_cast<int>(chip) == chipType)
            return path;
    }
    return {};
}

std::shared_ptr<const CSimCatalog> CSimCatalog::Load(const std::string& database, const std::string& keyFile,
                                                      std::string& error)
{
    // The key comes first because the reader needs it before it parses the text.
    CDatabaseKey key;
    if (!CDatabaseKey::LoadFile(keyFile, key, error))
        return nullptr;
    CDataReader reader(0);
    reader.SetKey(key);
    if (!FileUtils::FileExist(database)) {
        error = "no database text " + database;
        return nullptr;
    }
    DbLoadReport report;
    if (!reader.BuildDBFromText(database, error, &report)) {
        error = database + ": " + error;
        return nullptr;
    }
    // A parse that succeeds is not enough: a file without a version section is refused even though
    // the reader raised no error.
    if (!report.versionFound) {
        error = database + " is not a database: it has no DbVersion section";
        return nullptr;
    }

    auto catalog = std::make_shared<CSimCatalog>();
    catalog->m_tables = reader.Snapshot();
    for (const auto& record : catalog->m_tables->Records()) {
        Entry entry;
        entry.record = record;
        entry.kind = KindOf(std::string(record->Format));
        // Control and audio are matched by the exact record name and are independent of the kind.
        entry.control = kControlNames.count(record->Name) > 0;
        entry.audio = kAudioNames.count(record->Name) > 0;
        catalog->m_entries.push_back(entry);
    }
    // Candidates are listed by preference and the first one the tables know wins: INTERNAL_CMD is
    // tried only when PLA_INTERNAL_CMD has no MV_READY.
    catalog->m_readyId = catalog->FindId({{"PLAT_AP", "PLA_INTERNAL_CMD", "MV_READY"},
                                          {"PLAT_AP", "INTERNAL_CMD", "MV_READY"}});
    catalog->m_versionId = catalog->FindId({{"PLAT", "PLA_STRING", "get_log_version"},
                                            {"PLAT", "PLA_INTERNAL_CMD", "get_log_version"},
                                            {"PLAT_AP", "PLA_INTERNAL_CMD", "get_log_version"},
                                            {"PLAT_AP", "INTERNAL_CMD", "get_log_version"}});
    catalog->m_logCtrlOkId = catalog->FindId({{"", "PLA_INTERNAL_CMD", "set_log_ctrl_ok"}});
    // Here the candidates differ in the message name too, so mvDumpHandshakeProc serves only when
    // mv_assert_start is not found.
    catalog->m_serialDumpId = catalog->FindId({{"PLAT_AP", "EXCEP_PRINT", "mv_assert_start"},
                                               {"PLAT_AP", "PLA_INTERNAL_CMD", "mvDumpHandshakeProc"},
                                               {"PLAT_AP", "INTERNAL_CMD", "mvDumpHandshakeProc"},
                                               {"PLAT_AP", "EXCEP_PRINT", "mvDumpHandshakeProc"}});
    catalog->m_usbDumpId = catalog->FindId({{"PLAT_AP", "PLA_INTERNAL_CMD", "mvDumpUsbHandshakeProc"},
                                            {"PLAT_AP", "INTERNAL_CMD", "mvDumpUsbHandshakeProc"},
                                            {"PLAT_AP", "EXCEP_PRINT", "mvDumpUsbHandshakeProc"}});
    return catalog;
}

const CSimCatalog::Entry* CSimCatalog::Find(uint32_t id) const
{
    // A linear search that returns the first entry with the id. The pointer leads into m_entries,
    // so it must not outlive the catalog.
    for (const Entry& entry : m_entries)
        if (entry.record->MsgId == id)
            return &entry;
    return nullptr;
}

std::string CSimCatalog::ChipName() const
{
    const std::string name = CDataReader::GetChipTypeName(Chip());
    // "MV220/310/320" becomes "MV220". Without a slash, find returns npos and substr keeps the
    // whole name.
    return name.substr(0, name.find('/'));
}

uint32_t CSimCatalog::FindId(std::initializer_list<std::initializer_list<const char*>> candidates) const
{
    // Every candidate must hold exactly three names, since they are read by position without a
    // length check. The report value is required by the call and not used.
    for (const auto& names : candidates) {
        const auto* n = names.begin();
        int report = 0;
        uint32_t id = 0;
        if (m_tables->OmnitraceNameToID(n[0], n[1], n[2], report, id))
            return id;
    }
    return kNoId;
}
