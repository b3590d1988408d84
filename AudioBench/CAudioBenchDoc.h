#pragma once
#include "common/CDocument.h"

// The audio module's document: it holds no data; a new one is titled "Audio".
class CAudioBenchDoc : public CDocument {
public:
    static constexpr const char* kTitle = "Audio";
    bool OnNewDocument() override;
};
