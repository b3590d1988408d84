#pragma once
#include "common/CDocument.h"

// The signalling viewer's document: it holds no data and only gives the frame its title.
class CCallflowDeskDoc : public CDocument {
public:
    static constexpr const char* kTitle = "CallflowDesk";
    bool OnNewDocument() override;
};
