#pragma once
#include "common/CDocument.h"

// The log viewer's document: holds no data; its title is the window's caption ("TraceDeck",
// or "TraceDeck - <log file>" for a saved log).
class CTraceDeckDoc : public CDocument {
public:
    static constexpr const char* kTitle = "TraceDeck";
    bool OnNewDocument() override;
};
