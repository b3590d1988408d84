#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A text of a record: a view that also converts to a std::string where a caller keeps a
// copy (`std::string name = record->Name;`, a map keyed by std::string). Made from a view
// only explicitly.
struct RecordText : std::string_view {
    using std::string_view::basic_string_view;
    constexpr RecordText() noexcept = default;
    constexpr explicit RecordText(std::string_view text) noexcept : std::string_view(text) {}
    constexpr RecordText& operator=(std::string_view text) noexcept
    {
        std::string_view::operator=(text);
        return *this;
    }
    operator std::string() const { return std::string(data(), size()); }
};

// One message definition of the signal database: one EnumVals line. The texts are views
// into storage their maker keeps: the loaded tables' text, or a database source's strings;
// a RecordPtr from the tables keeps that text alive.
struct EnumValsRecord {
    int32_t ReportNo = 0;
    uint32_t MsgId = 0;
    uint8_t Flag = 0;
    RecordText Format;      // everything after the level column, commas included
    int32_t PrintLevel = 0; // 0 to 5, from P_INFO .. P_ERROR
    RecordText Core;        // empty unless the chip family has cores
    RecordText Module;
    RecordText Name;
    uint32_t Attr = 0;
};
