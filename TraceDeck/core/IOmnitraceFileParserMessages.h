#pragma once
#include "core/IMessageProc.h"

#include <cstdint>

class IWorkerEventSink;

// The page reader's messages to itself (WM_TD_PARSE_*, TraceDeckMessages.h), typed: one
// static post per message for the reader's thread and IMC handlers, one handler per message
// that COmnitraceFileParser implements. A read's events carry its serial, so that the handlers
// can drop the late events of a read that was stopped; the serial and the event's flag share
// lParam (serial << 1 | flag), packed and unpacked only here.
//
// Posts from any thread; the handlers run on the sink's thread (the user-interface thread).
class IOmnitraceFileParserMessages : public IMessageProc {
public:
    // WM_USER+446: a batch of rows waits in the reader.
    virtual void OnRowsReady(int64_t read) = 0;
    // WM_USER+449: the read produced no row.
    virtual void OnReadEmpty(int64_t read) = 0;
    // WM_USER+451: the first message read, and the read's direction.
    virtual void OnReadBegin(int64_t read, uint64_t number, bool backward) = 0;
    // WM_USER+452: the last number read (or the start, when the read failed).
    virtual void OnReadEnd(int64_t read, uint64_t last, bool ok) = 0;
    // WM_USER+453: the read's index range waits in the reader.
    virtual void OnReadRange(int64_t read) = 0;
    // WM_USER+454: the look-up of a number ended; its result waits in the reader.
    virtual void OnLocated(int64_t read, uint64_t number) = 0;
    // WM_USER+459: a new log was loaded; its first number.
    virtual void OnLogReloaded(uint64_t first) = 0;
    // WM_USER+435: a new log is about to be loaded.
    virtual void OnLogClosing() = 0;

    static bool PostRowsReady(IWorkerEventSink* sink, int64_t read);
    static bool PostReadEmpty(IWorkerEventSink* sink, int64_t read);
    static bool PostReadBegin(IWorkerEventSink* sink, int64_t read, uint64_t number, bool backward);
    static bool PostReadEnd(IWorkerEventSink* sink, int64_t read, uint64_t last, bool ok);
    static bool PostReadRange(IWorkerEventSink* sink, int64_t read);
    static bool PostLocated(IWorkerEventSink* sink, int64_t read, uint64_t number);
    static bool PostLogReloaded(IWorkerEventSink* sink, uint64_t first);
    static bool PostLogClosing(IWorkerEventSink* sink);

    // The binding: a number this class does not know is left unhandled.
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) final;

protected:
    ~IOmnitraceFileParserMessages() = default;
};
