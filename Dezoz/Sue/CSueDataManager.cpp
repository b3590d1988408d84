/*
 * Finds types in the caches, has their definitions read when they are missing, and decodes buffers
 * into trees of elements. A decode takes or builds a top structure, then lets it consume bytes
 * addressed by the count remaining to the buffer's end. The work runs inside WithinBudget, where
 * the outermost call sets the element limit and handles an overrun for the calls nested in it.
 * Decoding switches, caches and counters are members of the manager, so one manager carries one
 * decode at a time. ChangeUnion and ChangeElement work on the list given to SetListsAndData, which
 * has to be called before them.
 */
#include "CSueDataManager.h"

#include "CNodeEnum.h"
#include "CNodeStruct.h"
#include "CNodeUnion.h"
#include "CSueArray.h"
#include "CSueBudgetExceeded.h"
#include "CSueEnum.h"
#include "CSueEnumVariant.h"
#include "CSueStruct.h"
#include "CSueUnion.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "database/CBankWrapper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <strings.h>

namespace {
// One pointer for each thread, null until a ThreadScope sets it. It does not own the manager,
// which must therefore outlive the scope.
thread_local CSueDataManager* t_threadManager = nullptr;
} // namespace

CSueDataManager& CSueDataManager::Instance()
{
    // The thread's own manager goes first, so code deep inside a worker's decode reaches the
    // worker's caches and switches without being handed a reference. The shared one is created on
    // the first call that finds no scope.
    if (t_threadManager)
        return *t_threadManager;
    static CSueDataManager manager;
    return manager;
}

// Keeps the manager it replaces, so scopes on one thread can nest. They must end in reverse order
// and on the thread that made them, or the restored pointer would be that of another scope.
CSueDataManager::ThreadScope::ThreadScope(CSueDataManager& manager) : m_previous(t_threadManager)
{
    t_threadManager = &manager;
}

CSueDataManager::ThreadScope::~ThreadScope()
{
    t_threadManager = m_previous;
}

CSueDataManager::CSueDataManager() : CThread("SueDataManager") {}

CSueDataManager::~CSueDataManager() = default;

void CSueDataManager::ClearTables()
{
    // Drops only the maps' shares of the types. A structure that an element list also holds stays
    // alive there, but a later lookup by its name no longer finds it and has to read it again.
    m_mapStructs.clear();
    m_mapEnums.clear();
    m_mapUnions.clear();
}

// ---- The element budget ------------------------------------------------------------------

namespace {

// Marks a decode as running for its scope, whatever ends it.
class DepthScope {
public:
    explicit DepthScope(int& depth) : m_depth(depth) { ++m_depth; }
    // Also runs while an exception unwinds, so the depth is already back at its old value when
    // WithinBudget's handler is entered, and the next decode counts as an outermost one.
    ~DepthScope() { --m_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& m_depth;
};

} // namespace

// Counts first and compares afterwards, so a decode may make exactly as many elements as the
// limit. With a limit of 1000 the 1000th element passes and the 1001st throws. The exception
// passes through nested calls up to the outermost WithinBudget.
void CSueDataManager::CountElements(size_t count)
{
    if (m_nBudgetDepth == 0)
        return;
    m_nElementsMade += count;
    if (m_nElementsMade > m_nElementLimit)
        throw CSueBudgetExceeded("more than " + std::to_string(m_nElementLimit) + " elements in one decode");
}

template <class Work>
bool CSueDataManager::WithinBudget(std::string_view operation, const std::string& subject, int length, Work work)
{
    // A nested call neither resets the counter nor catches the overrun. If it did, each type read
    // in the middle of a decode would start with a fresh allowance, and the outer decode would go
    // on with a half-read type.
    if (m_nBudgetDepth > 0) {
        work();
        return true;
    }
    // A negative length counts as 0; cast to size_t as it is, it would become a huge number and
    // lift the limit.
    const size_t bytes = static_cast<size_t>(std::max(length, 0));
    m_strBudgetRefusal.clear();
    m_nElementsMade = 0;
    // With the default budget, a buffer of 100 bytes allows 1048576 + 16 * 100 = 1050176 elements.
    // Reading type definitions passes length 0 and gets the fixed part alone.
    m_nElementLimit = m_nElementBudget + m_nElementsPerByte * bytes;
    // Only the overrun is handled here. Any other exception leaves through this function with the
    // depth restored, but with the caches kept and no refusal recorded.
    try {
        const DepthScope depth(m_nBudgetDepth);
        work();
        return true;
    } catch (const CSueBudgetExceeded&) {
    }
    ClearTables();
    char text[256];
    std::snprintf(text, sizeof text,
                  "more than %zu elements (%zu, and %zu for each of the buffer's %zu bytes) in one decode; its type "
                  "definitions nest too many arrays",
                  m_nElementLimit, m_nElementBudget, m_nElementsPerByte, bytes);
    // Kept until the next outermost call clears it, so a caller that got 0 or an empty result can
    // ask BudgetRefusal() whether the budget was the reason.
    m_strBudgetRefusal = subject + ": " + text;
    ZLOG_AS(LL_WARNING, operation, "%s", m_strBudgetRefusal.c_str());
    return false;
}

// An entry with a null pointer counts as not cached. Without copy the caller shares the cache's
// own object, so whatever it changes or decodes there is seen by every other holder. The database
// is not read here; CachedOrRead does that.
std::shared_ptr<CSueStruct> CSueDataManager::FindStructure(const std::string& name, bool copy)
{
    const auto it = m_mapStructs.find(name);
    if (it == m_mapStructs.end() || !it->second)
        return {};
    if (!copy)
        return it->second;
    auto duplicate = std::make_shared<CSueStruct>(it->second->m_strTypeName);
    duplicate->CopyMembers(*it->second);
    return duplicate;
}

namespace {

// An empty name stands for all definitions of the node's kind. CacheTables does not go through
// here, so an empty name has no such meaning there.
template <class Node> void Cache(const std::string& name)
{
    if (name.empty())
        std::make_shared<Node>()->CacheAll();
    else
        std::make_shared<Node>()->CacheByName(name);
}

std::string TypesNamed(const std::string& name)
{
    return name.empty() ? std::string("The type definitions") : "The type definition " + name;
}

} // namespace

void CSueDataManager::CacheStructs(const std::string& name)
{
    // The result is dropped: a refused reading shows only in the log, in BudgetRefusal() and in
    // the emptied caches. That holds for an outermost call; inside a decode the overrun flies on
    // to the decode's own handler.
    WithinBudget("CSueDataManager::CacheStructs", TypesNamed(name), 0, [&] { Cache<CNodeStruct>(name); });
}

void CSueDataManager::CacheEnums(const std::string& name)
{
    WithinBudget("CSueDataManager::CacheEnums", TypesNamed(name), 0, [&] { Cache<CNodeEnum>(name); });
}

void CSueDataManager::CacheUnions(const std::string& name)
{
    WithinBudget("CSueDataManager::CacheUnions", TypesNamed(name), 0, [&] { Cache<CNodeUnion>(name); });
}

void CSueDataManager::CacheTables(const std::string& name)
{
    WithinBudget("CSueDataManager::CacheTables", TypesNamed(name), 0,
                 [&] { std::make_shared<CNodeStruct>()->CacheByName(name); });
}

std::shared_ptr<CSueUnion> CSueDataManager::FindUnionByName(const std::string& name) const
{
    const auto it = m_mapUnions.find(name);
    return it == m_mapUnions.end() ? nullptr : it->second;
}

namespace {

// For a text of blanks only, the forward search ends at end() and the backward one at begin(), so
// first is not before last and the result is empty.
std::string Trim(const std::string& text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

std::shared_ptr<CSueEnum> CSueDataManager::FindEnumByName(const std::string& name) const
{
    std::string key = name;
    if (name.find('(') != std::string::npos) {
        // "member  (Enum)": the text inside the parentheses.
        const std::string trimmed = Trim(name);
        const size_t open = trimmed.find('(');
        // Takes what lies between the first parenthesis and the last character, which is assumed
        // to be the closing one. For "RED  (Color)" the size is 12 and open is 5, so substr(6, 5)
        // gives "Color". When nothing follows the parenthesis, the key is empty; the size check
        // keeps the subtraction from wrapping around.
        key = trimmed.size() > open + 1 ? trimmed.substr(open + 1, trimmed.size() - open - 2) : std::string();
    }
    const auto it = m_mapEnums.find(key);
    return it == m_mapEnums.end() ? nullptr : it->second;
}

int CSueDataManager::FindEnumSize(const CSueEnum& enumeration)
{
    return CSueEnum::ValueWidth(enumeration.m_nMinValue, enumeration.m_nMaxValue, 0);
}

// An unknown key gives an empty string, which a caller can't tell from a tip whose text is empty.
std::string CSueDataManager::GetTips(const std::string& key) const
{
    const auto it = m_mapTips.find(key);
    return it == m_mapTips.end() ? std::string() : it->second;
}

// The insertion uses m_key, not the moved-from parameter, and relies on m_key being declared
// before m_entered in the class: members are initialized in the order of their declaration. The
// set is held by reference and must outlive the scope.
CSueDataManager::TypeScope::TypeScope(std::set<std::string>& open, std::string key)
    : m_open(open), m_key(std::move(key)), m_entered(m_open.insert(m_key).second)
{
}

CSueDataManager::TypeScope::~TypeScope()
{
    // A scope that found the type already open must leave the mark alone, since it belongs to an
    // outer scope. Erasing it here would let the next recursion into the type go unnoticed.
    if (m_entered)
        m_open.erase(m_key);
}

// ---- The cached buffer -------------------------------------------------------------------

void CSueDataManager::SetListsAndData(SueElementList* list, const uint8_t* data, int length)
{
    // The list is replaced even when no data comes with it. Only its address is kept, so the
    // caller must keep the list alive, or set another one, before ChangeUnion or ChangeElement is
    // used.
    m_pElementList = list;
    if (!data)
        return;
    length = std::max(length, 0);
    m_pCachedData.assign(data, data + length);
    m_nCachedLength = length;
}

uint8_t* CSueDataManager::GetCachedData(int r)
{
    // With 10 bytes cached, r = 4 gives the byte at position 6 and r = 10 the first one. r = 0 is
    // accepted and gives the position just past the last byte, where there is nothing to read.
    if (r < 0 || r > m_nCachedLength)
        return nullptr;
    return m_pCachedData.data() + (m_nCachedLength - r);
}

bool CSueDataManager::UpdateCachedData(int r, const uint8_t* bytes, int count)
{
    if (!bytes || count <= 0)
        return false;
    if (r < 0 || r > m_nCachedLength) {
        ZLOG_WARNING("Index %d exceed total data len %d", r, m_nCachedLength);
        return false;
    }
    // From r there are exactly r bytes to the end, so count may not exceed it. With 10 bytes
    // cached and r = 4, four bytes fill positions 6 to 9, while five are refused as a whole rather
    // than cut short.
    if (count > r) {
        ZLOG_WARNING("Index %d and data len %d exceed total  data len %d", r, count, m_nCachedLength);
        return false;
    }
    std::memcpy(m_pCachedData.data() + (m_nCachedLength - r), bytes, static_cast<size_t>(count));
    return true;
}

// ---- Decoding ----------------------------------------------------------------------------

namespace {

// Marks a decode that re-uses the elements of an earlier one, for its scope.
class CurrUpdateScope {
public:
    CurrUpdateScope(CSueDataManager& manager, bool on) : m_manager(manager) { m_manager.SetCurrUpdate(on); }
    // Leaves the switch off instead of restoring its earlier value, so two of these scopes must
    // not be nested: the end of the inner one would end the outer one's mark as well.
    ~CurrUpdateScope() { m_manager.SetCurrUpdate(false); }
    CurrUpdateScope(const CurrUpdateScope&) = delete;
    CurrUpdateScope& operator=(const CurrUpdateScope&) = delete;

private:
    CSueDataManager& m_manager;
};

// The type tag is checked before the static cast, so an element of another kind, or a null one,
// gives null. Callers use this as their test for "is a structure".
std::shared_ptr<CSueStruct> AsStruct(const SueElementPtr& element)
{
    return element && element->m_nType == SUE_STRUCT ? std::static_pointer_cast<CSueStruct>(element) : nullptr;
}

bool IsPadUnit(int n)
{
    return n == 2 || n == 4 || n == 8;
}

// Rounds up to the next multiple of unit: 10 bytes with unit 4 become 10 + 4 - 2 = 12, and 12 stay
// 12. A unit of 1 or less changes nothing and also keeps the modulo away from zero.
int PadTo(int bytes, int unit)
{
    return unit > 1 && bytes % unit != 0 ? bytes + unit - bytes % unit : bytes;
}

} // namespace

// Tells three outcomes apart: Fault when reading threw, Missing when reading went through but left
// no structure of that name in the cache, Found otherwise. errorCode is set on Fault alone, and
// the structure is the cache's own object, not a copy.
CSueDataManager::ELookup CSueDataManager::CachedOrRead(const std::string& name, std::shared_ptr<CSueStruct>& structure,
                                                       int& errorCode)
{
    structure = FindStructure(name, false);
    if (structure)
        return ELookup::Found;
    try {
        CacheTables(name);
    } catch (const CSueBudgetExceeded&) {
        // CSueBudgetExceeded is a std::exception too, so this handler has to stand before the
        // general one. Otherwise an overrun would be reported as a read fault and the decode's
        // caches and list would not be cleaned up.
        throw;
    } catch (const std::exception&) {
        errorCode = errno;
        return ELookup::Fault;
    }
    structure = FindStructure(name, false);
    return structure ? ELookup::Found : ELookup::Missing;
}

// The structure's own packing decides first: 4 gives 4, while 1 or 16 gives 1, meaning no padding.
// Only with packed 0 does the global mode count: 2, 4 or 8 is used as it is, and mode 1 takes the
// structure's largest alignment if that is 2, 4 or 8. Everything else gives 1.
int CSueDataManager::PadUnit(int packed, int maxAlign)
{
    if (packed != 0)
        return IsPadUnit(packed) ? packed : 1;
    const int mode = CBankWrapper::GetStructureAlignment();
    if (IsPadUnit(mode))
        return mode;
    return mode == 1 && IsPadUnit(maxAlign) ? maxAlign : 1;
}

// Sets the load-default switch before any element is decoded, since the elements can ask the
// manager for it. The size comes from the remaining count that Decode lowers: from 100 down to 88
// means 12 bytes consumed.
int CSueDataManager::DecodeTop(CSueStruct& top, const uint8_t* end, int length, int& remaining, bool loadDefault)
{
    m_bLoadDefault = loadDefault;
    const int start = remaining;
    top.Decode(nullptr, end, length, remaining);
    return start - remaining;
}

std::shared_ptr<CSueStruct> CSueDataManager::TopStructure(const std::string& name, SueElementList& list,
                                                       std::string& failure)
{
    // A list that holds something is never looked up by name: its first element is taken as it is,
    // whatever its type is called, and must be a structure.
    if (!list.empty()) {
        auto structure = AsStruct(list.front());
        if (!structure)
            failure = "node is null!!!";
        return structure;
    }
    std::shared_ptr<CSueStruct> structure;
    int error = 0;
    const ELookup found = CachedOrRead(name, structure, error);
    if (found == ELookup::Fault) {
        failure = "exception at error code: " + std::to_string(error);
        return nullptr;
    }
    if (found == ELookup::Missing) {
        failure = "Can't find node  " + name;
        return nullptr;
    }
    // The list gets the cached object itself. Two lists filled for one name therefore share one
    // tree as long as the cache keeps the entry, and decoding through one changes the values seen
    // through the other.
    list.push_back(structure);
    if (!structure->Build(nullptr)) {
        failure = "Build multi struct failed";
        return nullptr;
    }
    return structure;
}

int CSueDataManager::UpdateStructure(const std::string& name, SueElementList& list, const uint8_t* data, int& length,
                                     bool loadDefault)
{
    // length goes in twice: by value as the buffer's size, and by reference as the remaining
    // count, which starts at the whole buffer and is left with the bytes after the structure.
    return UpdateNamedStructure("CSueDataManager::UpdateStructure", name, list, data, length, length, loadDefault);
}

int CSueDataManager::UpdateStructureWithIndex(const std::string& name, SueElementList& list, const uint8_t* data,
                                              int length, int startR, bool loadDefault)
{
    // A local count takes the changes, so the caller's startR and length stay as they were.
    int remaining = startR;
    return UpdateNamedStructure("CSueDataManager::UpdateStructureWithIndex", name, list, data, length, remaining,
                                loadDefault);
}

// The work hands its result out through the captured variable, because WithinBudget itself only
// tells whether the budget held. On an overrun in an outermost call the list is emptied and the
// remaining count put back, so the caller can start anew from the same state.
int CSueDataManager::UpdateNamedStructure(std::string_view operation, const std::string& name, SueElementList& list,
                                          const uint8_t* data, int length, int& remaining, bool loadDefault)
{
    if (name.empty())
        return 0;
    int result = 0;
    const int start = remaining;
    if (WithinBudget(operation, "Structure " + name, length,
                     [&] { result = DecodeNamed(operation, name, list, data, length, remaining, loadDefault); }))
        return result;
    // Its elements are half made and half decoded.
    list.clear();
    remaining = start;
    return 0;
}

int CSueDataManager::DecodeNamed(std::string_view operation, const std::string& name, SueElementList& list,
                                 const uint8_t* data, int length, int& remaining, bool loadDefault)
{
    // Must be read before TopStructure, which appends to an empty list. Read later, it would mark
    // every first decode as one that re-uses earlier elements.
    const bool again = !list.empty();
    std::string failure;
    const auto structure = TopStructure(name, list, failure);
    if (!structure) {
        ZLOG_AS(LL_WARNING, operation, "%s", failure.c_str());
        return 0;
    }
    const CurrUpdateScope scope(*this, again);
    // Without data the call has still found or built the tree, which is a success. The result 1
    // stands for that and is not a size.
    if (!data || length <= 0)
        return 1;
    if (remaining < 0 || remaining > length) {
        // The buffer ends at data + remaining and holds length bytes: remaining must lie inside it.
        ZLOG_AS(LL_WARNING, operation, "Start %d lies outside the data of %d bytes", remaining, length);
        return 0;
    }
    // data points at the byte whose remaining count is remaining, so the end of the buffer is data
    // + remaining. With length 100 and remaining 40, data stands at byte 60 of the buffer and the
    // 60 bytes before it belong to the buffer as well.
    const int consumed = DecodeTop(*structure, data + remaining, length, remaining, loadDefault);
    return PadTo(consumed, PadUnit(structure->m_nPacked, structure->m_nMaxAlign));
}

// ---- NVM parameter records ---------------------------------------------------------------

namespace {

constexpr int kHeaderSize = 4;
constexpr const char* kHeaderType = "OsaCfgParam";
constexpr std::string_view kNvmOperation = "CSueDataManager::UpdateAlterNvmStruct";

// paramId (bits 0-11), rsvd (12-14), lf (15), valOrLen; little-endian.
struct RecordHeader {
    uint32_t paramId;
    bool hasData;
    int valOrLen;
};

// Needs four readable bytes at the pointer; WalkRecords checks that first. The bytes 05 80 10 00
// give the word 0x8005, hence paramId 5, hasData true and valOrLen 16.
RecordHeader ReadHeader(const uint8_t* at)
{
    const unsigned word = static_cast<unsigned>(at[0] | at[1] << 8);
    return {word & 0xFFFu, (word >> 15) != 0, at[2] | at[3] << 8};
}

// The two enumerations are asked in this order, so an id known to both gets its name from the
// first. False when neither knows the id or there is no bank.
bool ParameterName(uint32_t paramId, std::string& name)
{
    const CBankWrapper* bank = CBankWrapper::Instance(0);
    return bank && (bank->GetEnumValue("PsConfigParamId", paramId, name) ||
                    bank->GetEnumValue("MidWareCfgParamId", paramId, name));
}

} // namespace

// Every record gets an element of its own, so that two records of one parameter type show
// and edit their own bytes. An enumeration type gets a value of that type: the definition
// alone would read no bytes.
SueElementPtr CSueDataManager::MakeParameterElement(const std::string& typeName, const std::string& parameter)
{
    // Tries structure, then enumeration, then union, and reads the database for a kind only when
    // its cache lacks the name. A name that exists in more than one kind thus resolves to the
    // first of them.
    if (!FindStructure(typeName, false))
        CacheTables(typeName);
    if (auto structure = FindStructure(typeName, true))
        return structure;
    if (!FindEnumByName(typeName))
        CacheEnums(typeName);
    // The value's name takes the form "member  (Enum)", from which FindEnumByName can get the
    // enumeration back.
    if (auto enumeration = FindEnumByName(typeName))
        return std::make_shared<CSueEnumVariant>(enumeration, parameter + "  (" + enumeration->m_strName + ")");
    if (!FindUnionByName(typeName))
        CacheUnions(typeName);
    if (auto cached = FindUnionByName(typeName)) {
        auto copy = std::make_shared<CSueUnion>(*cached);
        copy->m_strName = parameter;
        return copy;
    }
    return {};
}

// Only lays out the elements; their values come when DecodeRecords decodes the root. An unknown
// parameter or type gives up the whole walk, while a cut-off header or overlong data is merely
// noted. Null data gives a root without members.
std::shared_ptr<CSueStruct> CSueDataManager::WalkRecords(const uint8_t* data, int length,
                                                         std::vector<std::string>& notes, std::string& failure,
                                                         std::string& userMessage)
{
    auto root = std::make_shared<CSueStruct>(std::string());
    int offset = 0;
    while (data && offset < length) {
        // For example, 10 bytes that start with a header announcing 4 bytes of data: the offset
        // moves to 4, then to 8, and the 2 bytes left are too few for another header.
        if (length - offset < kHeaderSize) {
            notes.push_back("The last " + std::to_string(length - offset) + " bytes hold no whole record header");
            break;
        }
        const RecordHeader header = ReadHeader(data + offset);
        offset += kHeaderSize;
        std::string parameter;
        if (!ParameterName(header.paramId, parameter)) {
            failure = "Can't find the paramid " + std::to_string(header.paramId) + " in enum!";
            return nullptr;
        }
        // Relies on the header type being cached already, which DecodeRecords sees to before the
        // walk; the pointer is used unchecked. Each record needs a copy because it gets its own
        // caption and its own data member.
        auto record = FindStructure(kHeaderType, true);
        record->m_strCaption = parameter;
        // The copy may carry the cached header's finished layout; the record's is its own.
        record->m_bBuilt = false;
        // Without the flag the record is its four header bytes alone, and valOrLen is not taken as
        // a length.
        if (header.hasData) {
            std::string typeName;
            const CBankWrapper* bank = CBankWrapper::Instance(0);
            if (!bank || !bank->GetNvmStructName(parameter, typeName)) {
                failure = "Can't find the definition of " + parameter;
                userMessage = failure + ".";
                return nullptr;
            }
            SueElementPtr value = MakeParameterElement(typeName, parameter);
            if (!value) {
                failure = "Can't find struct/enum/union " + typeName;
                return nullptr;
            }
            record->AddMember(value);
            if (header.valOrLen > length - offset)
                notes.push_back("The data of " + parameter + " (" + std::to_string(header.valOrLen) +
                                " bytes) runs past the end of the buffer (" + std::to_string(length - offset) +
                                " bytes left)");
            // Steps over the announced length, not the size of the parameter's type, and stops at
            // the end of the buffer. The offset therefore never passes length, and the
            // subtractions above can't turn negative.
            offset += std::min(header.valOrLen, length - offset);
        }
        root->AddMember(record);
    }
    return root;
}

// length serves as the size and as the running count, so it is saved first and restored on an
// overrun, together with emptying the half-decoded list.
int CSueDataManager::UpdateAlterNvmStruct(SueElementList& list, const uint8_t* data, int& length, bool loadDefault)
{
    int result = 0;
    const int start = length;
    if (WithinBudget(kNvmOperation, "The NVM records", length,
                     [&] { result = DecodeRecords(list, data, length, loadDefault); }))
        return result;
    list.clear();
    length = start;
    return 0;
}

int CSueDataManager::DecodeRecords(SueElementList& list, const uint8_t* data, int& length, bool loadDefault)
{
    const bool again = !list.empty();
    std::shared_ptr<CSueStruct> root;
    // A second decode keeps the records found by the first walk and only fills them again; the
    // headers in the new data do not change the layout. To have other records recognized, the
    // caller must pass an empty list.
    if (again) {
        root = AsStruct(list.front());
        if (!root) {
            ZLOG_AS(LL_WARNING, kNvmOperation, "node is null!!!");
            return 0;
        }
    } else {
        std::shared_ptr<CSueStruct> header;
        int error = 0;
        const ELookup found = CachedOrRead(kHeaderType, header, error);
        if (found == ELookup::Fault) {
            ZLOG_AS(LL_WARNING, kNvmOperation, "exception at error code: %d", error);
            return 0;
        }
        if (found == ELookup::Missing) {
            ZLOG_AS(LL_WARNING, kNvmOperation, "Can't find struct  %s", kHeaderType);
            return 0;
        }
        std::vector<std::string> notes;
        std::string failure;
        std::string userMessage;
        root = WalkRecords(data, length, notes, failure, userMessage);
        for (const std::string& note : notes)
            ZLOG_AS(LL_WARNING, kNvmOperation, "%s", note.c_str());
        if (!root) {
            ZLOG_AS(LL_WARNING, kNvmOperation, "%s", failure.c_str());
            if (!userMessage.empty())
                CNotifierHost::Instance().Show(userMessage, "ZIRK", INotifier::Warning);
            return 0;
        }
        // Unlike a named structure, this root was made for this list alone and is not in the
        // cache.
        list.push_back(root);
        if (!root->Build(nullptr)) {
            ZLOG_AS(LL_WARNING, kNvmOperation, "Build struct failed");
            return 0;
        }
    }
    const CurrUpdateScope scope(*this, again);
    if (!data || length <= 0)
        return 1;
    // Decoding starts at the first byte, so the remaining count is the whole length and the end is
    // data + length. The last length is bound by reference and is lowered as the records are read.
    const int consumed = DecodeTop(*root, data + length, length, length, loadDefault);
    return PadTo(consumed, PadUnit(0, root->m_nMaxAlign));
}

// ---- Searches and changes of decoded elements --------------------------------------------

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A structure's label: its instance name, or its type name when it has none.
const std::string& Label(const CSueStruct& structure)
{
    return structure.m_strName.empty() ? structure.m_strTypeName : structure.m_strName;
}

// Whether an element under parent is placed as parentName asks: anywhere when it is empty,
// else under a structure of that label.
bool UnderParent(const SueElementPtr& parent, const std::string& parentName)
{
    // With a parent name given, an element at the top of the list (null parent) or directly inside
    // a union does not match, because neither has a structure as its parent.
    if (parentName.empty())
        return true;
    const auto structure = AsStruct(parent);
    return structure && SameName(Label(*structure), parentName);
}

// An array's base name keeps the blank before its "[" ("vals " of "vals [3]"); the member's
// name finds it as well.
bool SameArrayName(const std::string& baseName, const std::string& name)
{
    // Unlike SameName this comparison respects letter case. For a base name of blanks only,
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the trimmed name is empty.
    return baseName == name || baseName.substr(0, baseName.find_last_not_of(' ') + 1) == name;
}

bool HoldsComposites(const CSueArray& array)
{
    return array.m_nItemKind == ITEM_STRUCT || array.m_nItemKind == ITEM_UNION || array.m_nItemKind == ITEM_ARRAY;
}

} // namespace

SueElementPtr CSueDataManager::FindElement(const SueElementPtr& parent, const SueElementList& list, int& kind,
                                           const std::string& name, const std::string& parentName,
                                           bool returnArray) const
{
    return FindElementIf(parent, list, kind, name, parentName, returnArray, [](const CSueElement&) { return true; });
}

// Tests an element before its members, so an outer match wins over an inner one, and the first in
// list order wins among equals. kind is written only on a match; callers preset it to a value that
// is no kind, such as -1.
SueElementPtr CSueDataManager::FindElementIf(const SueElementPtr& parent, const SueElementList& list, int& kind,
                                             const std::string& name, const std::string& parentName, bool returnArray,
                                             const Accept& accept) const
{
    for (const SueElementPtr& element : list) {
        if (!element)
            continue;
        if (element->m_nType == SUE_STRUCT) {
            const auto& structure = static_cast<const CSueStruct&>(*element);
            if (UnderParent(parent, parentName) && SameName(structure.m_strTypeName, name) && accept(*element)) {
                kind = 0;
                return element;
            }
            if (auto found = FindElementIf(element, structure.m_listMembers, kind, name, parentName, returnArray, accept))
                return found;
        } else if (element->m_nType == SUE_UNION) {
            const auto& union_ = static_cast<const CSueUnion&>(*element);
            if (UnderParent(parent, parentName) && SameName(union_.m_strTypeName, name) && accept(*element)) {
                kind = 3;
                return element;
            }
            if (auto found = FindElementIf(element, union_.m_listMembers, kind, name, parentName, returnArray, accept))
                return found;
        } else if (element->m_nType == SUE_ARRAY) {
            auto& array = static_cast<CSueArray&>(*element);
            if (HoldsComposites(array)) {
                SueElementPtr found;
                array.VisitItems([&](size_t index, const SueElementPtr& item) {
                    // Items are searched with the array's own parent, so parentName refers to the
                    // structure that holds the array. Returning true goes on to the next item,
                    // false ends the visit.
                    if (!FindElementIf(parent, {item}, kind, name, parentName, returnArray, accept))
                        return true;
                    // Found in an item that may be a scratch: the array's own item is searched.
                    found = FindElementIf(parent, {array.m_vecItems[index]}, kind, name, parentName, returnArray,
                                          accept);
                    return false;
                });
                if (found)
                    return returnArray ? element : found;
            } else if (array.m_nItemKind == ITEM_BASIC && UnderParent(parent, parentName) &&
                       SameArrayName(array.m_strBaseName, name) && accept(*element)) {
                kind = 4;
                return element;
            }
        }
    }
    return {};
}

std::shared_ptr<CSueStruct> CSueDataManager::FindStructOverElement(const std::string& name,
                                                                   const SueElementList& list) const
{
    // The index does not select an item: for "Cell[2]" the first structure whose type name occurs
    // in that text is returned. This test respects letter case, unlike the two name comparisons
    // beside it.
    const bool indexed = name.find('[') != std::string::npos && name.find(']') != std::string::npos;
    for (const SueElementPtr& element : list) {
        if (!element)
            continue;
        std::shared_ptr<CSueStruct> found;
        if (element->m_nType == SUE_STRUCT) {
            auto structure = std::static_pointer_cast<CSueStruct>(element);
            const std::string& type = structure->m_strTypeName;
            // An unnamed root (of NVM records) has no type name to be indexed.
            if (SameName(type, name) || SameName(structure->m_strName, name) ||
                (indexed && !type.empty() && name.find(type) != std::string::npos))
                return structure;
            found = FindStructOverElement(name, structure->m_listMembers);
        } else if (element->m_nType == SUE_UNION) {
            found = FindStructOverElement(name, static_cast<const CSueUnion&>(*element).m_listMembers);
        } else if (element->m_nType == SUE_ARRAY) {
            auto& array = static_cast<CSueArray&>(*element);
            if (array.m_nItemKind == ITEM_STRUCT || array.m_nItemKind == ITEM_ARRAY)
                array.VisitItems([&](size_t index, const SueElementPtr& item) {
                    if (!FindStructOverElement(name, {item}))
                        return true;
                    // Found in an item that may be a scratch: the array's own item is searched.
                    found = FindStructOverElement(name, {array.m_vecItems[index]});
                    return false;
                });
        }
        if (found)
            return found;
    }
    return {};
}

// Falls back to the cached definition when the list has no match, so the result need not be a
// decoded structure. Nothing is read from the database here.
std::shared_ptr<CSueStruct> CSueDataManager::FindStructByName(const std::string& name, const SueElementList* list)
{
    if (list)
        if (auto found = FindStructOverElement(name, *list))
            return found;
    return FindStructure(name, false);
}

namespace {

// How an array of the pane's list is decoded on its own: inside a new structure of that name.
std::shared_ptr<CSueStruct> WrapArray(const SueElementPtr& array, const std::string& name)
{
    auto wrapper = std::make_shared<CSueStruct>(name);
    wrapper->AddMember(array);
    return wrapper;
}

} // namespace

std::shared_ptr<CSueUnion> CSueDataManager::ChangeUnion(const std::string& name, const std::string& parentName,
                                                        const std::string& memberName, const uint8_t* data,
                                                        int length, int startR)
{
    if (!m_pElementList || m_pElementList->empty() || name.empty() || memberName.empty())
        return {};
    // Of unions of one type under like-named parents (records of one parameter type), the
    // one decoded at startR.
    int kind = -1;
    SueElementPtr found = FindElementIf(nullptr, *m_pElementList, kind, name, parentName, false,
                                        [startR](const CSueElement& e) { return e.m_nRemain == startR; });
    if (!found || kind != 3) {
        // The first search may have left the kind of some other element of that name, so it is
        // reset before the wider search, which takes the first match wherever it was decoded.
        kind = -1;
        found = FindElement(nullptr, *m_pElementList, kind, name, parentName, false);
    }
    if (!found || kind != 3)
        return {};
    const auto union_ = std::static_pointer_cast<CSueUnion>(found);
    // Remembered before the selection changes, so that an overrun can put the old member back.
    const SueElementPtr shown = union_->m_pCurMember;
    union_->SelectMemberByName(memberName);
    // When no member is selected or there is no data, the union is returned without decoding it
    // again.
    if (!union_->m_pCurMember || !data || length <= 0)
        return union_;
    if (startR < 0 || startR > length) {
        ZLOG_WARNING("Start %d lies outside the data of %d bytes", startR, length);
        return union_;
    }
    // The union itself is decoded again, keeping the chosen member: it aligns as in the
    // decode of its structure, and a member of any kind gets its values.
    const CurrUpdateScope scope(*this, true);
    // Decode is called directly here, without DecodeTop, so the switch left by an earlier decode
    // has to be set by hand.
    m_bLoadDefault = false;
    int remaining = startR;
    if (!WithinBudget("CSueDataManager::ChangeUnion", "Union " + name, length,
                      [&] { union_->Decode(nullptr, data + startR, length, remaining); })) {
        // The pane's list is kept on an overrun, unlike in the Update calls; only the selection
        // goes back.
        union_->m_pCurMember = shown;
        return {};
    }
    return union_;
}

SueElementPtr CSueDataManager::ChangeElement(const std::string& name, const std::string& parentName,
                                             const uint8_t* data, int length, bool returnArray)
{
    if (!m_pElementList || m_pElementList->empty() || name.empty())
        return {};
    int kind = -1;
    const SueElementPtr found = FindElement(nullptr, *m_pElementList, kind, name, parentName, returnArray);
    if (!found || !data || length <= 0)
        return found;
    // Runs as one budgeted decode: the UpdateStructure call inside shares this budget, and its
    // overrun passes through to the WithinBudget below. A union that was found is returned with
    // its values untouched, as only kinds 0 and 4 are decoded.
    const auto decode = [&] {
        if (kind == 0) {
            // A one-element list makes UpdateStructure decode this very element again instead of
            // looking up the type. With returnArray the match may be the array around the
            // structure, which then needs the wrapper.
            SueElementList one{found->m_nType == SUE_ARRAY
                                   ? WrapArray(found, static_cast<const CSueArray&>(*found).m_strItemType)
                                   : found};
            UpdateStructure(name, one, data, length, false);
        } else if (kind == 4 && found->m_nType == SUE_ARRAY &&
                   static_cast<const CSueArray&>(*found).m_nItemKind == ITEM_BASIC) {
            // Reached only by an array that itself holds scalars. An array of arrays returned for
            // an inner match also carries kind 4, but its item kind differs and it is not decoded.
            int remaining = length;
            found->Decode(nullptr, data + length, length, remaining);
        }
    };
    if (!WithinBudget("CSueDataManager::ChangeElement", "Element " + name, length, decode))
        return {};
    return found;
}
