#pragma once
#include "CSueElement.h"

#include <string>

class CSueEnum;
class CSuePair;

// A value of an enumeration type, shown by the name of the enumerator that carries it.
class CSueEnumVariant : public CSueElement {
public:
    CSueEnumVariant(const std::shared_ptr<CSueEnum>& enumeration, std::string name);
    CSueEnumVariant(const CSueEnumVariant& source) = default;

    // The enumerator with that value becomes current; true when there is one.
    bool SelectValue(int value);
    // What the value shows: the enumerator's name, or the number when none matched; empty
    // when the value lay beyond the end of the buffer.
    std::string ValueText();
    // Whether the last decode found the value inside the buffer.
    bool HasValue() const { return m_eState != EState::Missing; }

    void FormatText(std::string& text) override;
    int Decode(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining) override;
    bool Build(const SueElementPtr& parent) override;

    bool m_bValueMismatch = false;
    std::string m_strName;
    std::shared_ptr<CSueEnum> m_pEnum;
    int64_t m_nRawValue = 0;
    std::shared_ptr<CSuePair> m_pCurPair;

private:
    enum class EState { NotDecoded, Matched, Unmatched, Missing };
    EState m_eState = EState::NotDecoded;
};
