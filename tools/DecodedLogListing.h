#pragma once
// `zirk-tool log list` through the signal database: the list view's columns, one line per
// record the message filter passes.
#include <memory>
#include <string>
#include <vector>

class CMessageAgent;
class CZIRKMessage;
struct CColItem;

class DecodedLogListing {
public:
    DecodedLogListing();
    ~DecodedLogListing();
    DecodedLogListing(const DecodedLogListing&) = delete;
    DecodedLogListing& operator=(const DecodedLogListing&) = delete;

    std::string TitleLine() const;
    // False when the filter hides the message; line is then left alone.
    bool Line(const std::shared_ptr<CZIRKMessage>& message, std::string& line);

private:
    std::unique_ptr<CMessageAgent> m_agent;
    std::vector<CColItem> m_columns;
};
