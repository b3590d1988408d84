/*
 * Collects the enumerators of one enumeration together with their smallest and largest value, and
 * derives from that range how many bytes a value takes. Lookups scan in definition order, so the
 * first of several equal names or values wins. Add every enumerator before creating values of the
 * type, since they compute their width once, at construction.
 */
#include "CSueEnum.h"

#include "CNodeEnum.h"
#include "CSuePair.h"

#include <algorithm>

CSueEnum::CSueEnum(const CNodeEnum& node) : CSueElement(SUE_ENUM), m_strName(node.m_strName) {}

void CSueEnum::AddPair(const CNodeEnum& node)
{
    auto pair = std::make_shared<CSuePair>(m_nDevice);
    pair->m_strName = node.m_strItemName;
    pair->m_nValue = node.m_nItemValue;
    m_listPairs.push_back(pair);
    // The limits start reversed (INT_MAX and INT_MIN), so the first enumerator sets both.
    m_nMaxValue = std::max(m_nMaxValue, pair->m_nValue);
    m_nMinValue = std::min(m_nMinValue, pair->m_nValue);
}

bool CSueEnum::SelectPairByName(const std::string& name)
{
    for (const auto& pair : m_listPairs) {
        if (pair->m_strName == name) {
            m_pCurPair = pair;
            return true;
        }
    }
    m_pCurPair = m_listPairs.empty() ? nullptr : m_listPairs.front();
    return false;
}

int CSueEnum::GetValueByName(const std::string& name) const
{
    for (const auto& pair : m_listPairs)
        if (pair->m_strName == name)
            return pair->m_nValue;
    // An enumerator whose value is -1 gives the same result as an unknown name.
    return -1;
}

std::shared_ptr<CSuePair> CSueEnum::FindPairByValue(int value) const
{
    for (const auto& pair : m_listPairs)
        if (pair->m_nValue == value)
            return pair;
    return nullptr;
}

int CSueEnum::ValueWidth(int minValue, int maxValue, int mode)
{
    if (mode <= 0) {
        if (minValue < 0) {
            if (maxValue > 32767 || minValue < -32768)
                return 4;
            return minValue < -128 || maxValue >= 128 ? 2 : 1;
        }
        // The range 0..200 takes one byte, while -1..200 takes two because 200 exceeds a signed
        // byte. An enumeration without enumerators also ends here with 1.
        if (maxValue < 256)
            return 1;
        return maxValue <= 65535 ? 2 : 4;
    }
    // Ranges that fit one byte take this width: 2 for mode 1, 4 for mode 2. A range such as 0..300
    // takes 2 bytes in mode 1 but 4 in mode 2. The bound on mode keeps the shift within int.
    const int widened = mode < 30 ? 1 << mode : 4;
    if (minValue < 0) {
        if (maxValue < 128 && minValue >= -128)
            return widened;
        if (maxValue > 32767 || minValue < -32768)
            return 4;
        return mode == 2 ? 4 : 2;
    }
    if (maxValue < 256)
        return widened;
    if (maxValue > 65535)
        return 4;
    return mode == 2 ? 4 : 2;
}
