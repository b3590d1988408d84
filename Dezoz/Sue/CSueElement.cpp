/*
 * Holds what the element kinds share: budget counting, deep copying by kind, and the cursor
 * arithmetic of decoding. The cursor is a count of remaining bytes, so an offset is length minus
 * remaining, and the helpers only ever lower that count, down to 0 at most.
 */
#include "CSueElement.h"

#include "CSueArray.h"
#include "CSueDataManager.h"
#include "CSueEnumVariant.h"
#include "CSueStruct.h"
#include "CSueUnion.h"
#include "CSueVariant.h"
#include "database/CBankWrapper.h"

#include <algorithm>
#include <climits>

CSueElement::CSueElement(ESueElementType type, int device) : m_nType(type), m_nDevice(device)
{
    CSueDataManager::Instance().CountElements();
}

// The shared-from-this base copies no ownership: the copy gets its own when make_shared creates
// it. Copies count against the budget like new elements.
CSueElement::CSueElement(const CSueElement& other)
    : std::enable_shared_from_this<CSueElement>(other),
      m_nType(other.m_nType),
      m_nSize(other.m_nSize),
      m_nDevice(other.m_nDevice),
      m_nPacked(other.m_nPacked),
      m_nRemain(other.m_nRemain)
{
    CSueDataManager::Instance().CountElements();
}

int CSueElement::GetEnumerationSize() const
{
    // Without a database the mode is 0, which gives enumerations their smallest width.
    return CBankWrapper::Instance(m_nDevice) ? CBankWrapper::GetEnumerationSize() : 0;
}

int CSueElement::GetStructureAlignment() const
{
    return CBankWrapper::Instance(m_nDevice) ? CBankWrapper::GetStructureAlignment() : 1;
}

void CSueElement::AddMemberLayout(int, int) {}

SueElementPtr CSueElement::Copy(const SueElementPtr& source, int device)
{
    if (!source)
        return {};
    // The casts are unchecked, so m_nType must match the object's real class.
    switch (source->m_nType) {
    case SUE_VARIANT:
        return std::make_shared<CSueVariant>(static_cast<const CSueVariant&>(*source), device);
    case SUE_ARRAY:
        return std::make_shared<CSueArray>(static_cast<const CSueArray&>(*source));
    case SUE_STRUCT:
        return std::make_shared<CSueStruct>(static_cast<const CSueStruct&>(*source));
    case SUE_UNION:
        return std::make_shared<CSueUnion>(static_cast<const CSueUnion&>(*source));
    case SUE_ENUM_VARIANT:
        return std::make_shared<CSueEnumVariant>(static_cast<const CSueEnumVariant&>(*source));
    default:
        // Enumeration definitions and enumerators are shared, not copied.
        return source;
    }
}

void CSueElement::Align(int length, int& remaining, int alignment)
{
    // Nothing is left to pad, or the cursor lies outside the buffer (the next read fails).
    if (alignment <= 1 || remaining <= 0 || remaining > length)
        return;
    // With length 10 and remaining 7 the offset is 3; alignment 4 gives r = 3, one byte is skipped
    // and the offset becomes 4.
    const int r = (length - remaining) % alignment;
    if (r != 0)
        Consume(remaining, alignment - r);
}

void CSueElement::Consume(int& remaining, int64_t count)
{
    if (count <= 0)
        return;
    remaining = count >= remaining ? 0 : remaining - static_cast<int>(count);
}

uint64_t CSueElement::ReadLittleEndian(const uint8_t* bytes, int size)
{
    uint64_t value = 0;
    // Starts at the highest byte: 34 12 (hex) gives 12, then 1234.
    for (int i = std::min(size, 8) - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

int CSueElement::RoundUp(int64_t value, int unit)
{
    if (unit > 1 && value % unit != 0)
        value += unit - value % unit;
    // A value of 10 with unit 4 gives 12. The cap of half of INT_MAX lets two sizes be added
    // without overflowing int; the cap itself need not be a multiple of unit.
    return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX / 2));
}
