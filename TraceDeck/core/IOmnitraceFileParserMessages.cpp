/*
 * Turns the page reader's events into numbered messages and back into handler calls. A post that
 * belongs to a read sends the read's serial in lParam and, where the event has one, a message
 * number in wParam. OnMessage splits lParam again and picks the handler by the message number. The
 * reload and close posts belong to no read, so they carry no serial.
 */
#include "IOmnitraceFileParserMessages.h"

#include "TraceDeckMessages.h"
#include "core/IWorkerEventSink.h"

namespace {

// Read 5 with the flag set gives 5 << 1 | 1 = 11, and with it clear 10; OnMessage gets 5 back from
// either by shifting right. The shift costs the serial its top bit.
int64_t ReadAndFlag(int64_t read, bool flag)
{
    return read << 1 | (flag ? 1 : 0);
}

} // namespace

bool IOmnitraceFileParserMessages::PostRowsReady(IWorkerEventSink* sink, int64_t read)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_ROWS_READY, "WM_TD_PARSE_ROWS_READY", 0,
                                    ReadAndFlag(read, false));
}

bool IOmnitraceFileParserMessages::PostReadEmpty(IWorkerEventSink* sink, int64_t read)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_EMPTY, "WM_TD_PARSE_LOG_EMPTY", 0, ReadAndFlag(read, false));
}

// The flag means backward here but success in PostReadEnd; only the message number tells
// OnMessage's handlers which one they get.
bool IOmnitraceFileParserMessages::PostReadBegin(IWorkerEventSink* sink, int64_t read, uint64_t number, bool backward)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_BEGIN, "WM_TD_PARSE_LOG_BEGIN", number,
                                    ReadAndFlag(read, backward));
}

bool IOmnitraceFileParserMessages::PostReadEnd(IWorkerEventSink* sink, int64_t read, uint64_t last, bool ok)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_END, "WM_TD_PARSE_LOG_END", last, ReadAndFlag(read, ok));
}

bool IOmnitraceFileParserMessages::PostReadRange(IWorkerEventSink* sink, int64_t read)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_RANGE, "WM_TD_PARSE_LOG_RANGE", 0, ReadAndFlag(read, false));
}

bool IOmnitraceFileParserMessages::PostLocated(IWorkerEventSink* sink, int64_t read, uint64_t number)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_LOCATED, "WM_TD_PARSE_LOG_LOCATED", number,
                                    ReadAndFlag(read, false));
}

bool IOmnitraceFileParserMessages::PostLogReloaded(IWorkerEventSink* sink, uint64_t first)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_RELOAD, "WM_TD_PARSE_LOG_RELOAD", first);
}

bool IOmnitraceFileParserMessages::PostLogClosing(IWorkerEventSink* sink)
{
    return IWorkerEventSink::PostTo(sink, WM_TD_PARSE_LOG_CLOSE, "WM_TD_PARSE_LOG_CLOSE");
}

LRESULT IOmnitraceFileParserMessages::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // Split before the switch for every number, though the reload and close cases use neither
    // part. The shift back is signed, matching the signed serial that was packed.
    const int64_t read = lParam >> 1;
    const bool flag = (lParam & 1) != 0;
    switch (message) {
    case WM_TD_PARSE_ROWS_READY:
        OnRowsReady(read);
        break;
    case WM_TD_PARSE_LOG_EMPTY:
        OnReadEmpty(read);
        break;
    case WM_TD_PARSE_LOG_BEGIN:
        OnReadBegin(read, wParam, flag);
        break;
    case WM_TD_PARSE_LOG_END:
        OnReadEnd(read, wParam, flag);
        break;
    case WM_TD_PARSE_LOG_RANGE:
        OnReadRange(read);
        break;
    case WM_TD_PARSE_LOG_LOCATED:
        OnLocated(read, wParam);
        break;
    case WM_TD_PARSE_LOG_RELOAD:
        OnLogReloaded(wParam);
        break;
    case WM_TD_PARSE_LOG_CLOSE:
        OnLogClosing();
        break;
    default:
        handled = false;
        break;
    }
    return 0;
}
