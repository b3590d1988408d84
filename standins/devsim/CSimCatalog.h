#pragma once
#include "database/CDatabaseTables.h"

#include <memory>
#include <string>
#include <vector>

// The messages a simulated device can send, read from a signal database text, so that the
// ids it sends are the ids the workstation looks up. Immutable once loaded.
class CSimCatalog {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    enum Kind { KIND_TRACE, KIND_STRING, KIND_DUMP, KIND_OTHER };
    struct Entry {
        CDatabaseTables::RecordPtr record;
        Kind kind = KIND_OTHER;
        // Messages the workstation acts on (ready, version, log control, assert, dump
        // handshakes): never sent at random, only when asked for by name.
        bool control = false;
        // Audio sample messages (the audio module's names): sent only when named, or with a
        // tone (CTraceGenerator::SetAudioTone).
        bool audio = false;
    };

    // Reads the database text with the key file; null with the reason when it cannot.
    static std::shared_ptr<const CSimCatalog> Load(const std::string& database, const std::string& keyFile,
                                                   std::string& error);
    // The program folder's database of a chip family (DB/, DB/0/ or the MV210 text
    // DB/reports-n.txt), or empty.
    static std::string DefaultDatabase(int chipType);

    EChipType Chip() const { return m_tables->ChipType(); }
    // The family's first name ("MV220" for MV220/310/320).
    std::string ChipName() const;
    uint32_t Version() const { return m_tables->Version(); }
    const CDatabaseTables& Tables() const { return *m_tables; }
    const std::vector<Entry>& Entries() const { return m_entries; }

    // Ids of the messages the workstation watches for, kNoId when the database lacks them.
    uint32_t ReadyId() const { return m_readyId; }
    uint32_t VersionId() const { return m_versionId; }
    uint32_t LogCtrlOkId() const { return m_logCtrlOkId; }
    // The signals of a crashed device's dump handshake, looked up as the workstation does.
    uint32_t SerialDumpId() const { return m_serialDumpId; }
    uint32_t UsbDumpId() const { return m_usbDumpId; }
    // The entry of an id; null when the database lacks it.
    const Entry* Find(uint32_t id) const;

    static Kind KindOf(const std::string& format);

private:
    uint32_t FindId(std::initializer_list<std::initializer_list<const char*>> candidates) const;

    std::shared_ptr<const CDatabaseTables> m_tables;
    std::vector<Entry> m_entries;
    uint32_t m_readyId = kNoId;
    uint32_t m_versionId = kNoId;
    uint32_t m_logCtrlOkId = kNoId;
    uint32_t m_serialDumpId = kNoId;
    uint32_t m_usbDumpId = kNoId;
};
