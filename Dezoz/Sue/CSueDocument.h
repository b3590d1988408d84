#pragma once
#include "CSueElement.h"
#include "CSueTreeRows.h"
#include "core/CTaskThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSueDataManager;

// One decoded buffer as the structure pane shows it: the element list the data manager
// decodes into, the rows built from it, and the display mode the next fill uses. A buffer
// that does not decode (a name the database does not know, NVM records that do not parse)
// leaves the previous elements, rows and cached buffer in place; the data manager has logged
// and shown why. A decode that the element budget refuses leaves no rows and a notice that
// says so (the cached buffer is the previous one).
//
// Saved text: one line per row of the tree in pre-order, level - 1 tabs, then the four texts
// separated by ", ", each line ended by CR LF, in UTF-8. User-interface thread only, like the
// data manager it is given; SaveLinesLater writes on the document's thread "SueSave", which
// its destructor joins.
class CSueDocument {
public:
    explicit CSueDocument(CSueDataManager& manager);
    ~CSueDocument();
    CSueDocument(const CSueDocument&) = delete;
    CSueDocument& operator=(const CSueDocument&) = delete;

    // Decodes length bytes as the named structure (without data: builds it undecoded and
    // keeps the manager's cached buffer) and fills the rows; the data manager's result.
    int OpenStructName(const std::string& name, const uint8_t* data, int length);
    // Decodes a run of NVM parameter records and fills the rows under the name; false when
    // they did not decode.
    bool OpenAlterNvmStruct(const std::string& name, const uint8_t* data, int length);

    // Empties the rows and the decoded elements.
    void Clear();
    // What the pane shows in place of a tree: why the last open was refused by the element
    // budget; empty once an open filled the rows.
    const std::string& Notice() const { return m_notice; }

    bool HexDisplay() const { return m_hexDisplay; }
    // The mode of the next fill; the rows shown switch at once.
    void SetHexDisplay(bool hexadecimal);

    CSueTreeRows& Rows() { return m_rows; }
    const CSueTreeRows& Rows() const { return m_rows; }
    const SueElementList& Elements() const { return m_elements; }
    // The data manager the document decodes with; its cached buffer holds the edited bytes.
    CSueDataManager& Manager() const { return m_manager; }

    // The lines of every row, in pre-order; empty without a tree.
    std::vector<std::string> TextLines() const;
    // Writes the lines to path, replacing the file whole; false with the reason in error.
    static bool SaveLines(const std::string& path, const std::vector<std::string>& lines, std::string& error);
    // Where SaveLinesLater's outcome goes; set once, before the first save.
    void SetPoster(CTaskThread::Poster poster);
    // SaveLines on the document's thread; done gets the outcome and the system's error code
    // through the poster.
    using Saved = std::function<void(bool ok, int code, const std::string& error)>;
    void SaveLinesLater(std::string path, std::vector<std::string> lines, Saved done);
    // Waits until no save runs or waits (tests); false after the time-out.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

private:
    // Takes the decoded list when it holds something, else puts the previous buffer back;
    // a decode the element budget refused empties the rows and says why.
    bool Accept(SueElementList& decoded, const std::string& name, bool decodedOk,
                const std::vector<uint8_t>& previous);

    CSueDataManager& m_manager;
    SueElementList m_elements;
    CSueTreeRows m_rows;
    bool m_hexDisplay = false;
    std::string m_notice;
    std::unique_ptr<CTaskThread> m_saves; // last: it stops first
};
