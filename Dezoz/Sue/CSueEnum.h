#pragma once
#include "CSueElement.h"

#include <climits>
#include <string>
#include <vector>

class CNodeEnum;
class CSuePair;

// An enumeration type with its enumerators in definition order. Takes no bytes of its own;
// its values are CSueEnumVariant elements that share it.
class CSueEnum : public CSueElement {
public:
    explicit CSueEnum(const CNodeEnum& node);

    // Appends the parser's current enumerator.
    void AddPair(const CNodeEnum& node);
    // The first enumerator of that name becomes current (true); else the first one (false).
    bool SelectPairByName(const std::string& name);
    // Value of the first enumerator of that name; -1 when there is none.
    int GetValueByName(const std::string& name) const;
    std::shared_ptr<CSuePair> FindPairByValue(int value) const;

    // Byte width of a value holding min..max under enumeration-size mode (0: the smallest of
    // 1, 2 or 4 bytes that holds them).
    static int ValueWidth(int minValue, int maxValue, int mode);

    void FormatText(std::string&) override {}
    int Decode(const SueElementPtr&, const uint8_t*, int, int&) override { return 0; }
    bool Build(const SueElementPtr&) override { return true; }

    int m_nMinValue = INT_MAX;
    int m_nMaxValue = INT_MIN;
    std::string m_strName;
    std::vector<std::shared_ptr<CSuePair>> m_listPairs;
    std::shared_ptr<CSuePair> m_pCurPair;
};
