#pragma once
#include "EChipType.h"
#include "EnumValsRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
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
    using NameMap = std::map<std::string, RecordPtr>;
    using ModuleMap = std::map<std::string, NameMap>;
    using CategoryTree = std::map<std::string, ModuleMap>;

    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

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

    // Categories, in core, module, name order, and the dense message index in that order.
    std::vector<CategoryNode> GetCategoryNodes() const;
    const CategoryTree& GetCategoryTree() const { return m_tree; }
    uint32_t GetMsgIndexFromTree(uint32_t msgId) const;

    // Whole tables, for tools that list them.
    const std::map<uint32_t, RecordPtr>& Records() const { return m_ids; }
    const std::map<std::string, EnumMembers>& Enums() const { return m_enums; }
    const std::map<uint32_t, std::string>& SigEnums() const { return m_sigEnums; }
    const std::map<std::string, std::string>& SigStructs() const { return m_sigStructs; }

private:
    friend class CDatabaseParser;

    // Numbers the message index in category order; an id keeps its first number.
    void NumberMessageIndex();

    uint32_t m_version = 0;
    EChipType m_chipType = CHIP_MV210;
    std::string m_buildInfo;

    std::map<uint32_t, RecordPtr> m_ids;
    std::map<std::string, RecordPtr> m_keys;
    CategoryTree m_tree;
    std::map<uint32_t, uint32_t> m_msgIndex;
    std::map<std::string, EnumMembers> m_enums;
    std::map<uint32_t, std::string> m_sigEnums;
    std::map<std::string, std::string> m_sigStructs;
    TextMap m_structs;
    TextMap m_enumTexts;
    TextMap m_unions;
};
