/*
 * Makes numbered messages and stores them in a log with an index. Next builds each message from
 * the options, the message index and two random generators. Write stores the whole run, closes the
 * log and has the index built from it; Begin, Append and Finish, in that order, keep both files
 * open and add index elements as the log grows. Both ways advance the same m_index and m_number,
 * so a later call goes on from where the last one stopped.
 */
#include "CLogGenerator.h"

#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>

namespace {

template <class T>
const T& At(const std::vector<T>& list, uint64_t i, const T& fallback)
{
    // Index 7 in a list of three gives element 1. The fallback may be a temporary, so callers must
    // copy the result within the same expression.
    return list.empty() ? fallback : list[i % list.size()];
}

// The PC time of message i: one message a millisecond from a fixed start.
SYSTEMTIME TimeOf(uint64_t i)
{
    const uint64_t ms = i;
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    // Message 90061001 falls on day 2 at 01:01:01.001. The day wraps after 28, which keeps the
    // date valid but makes times start over.
    t.wDay = static_cast<uint16_t>(1 + ms / 86400000 % 28);
    t.wHour = static_cast<uint16_t>(ms / 3600000 % 24);
    t.wMinute = static_cast<uint16_t>(ms / 60000 % 60);
    t.wSecond = static_cast<uint16_t>(ms / 1000 % 60);
    t.wMilliseconds = static_cast<uint16_t>(ms % 1000);
    return t;
}

} // namespace

// The initialisers run in the order the fields are declared: m_catalog copies the pointer before
// m_trace takes it, and m_options must be filled before the generators read their seed from it.
CLogGenerator::CLogGenerator(std::shared_ptr<const CSimCatalog> catalog, Options options)
    : m_catalog(catalog), m_options(std::move(options)), m_trace(std::move(catalog), m_options.seed),
      m_random(m_options.seed), m_number(m_options.first)
{
    std::string error;
    // A mix that is refused gives way to the default one, and the reason is dropped.
    if (!m_trace.SetMix(m_options.mix, error))
        m_trace.SetMix(CTraceGenerator::kDefaultMix, error);
    if (m_options.audioToneHz > 0)
        m_trace.SetAudioTone(m_options.audioToneHz, error);
}

// Defined here, where the two file classes are complete types, as the unique_ptr members need to
// delete them.
CLogGenerator::~CLogGenerator() = default;

std::string CLogGenerator::Data(int protocol, int source)
{
    switch (protocol) {
    case CZIRKMessage::PROTOCOL_OMNITRACE: {
        SimMessage sim;
        m_trace.Next(sim);
        // Padding only lengthens: data already longer than the wanted size is left as it is, and
        // the wanted size is capped at the largest Omnitrace data.
        const size_t size = std::min<size_t>(m_options.dataSize, CZIRKMessage::kMaxOmnitraceData);
        if (sim.data.size() < size)
            sim.data.resize(size, '\0');
        return sim.data;
    }
    case CZIRKMessage::PROTOCOL_TEXT:
        return source == CZIRKMessage::SOURCE_COMMAND ? "AT+CSQ" : "+CSQ: 21,99";
    default: {
        // Between 16 and 63 bytes. These draws come from m_random, so they do not disturb the
        // sequence inside m_trace.
        std::string bytes(16 + m_random() % 48, '\0');
        for (char& c : bytes)
            c = static_cast<char>(m_random());
        return bytes;
    }
    }
}

std::shared_ptr<CZIRKMessage> CLogGenerator::Next()
{
    const uint64_t i = m_index++;
    const int protocol = At(m_options.protocols, i, 1);
    const int source = At(m_options.sources, i, 1);
    std::string data = Data(protocol, source);
    // The data is generated first and then thrown away, so the random generators advance as usual
    // and marking a record as bad leaves the others unchanged.
    if (m_options.badRecords.count(i))
        data.clear();
    auto message = std::make_shared<CZIRKMessage>(protocol, source, At(m_options.devices, i, 0),
                                                  reinterpret_cast<unsigned char*>(data.data()),
                                                  static_cast<int>(data.size()), static_cast<uint32_t>(i * 16), 1,
                                                  At<uint8_t>(m_options.logSources, i, 0));
    message->SetPCTime(TimeOf(i));
    message->SetMessageNumber(m_number++);
    // With first 0 and gapEvery 3 the numbers run 0, 1, 2, 4, 5, 6, 8.
    if (m_options.gapEvery > 0 && (i + 1) % m_options.gapEvery == 0)
        ++m_number;
    return message;
}

bool CLogGenerator::Write(const std::string& path, std::string& error)
{
    {
        // The inner block ends the log object's life before the index is built from the file on
        // disk.
        COmnitraceFile log;
        if (!log.Open(path, 1, 1, 0)) {
            error = "cannot create " + path + ": " + log.GetLastErrorText();
            return false;
        }
        log.GetLogFileHeader()->SetCreateTime(TimeOf(0));
        while (m_index < m_options.count) {
            if (!log.WriteMessage(*Next())) {
                error = "cannot write " + path + ": " + log.GetLastErrorText();
                return false;
            }
        }
        log.Close();
    }
    CLogExtFile index("devsim");
    if (!index.CreateFromLog(path)) {
        error = "cannot build the index of " + path + ": " + index.GetError();
        return false;
    }
    return true;
}

bool CLogGenerator::Begin(const std::string& path, std::string& error)
{
    m_log = std::make_unique<COmnitraceFile>();
    if (!m_log->Open(path, 1, 1, 0)) {
        error = "cannot create " + path + ": " + m_log->GetLastErrorText();
        // A failed Begin drops whatever it had opened, so that Append and Finish report that no
        // capture is open.
        m_log.reset();
        return false;
    }
    m_log->GetLogFileHeader()->SetCreateTime(TimeOf(0));
    m_ext = std::make_unique<CLogExtFile>("devsim");
    if (!m_ext->Open(path, 1, 1)) {
        error = "cannot create the index of " + path + ": " + m_ext->GetError();
        m_ext.reset();
        m_log.reset();
        return false;
    }
    return true;
}

bool CLogGenerator::Append(uint64_t messages, std::string& error)
{
    if (!m_log || !m_ext) {
        error = "no capture is open";
        return false;
    }
    // Elements are collected here and written only after the log is flushed.
    std::vector<CLogExtFile::ExtElement> elements;
    try {
        // Reaching the options' count ends the loop early and still counts as success, so a caller
        // sees the end through Generated.
        for (uint64_t n = 0; n < messages && m_index < m_options.count; ++n) {
            const auto message = Next();
            // The position before and after the write gives the record's offset and its size in
            // the file.
            const uint64_t offset = m_log->GetPosition();
            if (!m_log->WriteMessage(*message)) {
                error = "cannot write the capture: " + m_log->GetLastErrorText();
                return false;
            }
            elements.push_back({message->GetMessageNumber(), static_cast<uint32_t>(offset),
                                static_cast<uint32_t>(m_log->GetPosition() - offset)});
        }
        // The flush must come before the index is written; otherwise a reader could find an
        // element for a record that is not in the file yet.
        m_log->Flush();
        m_ext->WriteElements(elements.data(), elements.size());
        m_ext->WriteHeader();
    } catch (const std::exception& e) {
        error = std::string("cannot write the capture: ") + e.what();
        return false;
    }
    return true;
}

bool CLogGenerator::Finish(std::string& error)
{
    if (!m_log || !m_ext) {
        error = "no capture is open";
        return false;
    }
    // Releasing both objects afterwards makes a further Append or Finish fail until the next
    // Begin; the message counters carry on.
    m_log->Close();
    m_ext->Close();
    m_log.reset();
    m_ext.reset();
    return true;
}
