/*
 * Keeps the overlapping members of a union and decodes the one that is shown. AddMember fills a
 * template from parser nodes, while an instance made from a name alone stays empty until Build
 * copies the members of the cached definition and settles size and alignment. Decode then reads
 * only the current member but moves the remaining count by the size of the whole union, so what
 * follows starts at the same byte whichever member is shown. m_pCurMember is null or one of the
 * object's own m_listMembers.
 */
#include "CSueUnion.h"

#include "CNodeUnion.h"
#include "CSueArray.h"
#include "CSueDataManager.h"
#include "CSueEnum.h"
#include "CSueEnumVariant.h"
#include "CSueStruct.h"
#include "CSueVariant.h"
#include "core/CLog.h"

#include <algorithm>
#include <strings.h>

// m_bBuilt starts true and AddMember clears it for an array, struct or inner union, so a template
// of plain values needs no layout pass in Build.
CSueUnion::CSueUnion(CNodeUnion& node) : CSueElement(SUE_UNION), m_strTypeName(node.m_strName), m_bBuilt(true)
{
    if (AddMember(node) && !m_listMembers.empty())
        SelectMember(0);
}

CSueUnion::CSueUnion(std::string typeName, std::string definition)
    : CSueElement(SUE_UNION), m_strTypeName(std::move(typeName)), m_strDefName(std::move(definition))
{
}

CSueUnion::CSueUnion(const CSueUnion& source) : CSueElement(SUE_UNION, source.m_nDevice)
{
    CopyMembers(source);
}

namespace {

bool KindIs(const std::string& kind, const char* word)
{
    return strcasecmp(kind.c_str(), word) == 0;
}

} // namespace

bool CSueUnion::AddMember(CNodeUnion& node)
{
    if (node.m_strMemberName.empty())
        return true;
    m_vecMemberNames.push_back(node.m_strMemberName);
    SueElementPtr member;
    // Tested before the kind, so an array of structs becomes a CSueArray; a first dimension of 1
    // stays a single element.
    if (!node.m_vecDims.empty() && node.m_vecDims.front() >= 2) {
        member = std::make_shared<CSueArray>(node, nullptr, -1);
        m_bBuilt = false;
    } else if (KindIs(node.m_strType, "struct")) {
        member = CSueStruct::FromMember(node);
        m_bBuilt = false;
    } else if (KindIs(node.m_strType, "enum")) {
        const auto enumeration = CSueDataManager::Instance().FindEnumByName(node.m_strDeclType);
        if (!enumeration)
            return false;
        member = std::make_shared<CSueEnumVariant>(enumeration, node.m_strMemberName);
    } else if (KindIs(node.m_strType, "union")) {
        auto inner = std::make_shared<CSueUnion>(node.m_strMemberName, node.m_strDeclType);
        inner->m_strName = node.m_strMemberName;
        member = inner;
        m_bBuilt = false;
    } else {
        // "basic", "pointer", and any kind this library does not know: a plain value of "d".
        member = std::make_shared<CSueVariant>(node);
    }
    if (member->m_nType != SUE_STRUCT && member->m_nType != SUE_ARRAY)
        Grow(*member);
    m_listMembers.push_back(std::move(member));
    return true;
}

void CSueUnion::Grow(const CSueElement& member)
{
    // A member's size serves as its alignment too: a 4-byte value raises a fresh union's alignment
    // from 1 to 4, and a later 2-byte one leaves it there.
    m_nAlign = std::max(m_nAlign, member.m_nSize);
    m_nSize = RoundUp(std::max(m_nSize, member.m_nSize), m_nAlign);
}

void CSueUnion::CopyLayoutAndMembers(const CSueUnion& source)
{
    m_listMembers.clear();
    m_vecMemberNames = source.m_vecMemberNames;
    m_pCurMember.reset();
    m_bBuilt = source.m_bBuilt;
    m_nSize = source.m_nSize;
    m_nAlign = source.m_nAlign;
    m_nType = source.m_nType;
    m_nDevice = source.m_nDevice;
    m_nPacked = source.m_nPacked;
    for (const SueElementPtr& member : source.m_listMembers) {
        if (!member || member->m_nType == SUE_ENUM || member->m_nType == SUE_PAIR)
            continue;
        SueElementPtr copy = CSueElement::Copy(member, member->m_nType == SUE_VARIANT ? 0 : m_nDevice);
        copy->m_nPacked = member->m_nPacked;
        m_listMembers.push_back(std::move(copy));
    }
    if (!source.m_pCurMember)
        return;
    // The current member must be one of the new copies, not the source's element, or a decode here
    // would write into the source. It is found again by type and listed name; without a match none
    // is current.
    const std::string shown = ListedName(*source.m_pCurMember);
    for (const SueElementPtr& member : m_listMembers) {
        if (member->m_nType == source.m_pCurMember->m_nType && ListedName(*member) == shown) {
            m_pCurMember = member;
            break;
        }
    }
}

void CSueUnion::CopyMembers(const CSueUnion& source)
{
    m_strTypeName = source.m_strTypeName;
    m_strName = source.m_strName;
    m_strDefName = source.m_strDefName;
    CopyLayoutAndMembers(source);
}

bool CSueUnion::SelectMember(int index)
{
    if (m_listMembers.empty()) {
        m_pCurMember.reset();
        return false;
    }
    // The current member moves along with the loop, so an index that is never met, such as 5 of
    // three members or -1, leaves the last one shown.
    for (int i = 0; i < static_cast<int>(m_listMembers.size()); ++i) {
        m_pCurMember = m_listMembers[static_cast<size_t>(i)];
        if (i == index)
            return true;
    }
    return false;
}

std::string CSueUnion::ListedName(const CSueElement& member)
{
    switch (member.m_nType) {
    case SUE_VARIANT:
        return static_cast<const CSueVariant&>(member).m_strName;
    case SUE_ENUM_VARIANT:
        return static_cast<const CSueEnumVariant&>(member).m_strName;
    case SUE_ARRAY:
        return static_cast<const CSueArray&>(member).m_strName;
    case SUE_STRUCT:
        return static_cast<const CSueStruct&>(member).m_strName;
    case SUE_UNION:
        return static_cast<const CSueUnion&>(member).m_strTypeName;
    default:
        return {};
    }
}

bool CSueUnion::SelectMemberByName(const std::string& name)
{
    for (const SueElementPtr& member : m_listMembers) {
        std::string listed = ListedName(*member);
        if (member->m_nType == SUE_ARRAY) {
            // The base name keeps the blank before its "[": "bytes " for the member "bytes".
            listed = static_cast<const CSueArray&>(*member).m_strBaseName;
            // For a name of blanks only, find_last_not_of gives npos and npos + 1 wraps to 0,
            // which erases the whole text.
            listed.erase(listed.find_last_not_of(' ') + 1);
        }
        if (listed == name) {
            m_pCurMember = member;
            return true;
        }
    }
    return false;
}

std::string CSueUnion::GetCurMemberName()
{
    // Asking for the name can change the state: with no member chosen yet, the first one becomes
    // current.
    if (!m_pCurMember)
        SelectMember(0);
    return m_pCurMember ? ListedName(*m_pCurMember) : std::string();
}

bool CSueUnion::Build(const SueElementPtr& parent)
{
    CSueDataManager& manager = CSueDataManager::Instance();
    // A union reached again through its own members finds its name already in the set and fails
    // here, instead of recursing without end.
    CSueDataManager::TypeScope scope(manager.TypesBeingBuilt(), "union " + DefinitionName());
    if (!scope.Entered()) {
        ZLOG_WARNING("Union %s contains itself", DefinitionName().c_str());
        return false;
    }
    if (m_listMembers.empty()) {
        // The names this union is listed under stay its own.
        if (const auto definition = manager.FindUnionByName(DefinitionName()); definition && definition.get() != this)
            CopyLayoutAndMembers(*definition);
    }
    if (!m_listMembers.empty() && !m_bBuilt) {
        // Members report to this union through AddMemberLayout, which never lowers the size, so it
        // has to start from 0. m_bBuilt is set after the last member succeeds; a failed Build is
        // therefore repeated in full.
        m_nSize = 0;
        const SueElementPtr self = shared_from_this();
        for (const SueElementPtr& member : m_listMembers)
            if (!member->Build(self))
                return false;
        m_bBuilt = true;
    }
    SelectMember(0);
    if (parent)
        parent->AddMemberLayout(m_nAlign, m_nSize);
    return true;
}

void CSueUnion::AddMemberLayout(int alignment, int size)
{
    // A packing value replaces the alignment altogether. A size of 6 with alignment 4 counts as 8
    // below, while sizes 0 and 1 are not rounded.
    m_nAlign = m_nPacked > 0 ? m_nPacked : std::max(alignment, m_nAlign);
    if (size > 1)
        size = RoundUp(size, alignment);
    m_nSize = std::max(m_nSize, size);
}

int CSueUnion::Decode(const SueElementPtr&, const uint8_t* end, int length, int& remaining)
{
    m_nRemain = remaining;
    CSueDataManager& manager = CSueDataManager::Instance();
    // Outside an update a cached union type goes back to its first member. During one the chosen
    // member has to stay, or the decode meant to show the choice would undo it.
    if (!manager.IsCurrUpdate() && (manager.FindUnionByName(m_strTypeName) || !m_pCurMember))
        SelectMember(0);
    Align(length, remaining, m_nAlign);
    const int start = remaining;
    if (m_pCurMember) {
        // The member counts down its own copy. With 12 bytes remaining and a union of 8, a 2-byte
        // member leaves inner at 10, yet the union itself goes on to 4.
        int inner = remaining;
        m_pCurMember->Decode(shared_from_this(), end, length, inner);
        // A member that ran out of buffer ends the decode.
        if (inner <= 0)
            remaining = 0;
    }
    if (remaining > 0) {
        remaining = start;
        Consume(remaining, m_nSize);
    }
    Align(length, remaining, m_nAlign);
    return remaining;
}

void CSueUnion::FormatText(std::string& text)
{
    if (!m_pCurMember)
        return;
    // A union "u" showing the value "x" gives "u.x = 5".
    text += m_strName + ".";
    m_pCurMember->FormatText(text);
}
