#pragma once
#include "ParsedRows.h"
#include "trace/decode/CColItem.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CMessageAgent;
class CZIRKMessage;
struct TraceDeckServices;

// Turns one trace message into a row of the log list: filters it, then renders the columns of
// a set with the device's renderer (one made per device on first use), and adds:
//   "Index"     the message number, for every message of protocol 0, 1 and 2 (a column of
//               the set named "Index" keeps the renderer's text);
//   "MessageId" the message id, for protocol 1;
//   "Color"     the row's COLORREF in decimal, for every message that passes.
// A message of source 1 or 3 passes when the message filter passes it for its device;
// messages of other sources always pass. A device outside 0 to 2 is taken as 0. An omnitrace
// message whose "Message" column renders empty yields no row at all; other protocols render
// nothing but "Color".
//
// Threading: the filtering Process holds the parser's mutex, so one parser may serve several
// threads; the export form does not, one thread at a time.
class COmnitraceMessageParser {
public:
    explicit COmnitraceMessageParser(const TraceDeckServices& services);
    ~COmnitraceMessageParser();
    COmnitraceMessageParser(const COmnitraceMessageParser&) = delete;
    COmnitraceMessageParser& operator=(const COmnitraceMessageParser&) = delete;

    // The live and page-reading form: the message's own device and the catalogue's current set.
    // The row is emptied first when the message passes, left as it was when it does not.
    void Process(const std::shared_ptr<CZIRKMessage>& message, Row& row);
    // The same for a message the caller has found to pass the filter (CHeadFilter).
    void ProcessPassed(const std::shared_ptr<CZIRKMessage>& message, Row& row);
    // The export form: device 0; omnitrace messages with the given set, others with the
    // catalogue's current set.
    void Process(const std::shared_ptr<CZIRKMessage>& message, const std::vector<CColItem>& columns, Row& row);
    // The live form limited to some columns of the current set (the search renders only the
    // columns it looks at); one thread at a time.
    void ProcessColumns(const std::shared_ptr<CZIRKMessage>& message, const std::vector<CColItem>& columns, Row& row);

private:
    // The device a row is rendered for: the stored one, 0 outside 0 to 2.
    static int RowDevice(const CZIRKMessage& message);
    bool Passes(int device, const std::shared_ptr<CZIRKMessage>& message);
    void Render(const std::shared_ptr<CZIRKMessage>& message, int device, const std::vector<CColItem>& omnitraceColumns,
                const std::vector<CColItem>& otherColumns, Row& row);
    CMessageAgent& Agent(int device);

    const TraceDeckServices& m_services;
    std::map<int, std::unique_ptr<CMessageAgent>> m_mapAgents;
    std::mutex m_mtxParse;
};
