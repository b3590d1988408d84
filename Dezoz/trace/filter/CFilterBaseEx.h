#pragma once
#include <memory>

class CZIRKMessage;

// A filter that decides whether a viewer shows a trace message.
class CFilterBaseEx {
public:
    virtual ~CFilterBaseEx() = default;
    // Non-zero when the message passes.
    virtual int IsPassFilter(const std::shared_ptr<CZIRKMessage>& message) = 0;
    virtual void UpdateFilterBuffer() = 0;
    virtual void OpenFilters() = 0;
    virtual void CloseFilters() = 0;

protected:
    CFilterBaseEx() = default;
    CFilterBaseEx(const CFilterBaseEx&) = default;
    CFilterBaseEx& operator=(const CFilterBaseEx&) = default;
};
