#pragma once
#include "core/CThread.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSueEnum;
class CSueStruct;
class CSueUnion;

// The structure decoding library's shared state: the caches of parsed types, the decoding
// switches and the tool-tip texts. One per deliverable; used on one thread (it takes no
// locks), only its creation is thread-safe. The thread base is kept for its name; the
// thread is never started.
class CSueDataManager : public CThread {
public:
    using StructMap = std::map<std::string, std::shared_ptr<CSueStruct>>;
    using EnumMap = std::map<std::string, std::shared_ptr<CSueEnum>>;
    using UnionMap = std::map<std::string, std::shared_ptr<CSueUnion>>;
    using TipMap = std::map<std::string, std::string>;

    static CSueDataManager& Instance();

    StructMap* GetStructsMap() { return &m_mapStructs; }
    EnumMap* GetEnumsMap() { return &m_mapEnums; }
    UnionMap* GetUnionsMap() { return &m_mapUnions; }
    // Empties the three caches (tips stay).
    void ClearTables();

    // The cached structure itself, or with copy a new copy of it; empty when not cached.
    std::shared_ptr<CSueStruct> FindStructure(const std::string& name, bool copy);
    std::shared_ptr<CSueStruct> FindStructByName(const std::string& name) { return FindStructure(name, false); }
    std::shared_ptr<CSueUnion> FindUnionByName(const std::string& name) const;
    // By the enumeration's name or by a member's display name "member  (Enum)".
    std::shared_ptr<CSueEnum> FindEnumByName(const std::string& name) const;
    // Byte width of a value of the enumeration: 1, 2 or 4.
    static int FindEnumSize(const CSueEnum& enumeration);

    std::string GetTips(const std::string& key) const;
    void SetTips(const TipMap& tips) { m_mapTips = tips; }

    bool IsCurrUpdate() const { return m_bCurrUpdate; }
    bool IsLoadDefault() const { return m_bLoadDefault; }
    // Set by the decode calls: re-use of existing elements, and their load-default argument.
    void SetCurrUpdate(bool on) { m_bCurrUpdate = on; }
    void SetLoadDefault(bool on) { m_bLoadDefault = on; }
    void SetFixedParamSize(bool on) { m_bFixedParamSize = on; }
    bool GetFixedParamSize() const { return m_bFixedParamSize; }

    // Marks a type as being built (or read) for the scope; false when it already is, i.e.
    // the type contains itself through some chain of members.
    class TypeScope {
    public:
        TypeScope(std::set<std::string>& open, std::string key);
        ~TypeScope();
        TypeScope(const TypeScope&) = delete;
        TypeScope& operator=(const TypeScope&) = delete;
        bool Entered() const { return m_entered; }

    private:
        std::set<std::string>& m_open;
        std::string m_key;
        bool m_entered;
    };
    std::set<std::string>& TypesBeingBuilt() { return m_typesBuilding; }
    std::set<std::string>& TypesBeingRead() { return m_typesReading; }

    CSueDataManager();
    ~CSueDataManager() override;

protected:
    void Process() override {}

private:
    UnionMap m_mapUnions;
    EnumMap m_mapEnums;
    StructMap m_mapStructs;
    bool m_bCurrUpdate = false;
    bool m_bLoadDefault = false;
    bool m_bFixedParamSize = false;
    TipMap m_mapTips;
    std::set<std::string> m_typesBuilding;
    std::set<std::string> m_typesReading;
};
