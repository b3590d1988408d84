/*
 * Decodes a stored message payload on the runner's worker and parks the text in one mutex-guarded
 * slot until the user interface collects it. Request queues DecodedText, the runner hands its text
 * to OnResult, which fills the slot and posts the request number, and TakeResult then empties the
 * slot for that number.
 */
#include "CDecodedTextRunner.h"

#include "database/CBankWrapper.h"
#include "core/CLog.h"
#include "core/IWorkerEventSink.h"

CDecodedTextRunner::CDecodedTextRunner(CBankWrapper& database, IWorkerEventSink& events, std::string threadName,
                                       unsigned message)
    : m_database(database), m_events(events), m_message(message),
      m_runner(std::move(threadName), [this](uint64_t request, const std::string& text) { OnResult(request, text); })
{
}

void CDecodedTextRunner::Request(uint64_t number)
{
    m_runner.Submit([this, number] { return DecodedText(m_database, number); });
}

std::string CDecodedTextRunner::DecodedText(CBankWrapper& database, uint64_t number)
{
    const auto payload = database.GetASN1Data(number);
    if (!payload || !payload->data || payload->length <= 0)
        return {};
    std::string protocol;
    if (!database.GetProtString(payload->name, protocol)) {
        ZLOG_INFO("no protocol for the payload kind %s of message %llu", payload->name.c_str(),
                  static_cast<unsigned long long>(number));
        return {};
    }
    std::string decoded;
    if (!database.DecodeASN1Message(protocol, payload->data.get(), payload->length, decoded) || decoded.empty())
        return {};
    return PaneText(number, decoded);
}

std::string CDecodedTextRunner::PaneText(uint64_t number, const std::string& decoded)
{
    return "Index:" + std::to_string(number) + "\n" + decoded;
}

void CDecodedTextRunner::OnResult(uint64_t request, const std::string& text)
{
    // Nothing is stored or posted for an empty text, so an earlier result stays in the slot.
    if (text.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_resultRequest = request;
        m_result = text;
    }
    // Posted after the slot is filled and unlocked, so a handler calling TakeResult at once finds
    // the text.
    if (!m_events.Post(m_message, request, 0))
        ZLOG_WARNING("cannot post the decoded text of request %llu", static_cast<unsigned long long>(request));
}

bool CDecodedTextRunner::TakeResult(uint64_t request, std::string& text)
{
    if (!m_runner.IsLatest(request))
        return false;
    std::lock_guard lock(m_mutex);
    // With request 7 in the slot and 8 still decoding, TakeResult(8) passes the latest check but
    // stops here.
    if (m_resultRequest != request)
        return false;
    text = std::move(m_result);
    // A moved-from string has unspecified content, hence the explicit clear.
    m_result.clear();
    m_resultRequest = 0;
    return true;
}
