// libFuzzer target: a database of random JSON type definitions (made from the input, now and
// then cut short or replaced by raw input text), and a random buffer decoded as a named
// structure and as NVM parameter records, with the searches, changes and edits the
// structure pane makes, and the pane's rows built, shown in both displays, opened, edited and
// switched.
#include "FuzzSupport.h"

#include "Sue/CSueArray.h"
#include "Sue/CSueDataManager.h"
#include "Sue/CSueStruct.h"
#include "Sue/CSueTreeRows.h"
#include "Sue/CSueUnion.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CLineCipher.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTypes = 6;
constexpr const char* kKeyHex = "2b7e151628aed2a6abf7158809cf4f3c";

const char* const kCTypes[] = {"unsigned char", "signed char", "char",      "unsigned short", "short",
                               "unsigned int",  "int",         "long",      "unsigned long",  "long long",
                               "unsigned long long", "float",  "double",    "void *",         "bool",
                               "UINT8 *",       "struct",      "unknown type"};
const char* const kUnionKinds[] = {"basic", "pointer", "struct", "enum", "union", "other"};
const int kDims[] = {0, 1, 2, 3, 5, 8};
// Rarely: bounds and past them (an array this long takes long to decode).
const int kOddDims[] = {1000, 65536, 65537, -1};
const int kPacked[] = {0, 1, 2, 3, 4, 8, 16, -1};

// The elements one decode may make: far fewer than the program allows, since making them under
// the sanitizers only takes time.
constexpr size_t kElementBudget = 2000;
constexpr size_t kElementsPerByte = 2;

// What stays from one input to the next: the key the database is read with, and the text
// loaded last (inputs that differ only in the buffer skip the load).
struct Setup {
    Setup()
    {
        CDatabaseKey::FromHex(kKeyHex, key);
        CDataReader::Instance(0)->SetKey(key);
        // The same check as the program's, at a size that keeps an input within the timeout.
        CSueDataManager::Instance().SetElementBudget(kElementBudget, kElementsPerByte);
    }
    CDatabaseKey key;
    std::string loaded;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string TypeName(FuzzedDataProvider& in)
{
    // Now and then a type that is not defined.
    const int n = in.ConsumeIntegralInRange(0, kTypes);
    return n == kTypes ? "Missing" : "T" + std::to_string(n);
}

int Dim(FuzzedDataProvider& in)
{
    return in.ConsumeIntegralInRange(0, 31) == 0 ? in.PickValueInArray(kOddDims) : in.PickValueInArray(kDims);
}

std::string Dims(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return {};
    case 1:
        return ",\"b\":" + std::to_string(Dim(in));
    case 2:
        return ",\"b\":null";
    default: {
        std::string dims = ",\"b\":[";
        const int count = in.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < count; ++i)
            dims += (i ? "," : "") + std::to_string(Dim(in));
        return dims + "]";
    }
    }
}

std::string StructMember(FuzzedDataProvider& in, int index)
{
    std::string member = Quote("m" + std::to_string(index)) + ":{";
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        member += "\"d\":" + Quote(TypeName(in)) + ",\"t\":\"struct\"";
        break;
    case 1:
        member += "\"d\":" + Quote(TypeName(in)) + ",\"t\":\"enum\"";
        break;
    case 2:
        member += "\"d\":" + Quote(TypeName(in)) + ",\"t\":\"union\"";
        break;
    default:
        member += "\"d\":\"T\",\"t\":" + Quote(in.PickValueInArray(kCTypes));
        if (in.ConsumeBool())
            member += ",\"f\":" + std::to_string(in.ConsumeIntegralInRange(-1, 70));
        break;
    }
    return member + Dims(in) + "}";
}

std::string UnionMember(FuzzedDataProvider& in, int index)
{
    const std::string kind = in.PickValueInArray(kUnionKinds);
    const bool named = kind == "struct" || kind == "enum" || kind == "union";
    return Quote("m" + std::to_string(index)) + ":{\"d\":" +
           Quote(named ? TypeName(in) : in.PickValueInArray(kCTypes)) + ",\"t\":" + Quote(kind) + Dims(in) + "}";
}

std::string Packed(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? ",\"packed\":" + std::to_string(in.PickValueInArray(kPacked)) : std::string();
}

std::string Composite(FuzzedDataProvider& in, const std::string& name, bool isUnion)
{
    std::string members;
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i)
        members += (i ? "," : "") + (isUnion ? UnionMember(in, i) : StructMember(in, i));
    return "{" + Quote(name) + ":{" + members + "}" + Packed(in) + "}";
}

std::string Enumeration(FuzzedDataProvider& in, const std::string& name)
{
    std::string members;
    const int count = in.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < count; ++i) {
        const long long value = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 300)
                                                 : in.ConsumeIntegral<int32_t>();
        members += (i ? "," : "") + Quote("E" + std::to_string(i)) + ":" + std::to_string(value);
    }
    return "{" + Quote(name) + ":{" + members + "}}";
}

// A definition line cut short, or raw input that keeps the type's name in front.
void Damage(FuzzedDataProvider& in, std::string& text, const std::string& name)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        text.resize(in.ConsumeIntegralInRange<size_t>(0, text.size()));
        break;
    case 1:
        text = "{" + Quote(name) + ":{\"" + in.ConsumeRandomLengthString(64);
        break;
    default:
        break;
    }
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
}

// The database text: the types T0..T5, and NVM parameters P1..P6 whose types are T0..T5.
std::string DatabaseText(FuzzedDataProvider& in)
{
    CLineCipher cipher(TheSetup().key);
    std::string structs;
    std::string unions;
    std::string enums;
    for (int i = 0; i < kTypes; ++i) {
        const std::string name = "T" + std::to_string(i);
        const int kind = in.ConsumeIntegralInRange(0, 2);
        std::string text = kind == 2 ? Enumeration(in, name) : Composite(in, name, kind == 1);
        Damage(in, text, name);
        if (text.empty() || text.find('\0') != std::string::npos)
            continue;
        if (kind == 2)
            enums += (text.find(',') == std::string::npos ? cipher.Encipher(text) : text) + "\n";
        else
            (kind == 1 ? unions : structs) += cipher.Encipher(text) + "\n";
    }
    std::string ids;
    std::string types;
    for (int i = 1; i <= kTypes; ++i) {
        const std::string parameter = "P" + std::to_string(i);
        ids += (i % 2 ? "PsConfigParamId," : "MidWareCfgParamId,") + parameter + "," + std::to_string(i) + "\n";
        types += parameter + ",T" + std::to_string(i - 1) + "\n";
    }
    return "DbVersion\n1,0\n<end>\nStructs\n" + structs + "<end>\nUnions\n" + unions + "<end>\nEnums\n" + enums +
           ids + "<end>\nSigStructs\n" + types + "<end>\n";
}

bool LoadDatabase(const std::string& text)
{
    Setup& setup = TheSetup();
    if (text == setup.loaded)
        return true;
    setup.loaded.clear();
    if (!CDataReader::Instance(0)->LoadDataBase(fuzzsupport::Folder().Put("reports.txt", text)))
        return false;
    setup.loaded = text;
    return true;
}

void FormatAll(const SueElementList& list)
{
    for (const SueElementPtr& element : list) {
        std::string text;
        element->FormatText(text);
    }
}

// A long array makes a row per item: that costs only time, which the benchmark measures.
constexpr int kMaxElements = 20000;

// The elements of a decoded list (or an array's items) and all below them; counting stops past limit.
template <class List> int CountElements(const List& list, int limit)
{
    int count = 0;
    for (const SueElementPtr& element : list) {
        if (!element || ++count > limit)
            return count;
        if (element->m_nType == SUE_STRUCT)
            count += CountElements(static_cast<const CSueStruct&>(*element).m_listMembers, limit - count);
        else if (element->m_nType == SUE_ARRAY)
            count += CountElements(static_cast<const CSueArray&>(*element).m_vecItems, limit - count);
        else if (element->m_nType == SUE_UNION)
            count += CountElements(static_cast<const CSueUnion&>(*element).m_listMembers, limit - count);
        if (count > limit)
            return count;
    }
    return count;
}

// The rows of a decoded list in both displays, then what a user does with them: opening and
// closing rows, typing values, choosing union members and enumerators.
void WorkOnRows(FuzzedDataProvider& in, CSueDataManager& manager, const SueElementList& list)
{
    if (CountElements(list, kMaxElements) > kMaxElements)
        return;
    CSueTreeRows rows(manager);
    rows.FillTree(list, TypeName(in), in.ConsumeBool());
    rows.SetHexDisplay(true);
    rows.SetHexDisplay(false);
    for (int step = 0; step < 8 && rows.Count() > 0 && in.remaining_bytes() > 0; ++step) {
        const int index = in.ConsumeIntegralInRange(0, rows.Count() - 1);
        const SLTreeItem* row = rows.ItemAt(index);
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            rows.ToggleItem(rows.ItemAt(index), index, in.ConsumeBool() ? 0 : 2);
            break;
        case 1:
            rows.EndLabelEdit(index, 2, in.ConsumeRandomLengthString(24));
            break;
        case 2:
            if (!row->Choices().empty())
                rows.EndLabelEdit(index, 1,
                                  row->Choices()[in.ConsumeIntegralInRange<size_t>(0, row->Choices().size() - 1)]);
            break;
        default:
            rows.SetHexDisplay(in.ConsumeBool());
            break;
        }
    }
    std::vector<std::string> lines;
    rows.CollectLines(rows.Root(), lines);
    rows.GetSelectedText(rows.Count() - 1);
    rows.TipText(0);
}

// What the tree does after a decode: searches, union changes, element changes and edits.
void WorkOnList(FuzzedDataProvider& in, CSueDataManager& manager, SueElementList& list,
                const std::vector<uint8_t>& buffer)
{
    const int length = static_cast<int>(buffer.size());
    manager.SetListsAndData(&list, buffer.data(), length);
    const std::string name = TypeName(in);
    const std::string parent = in.ConsumeBool() ? std::string() : TypeName(in);
    const std::string member = "m" + std::to_string(in.ConsumeIntegralInRange(0, 6));
    int kind = -1;
    manager.FindElement(nullptr, list, kind, name, parent, in.ConsumeBool());
    manager.FindStructOverElement(name + (in.ConsumeBool() ? "[1]" : ""), list);
    const int r = in.ConsumeIntegralInRange(0, length + 1);
    manager.ChangeUnion(name, parent, member, manager.GetCachedData(r), manager.GetCachedLength(), r);
    const int start = in.ConsumeIntegralInRange(0, length);
    manager.ChangeElement(name, parent, manager.GetCachedData(length) + (length - start), start, in.ConsumeBool());

    const uint8_t edit[8] = {0xFF, 0x7F, 0x80, 0x00, 0x01, 0xFE, 0x55, 0xAA};
    manager.UpdateCachedData(in.ConsumeIntegralInRange(-1, length + 1), edit, in.ConsumeIntegralInRange(0, 8));
    int left = manager.GetCachedLength();
    if (!list.empty())
        manager.UpdateStructure(name, list, manager.GetCachedData(left), left, in.ConsumeBool());
    FormatAll(list);
    WorkOnRows(in, manager, list);
    manager.SetListsAndData(nullptr, nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    if (!LoadDatabase(DatabaseText(in)))
        return 0;
    CSueDataManager& manager = CSueDataManager::Instance();
    manager.ClearTables();
    manager.SetFixedParamSize(in.ConsumeBool());
    const std::string name = "T" + std::to_string(in.ConsumeIntegralInRange(0, kTypes - 1));
    const bool loadDefault = in.ConsumeBool();
    const int start = in.ConsumeIntegral<uint8_t>();
    const std::vector<uint8_t> buffer = in.ConsumeRemainingBytes<uint8_t>();
    const int length = static_cast<int>(buffer.size());

    SueElementList list;
    int left = length;
    manager.UpdateStructure(name, list, buffer.data(), left, loadDefault);
    left = length;
    manager.UpdateStructure(name, list, buffer.data(), left, loadDefault);
    SueElementList indexed;
    const int r = length > 0 ? start % (length + 1) : 0;
    manager.UpdateStructureWithIndex(name, indexed, buffer.data() + (length - r), length, r, loadDefault);
    FuzzedDataProvider more(buffer.data(), buffer.size());
    WorkOnList(more, manager, list, buffer);

    SueElementList records;
    left = length;
    manager.UpdateAlterNvmStruct(records, buffer.data(), left, loadDefault);
    left = length;
    manager.UpdateAlterNvmStruct(records, buffer.data(), left, loadDefault);
    WorkOnList(more, manager, records, buffer);
    // The types this input cached go with it; the next starts from the same state.
    manager.ClearTables();
    return 0;
}
