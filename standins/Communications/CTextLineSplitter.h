#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Cuts the text of an AT port into reply lines. Each non-empty line is delivered with a
// carriage return and line feed at its end, whatever ended it on the line; a line that
// stays unfinished while the port is quiet (a prompt such as "> ") is delivered as it is.
class CTextLineSplitter {
public:
    static constexpr size_t kMaxLine = 4096; // a longer run without a line end is cut here

    using Handler = std::function<void(const std::string& line)>;
    explicit CTextLineSplitter(Handler handler);

    void Feed(const uint8_t* bytes, size_t count);
    void Idle();
    void Reset() { m_line.clear(); }

private:
    void Deliver();

    Handler m_handler;
    std::string m_line;
};
