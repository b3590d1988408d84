#pragma once
#include "CSueElement.h"
#include "core/CThread.h"

#include <cstddef>
#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CSueEnum;
class CSueStruct;
class CSueUnion;

// The structure decoding library's entry point: the caches of parsed types, the decoding
// switches and the tool-tip texts, the decoding of a buffer as a named structure or as NVM
// parameter records, and a copy of the buffer shown, into which edited values are written.
// One per deliverable; used on one thread (it takes no locks), only its creation is
// thread-safe. A worker that decodes beside the user-interface thread makes its own and
// puts it in place for its thread with a ThreadScope: the elements a decode builds reach
// their manager through Instance(). The thread base is kept for its name; the thread is
// never started.
//
// Positions in the cached buffer are remaining counts r: the bytes from the position to the
// end of the buffer (byte position = cached length - r), as every element's m_nRemain holds.
class CSueDataManager : public CThread {
public:
    using StructMap = std::map<std::string, std::shared_ptr<CSueStruct>>;
    using EnumMap = std::map<std::string, std::shared_ptr<CSueEnum>>;
    using UnionMap = std::map<std::string, std::shared_ptr<CSueUnion>>;
    using TipMap = std::map<std::string, std::string>;

    // The manager of this thread's ThreadScope, else the deliverable's own.
    static CSueDataManager& Instance();

    // Makes a manager the one Instance() gives on this thread while the scope lives.
    class ThreadScope {
    public:
        explicit ThreadScope(CSueDataManager& manager);
        ~ThreadScope();
        ThreadScope(const ThreadScope&) = delete;
        ThreadScope& operator=(const ThreadScope&) = delete;

    private:
        CSueDataManager* m_previous;
    };

    StructMap* GetStructsMap() { return &m_mapStructs; }
    EnumMap* GetEnumsMap() { return &m_mapEnums; }
    UnionMap* GetUnionsMap() { return &m_mapUnions; }
    // Empties the three caches (tips stay).
    void ClearTables();

    // Reads the database's texts of a kind into its cache: every text for an empty name,
    // else the one of that name.
    void CacheStructs(const std::string& name);
    void CacheEnums(const std::string& name);
    void CacheUnions(const std::string& name);
    // Reads the structure text of that name (and every type it names).
    void CacheTables(const std::string& name);

    // The cached structure itself, or with copy a new copy of it; empty when not cached.
    std::shared_ptr<CSueStruct> FindStructure(const std::string& name, bool copy);
    // With a list: a decoded structure of that name among the elements first, else the
    // cached one.
    std::shared_ptr<CSueStruct> FindStructByName(const std::string& name, const SueElementList* list = nullptr);
    // A decoded structure whose type or instance name is the name (letter case aside), or
    // whose type name the name holds with an index in brackets; depth first.
    std::shared_ptr<CSueStruct> FindStructOverElement(const std::string& name, const SueElementList& list) const;
    // A decoded structure (kind 0), union (kind 3) or array of scalars (kind 4) of that type
    // (array: base) name, whose parent structure is labelled parentName (any parent when
    // empty); depth first. An element inside an array of composites is answered by the
    // array when returnArray. Nothing found: empty, kind unchanged.
    SueElementPtr FindElement(const SueElementPtr& parent, const SueElementList& list, int& kind,
                              const std::string& name, const std::string& parentName, bool returnArray) const;
    std::shared_ptr<CSueUnion> FindUnionByName(const std::string& name) const;
    // By the enumeration's name or by a member's display name "member  (Enum)".
    std::shared_ptr<CSueEnum> FindEnumByName(const std::string& name) const;
    // Byte width of a value of the enumeration: 1, 2 or 4.
    static int FindEnumSize(const CSueEnum& enumeration);

    // The element list the pane shows (not owned) and, when data is given, a copy of the
    // buffer it was decoded from; without data the previous copy stays.
    void SetListsAndData(SueElementList* list, const uint8_t* data, int length);
    int GetCachedLength() const { return m_nCachedLength; }
    // The cached byte at remaining count r; null when r lies outside the buffer.
    uint8_t* GetCachedData(int r);
    // Writes count bytes at remaining count r; false, and nothing written (logged), when
    // they do not all fit.
    bool UpdateCachedData(int r, const uint8_t* bytes, int count);

    // Decodes length bytes of data as the named structure. An empty list gets the cached
    // structure appended and built; a list that holds a structure is decoded again as it is.
    // Returns the bytes the structure occupies, padded to its alignment; 1 when there was no
    // data; 0 on failure (logged). length is left with the bytes after the structure.
    int UpdateStructure(const std::string& name, SueElementList& list, const uint8_t* data, int& length,
                        bool loadDefault);
    // The same from remaining count startR of a buffer of length bytes that ends at
    // data + startR (0 <= startR <= length); length is not changed.
    int UpdateStructureWithIndex(const std::string& name, SueElementList& list, const uint8_t* data, int length,
                                 int startR, bool loadDefault);
    // Decodes a run of NVM parameter records: one root structure whose members are the
    // records' headers, each captioned with its parameter's name and holding its own
    // element of the parameter's type. Results as UpdateStructure.
    int UpdateAlterNvmStruct(SueElementList& list, const uint8_t* data, int& length, bool loadDefault);

    // Shows another member of the union of that name in the pane's list (the one decoded at
    // startR when there are several) and decodes the union again from remaining count startR
    // of a buffer of length bytes that ends at data + startR, keeping that member; empty when
    // not found.
    std::shared_ptr<CSueUnion> ChangeUnion(const std::string& name, const std::string& parentName,
                                           const std::string& memberName, const uint8_t* data, int length, int startR);
    // Decodes one structure or array of scalars of the pane's list again from the start of
    // data; the element found, or empty.
    SueElementPtr ChangeElement(const std::string& name, const std::string& parentName, const uint8_t* data,
                                int length, bool returnArray);

    // The elements one decode (or one reading of type definitions) may make: a fixed part
    // for the types and a part per byte of the buffer for open arrays and NVM records. A
    // few lines of definitions can nest arrays of arrays into billions of elements; past
    // the budget the decode fails (0 or empty, logged with the structure's name), its list
    // is emptied and the type caches are dropped, since a type may be half read.
    static constexpr size_t kElementBudget = size_t{1} << 20;
    static constexpr size_t kElementsPerByte = 16;
    // Tests and the fuzz harness use a smaller budget.
    void SetElementBudget(size_t elements, size_t perByte = kElementsPerByte)
    {
        m_nElementBudget = elements;
        m_nElementsPerByte = perByte;
    }
    // Called by every element made (and for the values an element holds beyond its first):
    // counts them against the running decode's budget and throws CSueBudgetExceeded past
    // it. Outside a decode nothing is counted.
    void CountElements(size_t count = 1);
    // The elements counted so far in the running decode.
    size_t ElementsCounted() const { return m_nElementsMade; }
    // Why the last decode (or reading of type definitions) was refused by the budget: what
    // failed and the limit, as logged; empty when it stayed within it.
    const std::string& BudgetRefusal() const { return m_strBudgetRefusal; }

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
    enum class ELookup { Found, Missing, Fault };
    // The cached structure, read from the database when missing; errorCode on a fault.
    ELookup CachedOrRead(const std::string& name, std::shared_ptr<CSueStruct>& structure, int& errorCode);
    using Accept = std::function<bool(const CSueElement&)>;
    // FindElement's walk, matching only elements that accept takes.
    SueElementPtr FindElementIf(const SueElementPtr& parent, const SueElementList& list, int& kind,
                                const std::string& name, const std::string& parentName, bool returnArray,
                                const Accept& accept) const;
    // The structure a decode of name works on: the first of a list that is not empty, else
    // the cached one, appended to the list and built. Empty with the reason in failure.
    std::shared_ptr<CSueStruct> TopStructure(const std::string& name, SueElementList& list, std::string& failure);
    // A new root with one header structure per NVM record; empty with the reason in failure
    // (userMessage, when set, is also told to the user). notes gathers what was read around.
    std::shared_ptr<CSueStruct> WalkRecords(const uint8_t* data, int length, std::vector<std::string>& notes,
                                            std::string& failure, std::string& userMessage);
    // The record's own element of the parameter's type; empty when the type is unknown.
    SueElementPtr MakeParameterElement(const std::string& typeName, const std::string& parameter);
    // Decodes a top-level structure; returns the bytes it consumed.
    int DecodeTop(CSueStruct& top, const uint8_t* end, int length, int& remaining, bool loadDefault);
    // UpdateStructure's work from remaining count remaining, which is left with the bytes
    // after the structure; lines are logged under the operation's name.
    int UpdateNamedStructure(std::string_view operation, const std::string& name, SueElementList& list,
                             const uint8_t* data, int length, int& remaining, bool loadDefault);
    // UpdateNamedStructure's and UpdateAlterNvmStruct's work inside the element budget.
    int DecodeNamed(std::string_view operation, const std::string& name, SueElementList& list, const uint8_t* data,
                    int length, int& remaining, bool loadDefault);
    int DecodeRecords(SueElementList& list, const uint8_t* data, int& length, bool loadDefault);
    // The unit the bytes of a decoded top-level structure are padded to.
    static int PadUnit(int packed, int maxAlign);
    // Runs work as one decode over a buffer of length bytes; calls made inside it share its
    // budget. Past the budget: the type caches are dropped, what of subject failed is logged
    // under operation, and false is returned.
    template <class Work>
    bool WithinBudget(std::string_view operation, const std::string& subject, int length, Work work);

    UnionMap m_mapUnions;
    EnumMap m_mapEnums;
    StructMap m_mapStructs;
    bool m_bCurrUpdate = false;
    bool m_bLoadDefault = false;
    bool m_bFixedParamSize = false;
    TipMap m_mapTips;
    std::vector<uint8_t> m_pCachedData;
    int m_nCachedLength = 0;
    SueElementList* m_pElementList = nullptr;
    std::set<std::string> m_typesBuilding;
    std::set<std::string> m_typesReading;
    size_t m_nElementBudget = kElementBudget;
    size_t m_nElementsPerByte = kElementsPerByte;
    size_t m_nElementLimit = 0;
    size_t m_nElementsMade = 0;
    int m_nBudgetDepth = 0;
    std::string m_strBudgetRefusal;
};
