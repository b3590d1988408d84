#pragma once
#include "CSueElement.h"

#include <string>
#include <vector>

class CNodeStruct;
class CNodeUnion;

// A value of a basic C type (number, character, pointer) or a bit field, with its text.
// Size and signedness follow from the words of the C type text.
class CSueVariant : public CSueElement {
public:
    // From a structure member description ("d", "t", "b", "f").
    explicit CSueVariant(const CNodeStruct& node);
    // From a union member description ("d" is the C type text, "t" the kind).
    explicit CSueVariant(const CNodeUnion& node);
    // An item of an array made for a union member.
    CSueVariant(std::string name, std::string cType, std::string declType, int device);
    CSueVariant(const CSueVariant& source, int device);
    CSueVariant(const CSueVariant&) = delete;
    CSueVariant& operator=(const CSueVariant&) = delete;

    // Size, signedness and format from m_strType (and the fixed-parameter-size switch).
    void SetupType();

    void FormatText(std::string& text) override;
    int Decode(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining) override;
    // Reads a bit field; bits counts the bits used in the current storage unit, which the
    // enclosing structure keeps between its members.
    int DecodeBits(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining, int& bits);
    bool Build(const SueElementPtr& parent) override;

    // The width bits that end at endBit of a little-endian unit; 0 when they do not lie in it.
    static uint64_t ExtractBits(const uint8_t* unit, int unitLength, int width, int endBit);

    std::string m_strName;
    std::string m_strDeclType;
    std::vector<int> m_vecDims;
    std::string m_strType;
    std::string m_strValue;               // text of the value decoded last
    std::vector<std::string> m_vecValues; // one text per value
    int m_nLen = 1;
    bool m_bSigned = true;
    std::string m_strFormat; // printf form of a value of 2 bytes or more
    int m_nBits = 0;

private:
    void SizeValueTexts();
    void SetTexts(size_t index, uint64_t raw);
    void SetEmpty(size_t index);
};
