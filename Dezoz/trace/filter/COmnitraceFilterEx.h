#pragma once
#include "CFilterBaseEx.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IOmnitraceFilterEvent;

// The filter on omnitrace message identities: one pass flag per message index of the
// database (the message's position in the sorted core/module/name order). A message whose
// id the database does not define always passes.
//
// The table holds one entry per message index, so every message the database defines has
// its own flag. Flags are single bytes that any thread may read or write at any time; a
// table replaced by UpdateFilterBuffer stays alive until the filter goes, so a pass test
// running on another thread never reads freed memory.
class COmnitraceFilterEx : public CFilterBaseEx {
public:
    static constexpr const char* kDefaultFileName = "config/defaultfilter.txt";

    // Sizes the table for the device's database, lets everything pass, then applies the
    // default filter file.
    explicit COmnitraceFilterEx(int device);
    ~COmnitraceFilterEx() override;
    COmnitraceFilterEx(const COmnitraceFilterEx&) = delete;
    COmnitraceFilterEx& operator=(const COmnitraceFilterEx&) = delete;

    // The default filter file: the user's copy in the data folder, else the program's.
    static std::string DefaultFilterPath();
    // Applies the default filter file; a missing or unreadable one changes nothing.
    void LoadDefault();
    // Applies the lines of a filter file ("core,module,name,flag"); lines that name no
    // message are skipped. Notifies nobody.
    void LoadFilterFile(const std::string& path);

    int IsPassFilter(const std::shared_ptr<CZIRKMessage>& message) override;
    // A fresh table sized for the database, with every message hidden. Notifies nobody.
    void UpdateFilterBuffer() override;
    // Sets one message's flag; notifies nobody. An id without an index in the table
    // changes nothing.
    void UpdateFilter(uint32_t msgId, int pass);
    // As UpdateFilter, then tells the listener (unless nothing changed for want of an index).
    void SetFilterPass(uint32_t msgId, int pass);
    // Every flag set (1) or cleared (0); the listener is told.
    void OpenFilters() override;
    void CloseFilters() override;
    // The one listener; null removes it.
    void AddOjbect(IOmnitraceFilterEvent* listener);
    // Removes the listener when it is still the one (a later one stays): a listener that goes
    // away detaches itself, so the filter never calls a destroyed object.
    void RemoveObject(IOmnitraceFilterEvent* listener);
    IOmnitraceFilterEvent* GetListener() const { return m_pListener.load(); }

    // The table by message index, for the filter dialog.
    int GetFilterLength() const;
    // The flag at a message index: 1 or 0, -1 outside the table.
    int GetPassAt(int index) const;
    // False, nothing changed, outside the table. Notifies nobody.
    bool SetPassAt(int index, int pass);
    int GetDevice() const { return m_device; }

    // Sets the flag of a message id; false when the id has no index in the table.
    bool SetEntry(uint32_t msgId, int pass);

private:
    struct PassTable {
        int length = 0;
        std::unique_ptr<std::atomic<uint8_t>[]> entries;
    };

    // A new table for the database's message indexes, every entry set to fill.
    void ReplaceTable(uint8_t fill);
    void FillAll(uint8_t value);
    // The message index of an id, or -1.
    int64_t IndexOf(uint32_t msgId) const;

    const int m_device;
    std::atomic<PassTable*> m_pTable{nullptr};
    std::mutex m_tablesMutex;                     // replacing the table
    std::vector<std::unique_ptr<PassTable>> m_tables; // every table made, the current one last
    std::atomic<IOmnitraceFilterEvent*> m_pListener{nullptr};
};
