#pragma once
#include "CMessage.h"

#include <utility>

// One reference to an IMC message, released when the holder goes. Moved, never copied: a
// handler that gets one owns that reference and may keep the message by keeping the holder.
template <class T>
class CMessageRef {
public:
    CMessageRef() = default;
    // Takes over a reference the caller holds.
    static CMessageRef Adopt(T* message) { return CMessageRef(message); }
    // Adds a reference of its own; the caller keeps its one.
    static CMessageRef Share(T* message)
    {
        if (message)
            message->AddRef();
        return CMessageRef(message);
    }

    ~CMessageRef() { Reset(); }
    CMessageRef(CMessageRef&& other) noexcept : m_message(std::exchange(other.m_message, nullptr)) {}
    CMessageRef& operator=(CMessageRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_message = std::exchange(other.m_message, nullptr);
        }
        return *this;
    }
    CMessageRef(const CMessageRef&) = delete;
    CMessageRef& operator=(const CMessageRef&) = delete;

    T* Get() const { return m_message; }
    T* operator->() const { return m_message; }
    T& operator*() const { return *m_message; }
    explicit operator bool() const { return m_message != nullptr; }

    // Hands the reference to the caller, who releases it.
    T* Release() { return std::exchange(m_message, nullptr); }
    void Reset()
    {
        if (T* message = std::exchange(m_message, nullptr))
            message->DecRef();
    }

private:
    explicit CMessageRef(T* message) : m_message(message) {}

    T* m_message = nullptr;
};
