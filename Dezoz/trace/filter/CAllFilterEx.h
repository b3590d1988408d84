#pragma once
#include <cstdint>
#include <map>
#include <memory>

class CFilterBaseEx;
class COmnitraceFilterEx;
class CZIRKMessage;

// One filter set: the filters by kind. Kind 0, the omnitrace filter, is the only kind.
class CAllFilterEx {
public:
    static constexpr int kOmnitraceFilter = 0;

    explicit CAllFilterEx(int device);
    virtual ~CAllFilterEx();
    CAllFilterEx(const CAllFilterEx&) = delete;
    CAllFilterEx& operator=(const CAllFilterEx&) = delete;

    // Text messages (protocol 0) pass; any other passes when every filter passes it.
    int IsPassFilter(const std::shared_ptr<CZIRKMessage>& message);
    // Kind 0: the omnitrace filter's SetFilterPass; any other kind does nothing.
    void SetPassFilter(int kind, uint32_t msgId, int pass);
    // Kind 0: everything hidden, then the one message passes; the listener hears both.
    void HideAllExcept(int kind, uint32_t msgId);
    void OpenFilters();
    void CloseFilters();

    CFilterBaseEx* GetFilter(int kind) const;
    COmnitraceFilterEx* GetOmnitraceFilter() const;

private:
    std::map<int, std::unique_ptr<CFilterBaseEx>> m_filters;
};
