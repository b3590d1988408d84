#pragma once
#include <stdexcept>
#include <string>

// A failed archive operation: reading past the end, or using an archive in the wrong direction.
class CArchiveException : public std::runtime_error {
public:
    enum Cause { endOfFile, readOnly, writeOnly, badSchema };
    CArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    Cause GetCause() const { return m_cause; }

private:
    Cause m_cause;
};
