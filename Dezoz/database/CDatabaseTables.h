#pragma once
#include "EChipType.h"
#include "CRecordIndex.h"
#include "CTextBuffer.h"
#include "EnumValsRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One item of the message category tree: a message under its core (empty unless the
// chip family has cores) and module. Widgets build their trees from a list of these.
struct CategoryNode {
    std::string core;
    std::string module;
    std::string name;
    uint32_t msgId = 0;
};

// The tables of one load of a database text. A load builds a new object and never changes
// it afterwards, so any number of threads may query it while a later load builds the next.
// Every lookup answers 1/true when it finds and 0/false when it does not.
class CDatabaseTables {
public:
    using RecordPtr = std::shared_ptr<const EnumValsRecord>;
    using TextMap = std::map<std::string, std::string>; // name -> JSON line
    using EnumMembers = std::map<std::string, uint32_t>;

    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

    CDatabaseTables() = default;
    CDatabaseTables(const CDatabaseTables&) = delete;
    CDatabaseTables& operator=(const CDatabaseTables&) = delete;

    // Facts of the database text.
    uint32_t Version() const { return m_version; }
    EChipType ChipType() const { return m_chipType; }
    const std::string& BuildInfo() const { return m_buildInfo; }

    // Message definitions. FindRecord's record lives as long as the tables.
    RecordPtr GetRecord(uint32_t msgId) const;
    const EnumValsRecord* FindRecord(uint32_t msgId) const;
    int GetMaxOmnitraceIDs() const { return static_cast<int>(m_ids.Size()); }
    bool IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module, std::string& name) const;
    // The core counts only for chip families with cores; otherwise it is matched as empty.
    bool OmnitraceNameToID(std::string_view core, std::string_view module, std::string_view name,
                           int& reportNo, uint32_t& msgId) const;
    // key is "core_module_name"; selector 0 finds records whose Flag is 1, any other finds Flag 0.
    bool OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId, int selector) const;
    bool OmnitraceNameToReportline(const std::string& core, const std::string& module, const std::string& name,
                                   std::string& format) const;
    bool OmnitraceNameToReportline(const std::string& key, std::string& format) const;

    // Enumerations.
    bool GetEnumValue(const std::string& enumName, const std::string& member, uint32_t& value) const;
    bool GetEnumValue(const std::string& enumName, uint32_t value, std::string& member) const;
    bool GetEnumByName(const std::string& enumName, EnumMembers& members) const;
    int GetSigEnumValue(uint32_t value, std::string& name) const;
    bool GetSigStructName(const std::string& name, std::string& structName) const;
    bool GetCastedNvmName(const std::string& name, std::string& structName) const
    {
        return GetSigStructName(name, structName);
    }

    // JSON definition texts by name.
    const TextMap& GetStructDataStr() const { return m_structs; }
    const TextMap& GetUnionDataStr() const { return m_unions; }
    const TextMap& GetEnumDataStr() const { return m_enumTexts; }

    // The category tree (core, module, name; each first definition of a name) as a list in
    // key order, and the dense message index in that order.
    std::vector<CategoryNode> GetCategoryNodes() const;
    uint32_t GetMsgIndexFromTree(uint32_t msgId) const;
    // How many message indexes there are: one past the highest.
    int GetMsgIndexCount() const { return static_cast<int>(m_categories.size()); }

    // Whole tables, for tools that list them; the records in message id order.
    std::vector<RecordPtr> Records() const;
    const std::map<std::string, EnumMembers>& Enums() const { return m_enums; }
    const std::map<uint32_t, std::string>& SigEnums() const { return m_sigEnums; }
    const std::map<std::string, std::string>& SigStructs() const { return m_sigStructs; }

private:
    friend class CDatabaseParser;

    // The text the records' views point into (the EnumVals lines' plaintexts one after the
    // other, once the load is done) and the records in file order. RecordPtrs share it, so a
    // record outlives the tables.
    struct RecordStore {
        CTextBuffer text;
        std::vector<EnumValsRecord> records;
    };

    // Index keys. By id; by the text "core_module_name" (two records with equal texts are
    // one entry); by core, module and name, as the category tree holds them.
    struct IdKey {
        static uint64_t Hash(uint32_t id) { return id; }
        static uint64_t Hash(const EnumValsRecord& r) { return r.MsgId; }
        static bool Same(uint32_t id, const EnumValsRecord& r) { return id == r.MsgId; }
        static bool Same(const EnumValsRecord& a, const EnumValsRecord& b) { return a.MsgId == b.MsgId; }
    };
    struct JoinedKey {
        static uint64_t Hash(std::string_view key);
        static uint64_t Hash(const EnumValsRecord& r);
        static bool Same(std::string_view key, const EnumValsRecord& r);
        static bool Same(const EnumValsRecord& a, const EnumValsRecord& b);
    };
    struct NameView {
        std::string_view core, module, name;
    };
    struct NameKey {
        static uint64_t Hash(const NameView& v);
        static uint64_t Hash(const EnumValsRecord& r) { return Hash(NameView{r.Core, r.Module, r.Name}); }
        static bool Same(const NameView& v, const EnumValsRecord& r)
        {
            return v.core == r.Core && v.module == r.Module && v.name == r.Name;
        }
        static bool Same(const EnumValsRecord& a, const EnumValsRecord& b)
        {
            return Same(NameView{a.Core, a.Module, a.Name}, b);
        }
    };

    RecordPtr Record(uint32_t n) const { return RecordPtr(m_store, &m_store->records[n]); }
    const std::vector<EnumValsRecord>& Recs() const { return m_store->records; }
    // Builds the three indexes over the records (on several threads for a large table), puts
    // the categories in key order and numbers the message index in that order; an id keeps
    // its first number.
    void FinishIndexes();
    // The records marked in first (the first of every name), in file order, into m_categories.
    void ListCategories(const std::vector<uint8_t>& first);
    // Numbers the message index in category order, on `threads` threads.
    void NumberMessageIndexes(size_t threads);
    static size_t IndexThreads();

    uint32_t m_version = 0;
    EChipType m_chipType = CHIP_MV210;
    std::string m_buildInfo;

    std::shared_ptr<RecordStore> m_store = std::make_shared<RecordStore>();
    CRecordIndex<IdKey> m_ids;
    CRecordIndex<JoinedKey> m_keys;
    // The category tree: its entries by name, and their record numbers in key order.
    CRecordIndex<NameKey> m_names;
    std::vector<uint32_t> m_categories;
    // Per record: the message index of its id, for the record m_ids finds; else kNoIndex.
    std::vector<uint32_t> m_treeIndex;
    std::map<std::string, EnumMembers> m_enums;
    std::map<uint32_t, std::string> m_sigEnums;
    std::map<std::string, std::string> m_sigStructs;
    TextMap m_structs;
    TextMap m_enumTexts;
    TextMap m_unions;
};
