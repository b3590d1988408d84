/*
 * Decodes plain C values and bit fields from the device buffer into display texts. The
 * constructors size the text list and derive length, sign and format from the type text; Decode or
 * DecodeBits then reads little-endian bytes at end - remaining and lowers the remaining count for
 * the next element. A remaining count of 0 tells the caller that the buffer is used up. m_strValue
 * holds the text decoded last, m_vecValues one text per index.
 */
#include "CSueVariant.h"

#include "CNodeStruct.h"
#include "CNodeUnion.h"
#include "CSueDataManager.h"
#include "CSueValueFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <strings.h>

namespace {

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

} // namespace

CSueVariant::CSueVariant(const CNodeStruct& node)
    : CSueElement(SUE_VARIANT),
      m_strName(node.m_strMemberName),
      m_strDeclType(node.m_strDeclType),
      m_vecDims(node.m_vecDims),
      m_strType(node.m_strType),
      m_nBits(node.m_nBits)
{
    SizeValueTexts();
    SetupType();
}

// A union node keeps the kind ("basic", "pointer") in m_strType and the C type in m_strDeclType,
// the other way round from a struct node, so the two are crossed over here.
CSueVariant::CSueVariant(const CNodeUnion& node)
    : CSueElement(SUE_VARIANT),
      m_strName(node.m_strMemberName),
      m_strDeclType(node.m_strType),
      m_vecDims(node.m_vecDims),
      m_strType(node.m_strDeclType)
{
    SizeValueTexts();
    SetupType();
}

CSueVariant::CSueVariant(std::string name, std::string cType, std::string declType, int device)
    : CSueElement(SUE_VARIANT, device),
      m_strName(std::move(name)),
      m_strDeclType(std::move(declType)),
      m_vecDims{1},
      m_strType(std::move(cType))
{
    SizeValueTexts();
    SetupType();
}

namespace {

// Value texts beyond an element's first count against the decode's budget as elements do,
// before they are made.
const std::vector<std::string>& Counted(const std::vector<std::string>& values)
{
    CSueDataManager::Instance().CountElements(values.size() > 1 ? values.size() - 1 : 0);
    return values;
}

} // namespace

CSueVariant::CSueVariant(const CSueVariant& source, int device)
    : CSueElement(source),
      m_strName(source.m_strName),
      m_strDeclType(source.m_strDeclType),
      m_vecDims(source.m_vecDims),
      m_strType(source.m_strType),
      m_strValue(source.m_strValue),
      m_vecValues(Counted(source.m_vecValues)),
      m_nLen(source.m_nLen),
      m_bSigned(source.m_bSigned),
      m_strFormat(source.m_strFormat),
      m_nBits(source.m_nBits)
{
    m_nDevice = device;
}

void CSueVariant::SizeValueTexts()
{
    size_t count = 0;
    // A negative dimension counts as none; cast to size_t unclamped it would ask for a huge list.
    for (int n : m_vecDims)
        count += static_cast<size_t>(std::max(n, 0));
    // Counted before the list is allocated. The test keeps count - 1 from wrapping when there are
    // no values.
    CSueDataManager::Instance().CountElements(count > 1 ? count - 1 : 0);
    m_vecValues.assign(count, std::string());
}

void CSueVariant::SetupType()
{
    // A type without the word "unsigned" is signed, plain "char" and pointers included.
    m_bSigned = !Contains(m_strType, "unsigned");
    m_nLen = 1;
    m_strFormat.clear();
    // With a fixed parameter size the type text no longer matters: the value is a signed 4-byte
    // number even if declared as char or long long.
    if (CSueDataManager::Instance().GetFixedParamSize()) {
        m_bSigned = true;
        m_strFormat = "%d";
        m_nLen = 4;
    } else if (Contains(m_strType, "long64") || Contains(m_strType, "long long")) {
        m_nLen = 8;
        m_strFormat = m_bSigned ? "%" PRId64 : "%" PRIu64;
    } else if (m_strDeclType == "pointer" || Contains(m_strType, "*")) {
        // A type text with "*" is a pointer as well: 4 bytes on the device.
        m_nLen = 4;
        m_strFormat = m_bSigned ? "%d" : "%u";
    } else if (Contains(m_strType, "short")) {
        // Before "int": "short int" is a C short, the 2 bytes the tree writes when it is edited.
        m_nLen = 2;
        m_strFormat = m_bSigned ? "%hd" : "%hu";
    } else if (Contains(m_strType, "int") || Contains(m_strType, "long")) {
        m_nLen = 4;
        m_strFormat = m_bSigned ? "%d" : "%u";
    }
    // "char", "Int8" and everything else (float and double too) are read as one byte.
    m_nSize = m_nLen;
}

void CSueVariant::SetTexts(size_t index, uint64_t raw)
{
    char text[48];
    if (m_nLen == 1) {
        const uint8_t byte = static_cast<uint8_t>(raw);
        // The signed cast makes byte 0xFF read as -1. For 65, m_strValue becomes "65" and the
        // listed text "65 (A)".
        const int64_t value = m_bSigned ? static_cast<int8_t>(byte) : byte;
        std::snprintf(text, sizeof text, "%" PRId64, value);
        m_strValue = text;
        if (index < m_vecValues.size())
            m_vecValues[index] = m_strValue + " (" + CSueValueFormat::ByteCharacter(byte) + ")";
        return;
    }
    // The h in the format narrows the promoted argument again, so 0xFFFF prints as -1 when signed
    // and 65535 when not.
    if (m_nLen == 2)
        std::snprintf(text, sizeof text, m_bSigned ? "%hd" : "%hu", static_cast<uint16_t>(raw));
    else if (m_nLen == 4)
        std::snprintf(text, sizeof text, m_bSigned ? "%d" : "%u", static_cast<uint32_t>(raw));
    else if (m_bSigned)
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(raw));
    else
        std::snprintf(text, sizeof text, "%" PRIu64, raw);
    m_strValue = text;
    if (index < m_vecValues.size())
        m_vecValues[index] = m_strValue;
}

void CSueVariant::SetEmpty(size_t index)
{
    m_strValue.clear();
    if (index < m_vecValues.size())
        m_vecValues[index].clear();
}

int CSueVariant::Decode(const SueElementPtr&, const uint8_t* end, int length, int& remaining)
{
    if (m_strName.empty())
        return remaining;
    // Noted before alignment, so this count may lie in front of the value's first byte; the tree
    // rows correct for that.
    m_nRemain = remaining;
    // Packing can widen the step: with m_nPacked 4 a 1-byte value still takes 4 bytes.
    const int step = std::max(m_nLen, m_nPacked);
    const int alignment = m_nPacked > 0 ? m_nPacked : m_nLen;
    for (int n : m_vecDims) {
        for (int i = 0; i < n; ++i) {
            Align(length, remaining, alignment);
            if (!Fits(length, remaining, m_nLen)) {
                // The loop goes on with nothing remaining, so later values are emptied too and do
                // not keep the texts of an earlier decode.
                SetEmpty(static_cast<size_t>(i));
                remaining = 0;
                continue;
            }
            SetTexts(static_cast<size_t>(i), ReadLittleEndian(end - remaining, m_nLen));
            Consume(remaining, step);
        }
    }
    return remaining;
}

// bits is the number of bits already used in the current unit and is carried from field to field
// along with remaining. In an unpacked 4-byte unit a 3-bit field leaves bits at 3 and remaining at
// the unit; a following 29-bit field brings bits to 32, which consumes the 4 bytes and resets bits
// to 0.
int CSueVariant::DecodeBits(const SueElementPtr&, const uint8_t* end, int length, int& remaining, int& bits)
{
    if (m_strName.empty())
        return remaining;
    m_nRemain = remaining;
    const int unit = std::max(m_nLen, m_nPacked);
    Align(length, remaining, unit);
    // high is the bit just past the field. With 30 bits used in a 4-byte unit, a 5-bit field gives
    // 35, which needs 5 bytes, so it moves to the next unit and ends at bit 5.
    int high = bits + m_nBits;
    if ((high + 7) / 8 > m_nLen) {
        // The field does not fit into what is left of the unit: it starts the next one.
        Consume(remaining, m_nLen);
        high = m_nBits;
    }
    bits = high;
    if (!Fits(length, remaining, m_nLen)) {
        SetEmpty(0);
        remaining = 0;
        bits = 0;
        return remaining;
    }
    // Padding shows no text but still uses up its bits, which keeps the fields after it in place.
    if (strcasecmp(m_strName.c_str(), "padding") == 0)
        SetEmpty(0);
    else
        SetTexts(0, ExtractBits(end - remaining, m_nLen, m_nBits, high));
    if (bits == unit * 8) {
        Consume(remaining, unit);
        bits = 0;
    }
    return remaining;
}

// endBit is exclusive and counts from the lowest bit: for a unit of 0xB4, width 3 and endBit 5
// shift right by 2 and mask with 7, giving 5.
uint64_t CSueVariant::ExtractBits(const uint8_t* unit, int unitLength, int width, int endBit)
{
    // Keeps the shift count from going negative or reaching 64; such a field reads as 0.
    if (width > endBit || endBit > unitLength * 8 || width <= 0)
        return 0;
    const uint64_t value = ReadLittleEndian(unit, unitLength) >> (endBit - width);
    // Shifting by 64 is undefined, so a full-width field skips the mask.
    return width >= 64 ? value : value & ((uint64_t{1} << width) - 1);
}

bool CSueVariant::Build(const SueElementPtr& parent)
{
    // The length is passed as both alignment and size, since a plain value aligns to its own
    // length.
    if (parent)
        parent->AddMemberLayout(m_nLen, m_nLen);
    return true;
}

void CSueVariant::FormatText(std::string& text)
{
    text += m_strName + " = " + m_strValue + "\n";
}
