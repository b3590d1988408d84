#pragma once
// Test databases of type definitions, decoding over exact-size buffers, and the decoded
// values as a flat list.
#include "DbTestSupport.h"

#include "Sue/CNodeEnum.h"
#include "Sue/CNodeStruct.h"
#include "Sue/CNodeUnion.h"
#include "Sue/CSueArray.h"
#include "Sue/CSueDataManager.h"
#include "Sue/CSueEnumVariant.h"
#include "Sue/CSueStruct.h"
#include "Sue/CSueUnion.h"
#include "Sue/CSueVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace suetest {

using Bytes = std::vector<uint8_t>;

struct Definitions {
    std::vector<std::string> structs;
    std::vector<std::string> unions;
    std::vector<std::string> enums;
};

// Makes a database holding these JSON definitions (and the sections of extra, as the
// database text has them) the database of device 0, and empties the type caches and switches.
inline void LoadDefinitions(const Definitions& defs, const std::string& extra = {})
{
    std::string text = dbtest::Section("DbVersion", {"1,0"});
    const auto section = [&](const char* name, const std::vector<std::string>& lines, bool always) {
        text += std::string(name) + "\n";
        for (const std::string& line : lines)
            text += (always || line.find(',') == std::string::npos ? dbtest::Enc(line) : line) + "\n";
        text += "<end>\n";
    };
    section("Structs", defs.structs, true);
    section("Unions", defs.unions, true);
    section("Enums", defs.enums, false);
    text += extra;
    zirktest::TempDir dir;
    const std::string path = dir / "reports.txt";
    zirktest::WriteFile(path, text);
    CDataReader& reader = *CDataReader::Instance(0);
    reader.SetKey(dbtest::Key());
    ASSERT_TRUE(reader.LoadDataBase(path));
    CSueDataManager& manager = CSueDataManager::Instance();
    manager.ClearTables();
    manager.SetFixedParamSize(false);
    manager.SetCurrUpdate(false);
}

// Makes the program folder's shipped database text ("DB/reports.txt", "DB/reports-n.txt", ...)
// the database of device 0 and empties the type caches.
inline void LoadSampleDatabase(const std::string& file)
{
    CDatabaseKey key;
    std::string error;
    ASSERT_TRUE(CDatabaseKey::LoadFile(std::string(ZIRK_PROGRAM_DIR "/config/dbkey"), key, error)) << error;
    CDataReader& reader = *CDataReader::Instance(0);
    reader.SetKey(key);
    ASSERT_TRUE(reader.LoadDataBase(std::string(ZIRK_PROGRAM_DIR "/") + file));
    CSueDataManager::Instance().ClearTables();
}

// The cached structure of that name, read from the database when needed and built.
inline std::shared_ptr<CSueStruct> BuildStruct(const std::string& name)
{
    CSueDataManager& manager = CSueDataManager::Instance();
    if (!manager.FindStructure(name, false))
        std::make_shared<CNodeStruct>()->CacheByName(name);
    auto structure = manager.FindStructure(name, false);
    if (!structure || !structure->Build(nullptr))
        return nullptr;
    return structure;
}

// Decodes from the start of a heap buffer of exactly the bytes' size (so that a read past
// its end is caught by the address sanitizer); returns the bytes consumed.
inline int Decode(CSueElement& element, const Bytes& bytes)
{
    const int length = static_cast<int>(bytes.size());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size()]);
    if (!bytes.empty())
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
    int remaining = length;
    const int returned = element.Decode(nullptr, buffer.get() + length, length, remaining);
    EXPECT_EQ(returned, remaining);
    EXPECT_GE(remaining, 0);
    return length - remaining;
}

inline std::string Text(CSueElement& element)
{
    std::string text;
    element.FormatText(text);
    return text;
}

// One decoded value: its name, the offset it was read from (-1 for a bit field) and its text.
struct Leaf {
    std::string name;
    int offset;
    std::string value;
    int size;
};

inline int AlignUp(int offset, int alignment)
{
    return alignment > 1 && offset % alignment ? offset + alignment - offset % alignment : offset;
}

// The values in the order of the buffer's layout: members in order, array items in order,
// a union's shown member.
inline void Flatten(const SueElementPtr& element, int length, std::vector<Leaf>& out)
{
    switch (element->m_nType) {
    case SUE_VARIANT: {
        const auto& v = static_cast<const CSueVariant&>(*element);
        const int at = v.m_nBits > 0 ? -1 : AlignUp(length - v.m_nRemain, v.m_nPacked > 0 ? v.m_nPacked : v.m_nLen);
        out.push_back({v.m_strName, at, v.m_strValue, v.m_nLen});
        break;
    }
    case SUE_ENUM_VARIANT: {
        auto& e = static_cast<CSueEnumVariant&>(*element);
        out.push_back({e.m_strName, AlignUp(length - e.m_nRemain, e.m_nSize), e.ValueText(), e.m_nSize});
        break;
    }
    case SUE_STRUCT:
        for (const auto& member : static_cast<const CSueStruct&>(*element).m_listMembers)
            Flatten(member, length, out);
        break;
    case SUE_ARRAY:
        for (const auto& item : static_cast<const CSueArray&>(*element).m_vecItems)
            Flatten(item, length, out);
        break;
    case SUE_UNION:
        if (const auto& shown = static_cast<const CSueUnion&>(*element).m_pCurMember)
            Flatten(shown, length, out);
        break;
    default:
        break;
    }
}

inline std::vector<Leaf> Leaves(const SueElementPtr& element, int length)
{
    std::vector<Leaf> out;
    Flatten(element, length, out);
    return out;
}

} // namespace suetest
