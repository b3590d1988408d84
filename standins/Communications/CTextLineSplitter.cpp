/*
 * Gathers the bytes of a port into one pending line, kept between calls, and hands it on at a line
 * end, at the size limit or when the port goes quiet.
 */
#include "CTextLineSplitter.h"

CTextLineSplitter::CTextLineSplitter(Handler handler) : m_handler(std::move(handler)) {}

void CTextLineSplitter::Feed(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == '\n' || c == '\r') {
            Deliver();
            continue;
        }
        m_line.push_back(c);
        if (m_line.size() >= kMaxLine)
            Deliver();
    }
}

void CTextLineSplitter::Idle()
{
    Deliver();
}

void CTextLineSplitter::Deliver()
{
    // The second byte of a CR LF pair finds the line already delivered and stops here.
    if (m_line.empty())
        return;
    m_line += "\r\n";
    m_handler(m_line);
    m_line.clear();
}
