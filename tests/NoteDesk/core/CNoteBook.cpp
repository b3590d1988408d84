#include "CNoteBook.h"

bool CNoteBook::Add(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return false;
    m_notes.push_back(text.substr(first, text.find_last_not_of(blanks) - first + 1));
    if (m_notes.size() > kMaxNotes)
        m_notes.pop_front();
    return true;
}
