/*
 * Renders trace messages into rows through four entry points that all end in one rendering step.
 * They differ in whether they take the mutex, ask the filter, keep the stored device, and which
 * column sets they pass on. Renderers are made on demand and kept per device for the parser's
 * lifetime. An empty row tells the caller that there is nothing to show.
 */
#include "COmnitraceMessageParser.h"

#include "CListColumn.h"
#include "CLogColors.h"
#include "TraceDeckServices.h"
#include "core/CLog.h"
#include "trace/decode/CMessageAgent.h"
#include "trace/decode/MessageAddons.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"

COmnitraceMessageParser::COmnitraceMessageParser(const TraceDeckServices& services) : m_services(services) {}

COmnitraceMessageParser::~COmnitraceMessageParser() = default;

CMessageAgent& COmnitraceMessageParser::Agent(int device)
{
    // Indexing inserts an empty slot for a new device, which the next step fills. The map owns the
    // renderer, so the returned reference stays valid as other devices are added.
    auto& agent = m_mapAgents[device];
    if (!agent)
        agent = std::make_unique<CMessageAgent>(device);
    return *agent;
}

bool COmnitraceMessageParser::Passes(int device, const std::shared_ptr<CZIRKMessage>& message)
{
    const int source = message->GetSource();
    if (source != CZIRKMessage::SOURCE_DEVICE && source != CZIRKMessage::SOURCE_COMMAND)
        return true;
    return m_services.filters.IsFilterPass(device, message) != 0;
}

void COmnitraceMessageParser::Process(const std::shared_ptr<CZIRKMessage>& message, Row& row)
{
    // Held through the rendering, because the renderer map and the renderers in it are shared by
    // all threads that use this parser.
    std::lock_guard lock(m_mtxParse);
    if (!message)
        return;
    const int device = RowDevice(*message);
    if (!Passes(device, message))
        return;
    // One call serves both parameters, so the message is rendered against a single set even if the
    // current one changes meanwhile.
    const auto columns = m_services.columns.CurrentColumns();
    Render(message, device, *columns, *columns, row);
}

void COmnitraceMessageParser::ProcessPassed(const std::shared_ptr<CZIRKMessage>& message, Row& row)
{
    std::lock_guard lock(m_mtxParse);
    if (!message)
        return;
    const auto columns = m_services.columns.CurrentColumns();
    Render(message, RowDevice(*message), *columns, *columns, row);
}

int COmnitraceMessageParser::RowDevice(const CZIRKMessage& message)
{
    // Stored devices -1 and 3 both become 0; 0, 1 and 2 are kept.
    const int device = message.GetStoredDevice();
    return device < 0 || device > 2 ? 0 : device;
}

void COmnitraceMessageParser::Process(const std::shared_ptr<CZIRKMessage>& message,
                                      const std::vector<CColItem>& columns, Row& row)
{
    // Device 0 goes to the filter as well as to the renderer, whatever device the message has
    // stored. No lock is taken here.
    if (!message || !Passes(0, message))
        return;
    Render(message, 0, columns, *m_services.columns.CurrentColumns(), row);
}

void COmnitraceMessageParser::ProcessColumns(const std::shared_ptr<CZIRKMessage>& message,
                                             const std::vector<CColItem>& columns, Row& row)
{
    if (!message)
        return;
    int device = message->GetStoredDevice();
    if (device < 0 || device > 2)
        device = 0;
    if (!Passes(device, message))
        return;
    // The same set is passed twice, so text and RAM dump messages are limited to the caller's
    // columns just as omnitrace ones are.
    Render(message, device, columns, columns, row);
}

void COmnitraceMessageParser::Render(const std::shared_ptr<CZIRKMessage>& message, int device,
                                     const std::vector<CColItem>& omnitraceColumns,
                                     const std::vector<CColItem>& otherColumns, Row& row)
{
    // Reached only by messages that may be shown; a filtered one returns earlier, and its caller's
    // row keeps the old content.
    row.clear();
    const uint64_t number = message->GetMessageNumber();
    try {
        // Computed ahead of the switch, so an exception here leaves the row empty rather than half
        // filled.
        const uint32_t color = m_services.colors.GetLogSrcColor(*message);
        MessageAddons addons{message, 1};
        switch (message->GetProtocol()) {
        case CZIRKMessage::PROTOCOL_TEXT:
        case CZIRKMessage::PROTOCOL_RAMDUMP:
            Agent(device).ExtractMessage(&addons, row, otherColumns);
            // emplace does not overwrite, so a text the renderer has already stored under "Index"
            // wins over the number.
            row.emplace("Index", std::to_string(number));
            break;
        case CZIRKMessage::PROTOCOL_OMNITRACE:
            if (!Agent(device).ExtractMessage(&addons, row, omnitraceColumns)) {
                // Columns rendered before the failure are thrown away and "Color" is not added, so
                // callers can test for an empty row.
                row.clear();
                return;
            }
            row.emplace("Index", std::to_string(number));
            row.emplace("MessageId", std::to_string(message->GetMsgId()));
            break;
        default:
            break;
        }
        // The signed cast decides the text: a colour value of 0xFF000000 is written as -16777216,
        // so a reader has to parse a signed number.
        row.emplace("Color", std::to_string(static_cast<int32_t>(color)));
    } catch (...) {
        ZLOG_WARNING("Unknown Exception thrown from HandleMessage, MessageIndex:%llu",
                     static_cast<unsigned long long>(number));
    }
}
