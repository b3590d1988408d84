/*
 * Lays out, decodes and prints one structure instance. Build comes first: it takes missing members
 * from the data manager's definition of the type, works out size and largest alignment, and
 * reports both to the parent through AddMemberLayout. Decode then walks the same members in order
 * while remaining counts the buffer's bytes down. Runs of bit fields are handled by the structure
 * itself in both passes, because several of them share storage.
 */
#include "CSueStruct.h"

#include "CNodeStruct.h"
#include "CNodeUnion.h"
#include "CSueDataManager.h"
#include "CSueVariant.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"

#include <algorithm>

CSueStruct::CSueStruct(std::string typeName, std::string ownerName, std::string name)
    : CSueElement(SUE_STRUCT),
      m_strTypeName(std::move(typeName)),
      m_strOwnerName(std::move(ownerName)),
      m_strName(std::move(name))
{
    m_nAlignMode = GetStructureAlignment();
}

CSueStruct::CSueStruct(const CSueStruct& source) : CSueElement(SUE_STRUCT, source.m_nDevice)
{
    CopyMembers(source);
}

std::shared_ptr<CSueStruct> CSueStruct::FromMember(const CNodeStruct& node)
{
    return std::make_shared<CSueStruct>(node.m_strDeclType, node.m_strName, node.m_strMemberName);
}

std::shared_ptr<CSueStruct> CSueStruct::FromMember(const CNodeUnion& node)
{
    return std::make_shared<CSueStruct>(node.m_strDeclType, node.m_strName, node.m_strMemberName);
}

bool CSueStruct::AddMember(const SueElementPtr& element)
{
    m_listMembers.push_back(element);
    return true;
}

void CSueStruct::CopyMembers(const CSueStruct& source)
{
    m_nDevice = source.m_nDevice;
    m_nType = source.m_nType;
    // A copy of a built structure counts as built, so its Build skips ComputeLayout and reports
    // the copied size.
    m_bBuilt = source.m_bBuilt;
    m_nAlignMode = source.m_nAlignMode;
    m_nSize = source.m_nSize;
    m_nMaxAlign = source.m_nMaxAlign;
    m_nPacked = source.m_nPacked;
    m_nRemain = source.m_nRemain;
    // Filling only empty names lets a member keep its own name and owner while it takes the layout
    // of its type's definition.
    for (auto [mine, theirs] : {std::pair{&m_strTypeName, &source.m_strTypeName},
                                std::pair{&m_strOwnerName, &source.m_strOwnerName},
                                std::pair{&m_strName, &source.m_strName},
                                std::pair{&m_strCaption, &source.m_strCaption}})
        if (mine->empty())
            *mine = *theirs;
    m_listMembers.clear();
    for (const SueElementPtr& member : source.m_listMembers) {
        // Enumeration definitions and enumerators take no bytes, so an instance leaves them out.
        if (!member || member->m_nType == SUE_ENUM || member->m_nType == SUE_PAIR)
            continue;
        SueElementPtr copy = CSueElement::Copy(member, m_nDevice);
        copy->m_nPacked = member->m_nPacked;
        m_listMembers.push_back(std::move(copy));
    }
}

bool CSueStruct::TakeDefinition(const SueElementPtr& parent)
{
    CSueDataManager& manager = CSueDataManager::Instance();
    const bool inUnion = parent && parent->m_nType == SUE_UNION;
    const std::shared_ptr<CSueStruct> definition =
        inUnion ? manager.FindStructByName(m_strTypeName) : manager.FindStructure(m_strTypeName, false);
    if (!definition)
        return false;
    if (definition.get() != this)
        CopyMembers(*definition);
    // CopyMembers may have brought m_bBuilt along from the definition; clearing it makes Build lay
    // the members out again.
    m_nSize = 0;
    m_bBuilt = false;
    // Equal type and owner names make Build fail here, although the members have been taken by
    // now.
    return m_strTypeName != m_strOwnerName;
}

bool CSueStruct::Build(const SueElementPtr& parent)
{
    // The set of types being built is shared by nested Build calls, so a type met again inside
    // itself fails instead of recursing without end.
    CSueDataManager::TypeScope scope(CSueDataManager::Instance().TypesBeingBuilt(), "struct " + m_strTypeName);
    if (!scope.Entered()) {
        ZLOG_WARNING("Structure %s contains itself", m_strTypeName.c_str());
        return false;
    }
    if (m_listMembers.empty() && !TakeDefinition(parent))
        return false;
    if (!m_bBuilt && !ComputeLayout())
        return false;
    // Done for an already built structure too, since the parent may be adding up its own size for
    // the first time.
    if (parent)
        parent->AddMemberLayout(m_nMaxAlign, m_nSize);
    // Set after ComputeLayout, not before: AddMemberLayout adds no more sizes once this is true.
    m_bBuilt = true;
    return true;
}

// One storage unit of bit fields that holds bits bits.
void CSueStruct::AddBitUnit(int bits)
{
    // Ten bits take 2 bytes, so with m_nSize at 5 the unit starts at 6 and the size becomes 8.
    const int bytes = (bits + 7) / 8;
    m_nMaxAlign = std::max(m_nMaxAlign, bytes);
    if (bytes > 1)
        m_nSize = RoundUp(m_nSize, bytes);
    m_nSize = RoundUp(int64_t{m_nSize} + bytes, 1);
}

bool CSueStruct::ComputeLayout()
{
    m_nSize = 0;
    int bits = 0;
    int unit = 0;
    // The structure must be owned by a shared_ptr, or shared_from_this throws; Decode needs the
    // same.
    const SueElementPtr self = shared_from_this();
    for (const SueElementPtr& member : m_listMembers) {
        const auto* variant = member->m_nType == SUE_VARIANT ? static_cast<CSueVariant*>(member.get()) : nullptr;
        if (variant && variant->m_nBits >= 1) {
            // With m_nLen 4 and fields of 20 and 12 bits, the first sets unit to 32 and the second
            // brings bits to 32, which closes a unit of 4 bytes.
            bits += variant->m_nBits;
            if (bits < unit || unit <= 0) {
                unit = variant->m_nLen * 8;
            } else {
                AddBitUnit(bits);
                bits = 0;
                unit = 0;
            }
            continue;
        }
        if (!member->Build(self))
            return false;
    }
    if (bits > 0)
        AddBitUnit(bits);
    return true;
}

void CSueStruct::AddMemberLayout(int alignment, int size)
{
    m_nMaxAlign = std::max(m_nMaxAlign, alignment);
    if (m_bBuilt)
        return;
    // A member of size 4 and alignment 4 added at size 5 starts at 8 and leaves m_nSize at 12. The
    // sum below is formed in 64 bits so that it cannot overflow int.
    if (size > 1)
        m_nSize = RoundUp(m_nSize, alignment);
    m_nSize = RoundUp(int64_t{m_nSize} + size, 1);
}

int CSueStruct::DecodeAlignment() const
{
    // Packing wins over the alignment mode, and a mode of 1 leaves the choice to the largest
    // member alignment.
    if (m_nPacked > 0)
        return m_nPacked;
    return m_nAlignMode != 1 ? m_nAlignMode : m_nMaxAlign;
}

int CSueStruct::Decode(const SueElementPtr&, const uint8_t* end, int length, int& remaining)
{
    // Noted before padding, so readers such as SpanOf have to apply DecodeAlignment again to find
    // the first byte.
    m_nRemain = remaining;
    const int alignment = DecodeAlignment();
    Align(length, remaining, alignment);
    int bits = 0;
    int unitLength = 0;
    const SueElementPtr self = shared_from_this();
    for (const SueElementPtr& member : m_listMembers) {
        auto* variant = member->m_nType == SUE_VARIANT ? static_cast<CSueVariant*>(member.get()) : nullptr;
        if (variant && variant->m_nBits >= 1) {
            unitLength = variant->m_nLen;
            variant->DecodeBits(self, end, length, remaining, bits);
            continue;
        }
        // An ordinary member ends a run of bit fields; 10 gathered bits use up 2 whole bytes
        // before it is decoded.
        if (bits > 0) {
            Consume(remaining, (bits + 7) / 8);
            bits = 0;
        }
        member->Decode(self, end, length, remaining);
    }
    if (bits > 0) {
        Consume(remaining, (bits + 7) / 8);
        // A run at the end is padded to the length of its last field's type, unless packing sets
        // another alignment.
        Align(length, remaining, m_nPacked > 0 ? m_nPacked : unitLength);
    }
    Align(length, remaining, alignment);
    return remaining;
}

std::string CSueStruct::FormatMembers(const std::string& prefix)
{
    std::string text;
    for (const SueElementPtr& member : m_listMembers) {
        std::string lines = prefix;
        member->FormatText(lines);
        text += lines;
    }
    return text;
}

void CSueStruct::FormatText(std::string& text)
{
    // text is the path on entry and the finished lines on return: path "a." and name "b" give the
    // members the prefix "a.b.". Without an owner name the path starts empty.
    const std::string prefix = m_strOwnerName.empty() ? std::string() : text + m_strName + ".";
    text = FormatMembers(prefix);
}
