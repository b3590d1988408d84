#pragma once
#include "EChipType.h"
#include "EnumValsRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    // Tables for a text of that many bytes: the arena's first block fits a small text, so a
    // small load does not pay for the block a full database needs.
    explicit CDatabaseTables(size_t textBytes);
    CDatabaseTables(const CDatabaseTables&) = delete;
    CDatabaseTables& operator=(const CDatabaseTables&) = delete;

    // Facts of the database text.
    uint32_t Version() const { return m_version; }
    EChipType ChipType() const { return m_chipType; }
    const std::string& BuildInfo() const { return m_buildInfo; }

    // Message definitions.
    RecordPtr GetRecord(uint32_t msgId) const;
    int GetMaxOmnitraceIDs() const { return static_cast<int>(m_ids.size()); }
    bool IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module, std::string& name) const;
    // The core counts only for chip families with cores; otherwise it is matched as empty.
    bool OmnitraceNameToID(const std::string& core, const std::string& module, const std::string& name,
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

    // Hash indexes over the records themselves, so no key text is stored twice.
    // By key: the text "core_module_name" (two records with equal texts are one entry).
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const RecordPtr& r) const;
        size_t operator()(std::string_view key) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const RecordPtr& a, const RecordPtr& b) const;
        bool operator()(std::string_view key, const RecordPtr& r) const;
        bool operator()(const RecordPtr& r, std::string_view key) const { return (*this)(key, r); }
    };
    // By core, module and name, as the category tree holds them.
    struct NameView {
        std::string_view core, module, name;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(const RecordPtr& r) const { return (*this)(NameView{r->Core, r->Module, r->Name}); }
        size_t operator()(const NameView& v) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(const RecordPtr& a, const RecordPtr& b) const;
        bool operator()(const NameView& v, const RecordPtr& r) const;
        bool operator()(const RecordPtr& r, const NameView& v) const { return (*this)(v, r); }
    };

    // Puts the categories in key order and numbers the message index in that order; an id
    // keeps its first number.
    void FinishCategories();

    uint32_t m_version = 0;
    EChipType m_chipType = CHIP_MV210;
    std::string m_buildInfo;

    // The nodes of the record tables live in one arena, freed in one piece with the tables.
    // A record line takes about twice its text's bytes in nodes and buckets.
    static constexpr size_t kMinArenaBlock = 4 << 10;
    static constexpr size_t kMaxArenaBlock = 1 << 20;
    std::pmr::monotonic_buffer_resource m_arena{kMaxArenaBlock};
    // Nothing walks the id, key and index tables in order, so they are hash tables: a lookup
    // touches a bucket or two instead of a path of tree nodes.
    std::pmr::unordered_map<uint32_t, RecordPtr> m_ids{&m_arena};
    std::pmr::unordered_set<RecordPtr, KeyHash, KeyEqual> m_keys{&m_arena};
    // The category tree: its entries by name, and in key order once the load is done.
    std::pmr::unordered_set<RecordPtr, NameHash, NameEqual> m_names{&m_arena};
    std::pmr::vector<RecordPtr> m_categories{&m_arena};
    std::pmr::unordered_map<uint32_t, uint32_t> m_msgIndex{&m_arena};
    std::map<std::string, EnumMembers> m_enums;
    std::map<uint32_t, std::string> m_sigEnums;
    std::map<std::string, std::string> m_sigStructs;
    TextMap m_structs;
    TextMap m_enumTexts;
    TextMap m_unions;
};
