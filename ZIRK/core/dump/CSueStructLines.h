#pragma once
#include "IStructLines.h"

#include <memory>

class CSueDataManager;
class CSueDocument;

// Structure lines from a structure-library document over a data manager of its own, so that
// a worker decodes records without touching the main window's structure pane (which belongs
// to the user-interface thread); the lines are the ones that pane's document gives for the
// same bytes. Each record is decoded into an emptied document: a record that does not decode
// gives no lines, never the previous record's.
//
// Threading: one thread at a time (the decode worker; the owner may destroy it once that
// worker has ended); its manager stands in for the library's own on the calling thread only
// while Lines runs.
class CSueStructLines : public IStructLines {
public:
    CSueStructLines();
    ~CSueStructLines() override;
    CSueStructLines(const CSueStructLines&) = delete;
    CSueStructLines& operator=(const CSueStructLines&) = delete;

    std::vector<std::string> Lines(const std::string& structName, std::span<const uint8_t> data) override;

private:
    std::unique_ptr<CSueDataManager> m_manager;
    std::unique_ptr<CSueDocument> m_document;
};
