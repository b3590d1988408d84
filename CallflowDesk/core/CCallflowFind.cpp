#include "CCallflowFind.h"

#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace {

// Decodes one UTF-8 sequence at text[i]; a broken byte reads as itself.
char32_t Next(const std::string& text, size_t& i)
{
    const auto b = static_cast<unsigned char>(text[i++]);
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
    const size_t start = i;
    for (; more > 0; --more) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            i = start;
            return b;
        }
        c = c << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c;
}

void Append(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The UTF-8 locale the folding uses; made once, never changed.
locale_t FoldLocale()
{
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

} // namespace

int CCallflowFind::SearchColumn(EChipType chip)
{
    return ChipHasCore(chip) ? 3 : 2;
}

std::string CCallflowFind::Fold(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const locale_t locale = FoldLocale();
    for (size_t i = 0; i < text.size();) {
        const char32_t c = Next(text, i);
        Append(c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c)))
                        : static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale)),
               out);
    }
    return out;
}

long long CCallflowFind::FindNextMatch(const std::string& text, bool up, bool matchCase, long long selected,
                                       size_t rowCount, const std::function<std::string(size_t)>& rowText)
{
    if (text.empty())
        return -1;
    m_history.push_front(text);
    const long long step = up ? -1 : 1;
    // A row chosen by hand (not the last hit) moves the start next to it.
    long long row = selected >= 0 && selected != m_nextRow - step ? selected + step : m_nextRow;
    const std::string wanted = matchCase ? text : Fold(text);
    for (; row >= 0 && row < static_cast<long long>(rowCount); row += step) {
        const std::string cell = rowText(static_cast<size_t>(row));
        if ((matchCase ? cell : Fold(cell)).find(wanted) != std::string::npos) {
            m_nextRow = row + step;
            return row;
        }
    }
    return -1;
}
