/*
 * Reads one enumeration value at the cursor and turns it into an enumerator's name, or a number
 * when none matches. Decode records the outcome in m_eState, and ValueText chooses its text from
 * that state. The enumeration is shared between values, and its current enumerator changes with
 * each match, which affects the text of values not decoded yet.
 */
#include "CSueEnumVariant.h"

#include "CSueEnum.h"
#include "CSuePair.h"

#include <algorithm>

CSueEnumVariant::CSueEnumVariant(const std::shared_ptr<CSueEnum>& enumeration, std::string name)
    : CSueElement(SUE_ENUM_VARIANT, enumeration ? enumeration->m_nDevice : 0),
      m_strName(std::move(name)),
      m_pEnum(enumeration)
{
    const int mode = GetEnumerationSize();
    // Without an enumeration the value still takes one byte.
    m_nSize = m_pEnum ? CSueEnum::ValueWidth(m_pEnum->m_nMinValue, m_pEnum->m_nMaxValue, mode) : 1;
}

bool CSueEnumVariant::SelectValue(int value)
{
    m_pCurPair = m_pEnum ? m_pEnum->FindPairByValue(value) : nullptr;
    return m_pCurPair != nullptr;
}

int CSueEnumVariant::Decode(const SueElementPtr&, const uint8_t* end, int length, int& remaining)
{
    m_nRemain = remaining;
    Align(length, remaining, m_nSize);
    if (!Fits(length, remaining, m_nSize)) {
        m_pCurPair.reset();
        m_eState = EState::Missing;
        // Dropping the remaining bytes makes the values after this one fail to fit too, which ends
        // the decode.
        remaining = 0;
        return remaining;
    }
    // At most four bytes form the number, since enumerators are int; a wider value is still
    // consumed whole below.
    const uint32_t number = static_cast<uint32_t>(ReadLittleEndian(end - remaining, std::min(m_nSize, 4)));
    if (SelectValue(static_cast<int>(number))) {
        m_eState = EState::Matched;
        m_pEnum->SelectPairByName(m_pCurPair->m_strName);
    } else {
        m_eState = EState::Unmatched;
        m_nRawValue = static_cast<int32_t>(number);
    }
    Consume(remaining, m_nSize);
    return remaining;
}

std::string CSueEnumVariant::ValueText()
{
    if (m_eState == EState::Missing)
        return {};
    if (m_pCurPair)
        return m_pCurPair->m_strName;
    // A decoded value that no enumerator carries shows its number, whatever the
    // enumeration's current enumerator is.
    if (m_eState == EState::Unmatched || !m_pEnum)
        return std::to_string(static_cast<int32_t>(m_nRawValue));
    if (m_pEnum->m_pCurPair) {
        // A value never decoded adopts the shared current enumerator and keeps it, so later
        // changes to the enumeration no longer alter its text.
        m_pCurPair = m_pEnum->m_pCurPair;
        return m_pCurPair->m_strName;
    }
    if (!m_pEnum->m_listPairs.empty()) {
        m_pCurPair = m_pEnum->m_listPairs.back();
        return std::to_string(static_cast<int32_t>(m_nRawValue));
    }
    return "0";
}

void CSueEnumVariant::FormatText(std::string& text)
{
    const std::string value = ValueText();
    // The name is cut at its first space; without one, find returns npos and substr keeps it
    // whole.
    text += m_strName.substr(0, m_strName.find(' ')) + " = " + value + "\n";
}

bool CSueEnumVariant::Build(const SueElementPtr& parent)
{
    // Alignment equals width here: a 2-byte value asks its parent for 2-byte alignment, as Decode
    // assumes.
    if (parent)
        parent->AddMemberLayout(m_nSize, m_nSize);
    return true;
}
