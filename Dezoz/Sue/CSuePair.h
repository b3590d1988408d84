#pragma once
#include "CSueElement.h"

#include <string>

// One enumerator of an enumeration: its name and value. Takes no bytes of its own.
class CSuePair : public CSueElement {
public:
    explicit CSuePair(int device) : CSueElement(SUE_PAIR, device) {}

    void FormatText(std::string&) override {}
    int Decode(const SueElementPtr&, const uint8_t*, int, int&) override { return 0; }
    bool Build(const SueElementPtr&) override { return true; }

    std::string m_strName;
    int m_nValue = 0;
};
