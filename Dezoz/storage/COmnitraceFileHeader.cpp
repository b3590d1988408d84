/*
 * Gives the base part of a log header its defaults and moves it through an archive in one fixed
 * field order, which the storing and loading branches must share because no field carries a tag.
 */
#include "COmnitraceFileHeader.h"

#include "platform/CArchive.h"

#include <cstdio>

namespace {

constexpr const char* kVersionFormat = "Header Version %s";
constexpr const char* kVersion = "1.0";

std::string FormattedVersion()
{
    char text[64];
    std::snprintf(text, sizeof text, kVersionFormat, kVersion);
    return text;
}

} // namespace

COmnitraceFileHeader::COmnitraceFileHeader()
{
    ResetHeader();
}

COmnitraceFileHeader::~COmnitraceFileHeader() = default;

std::unique_ptr<COmnitraceFileHeader> COmnitraceFileHeader::CreateObject()
{
    return std::make_unique<COmnitraceFileHeader>();
}

void COmnitraceFileHeader::ResetHeader()
{
    m_strVersion = FormattedVersion();
    m_strHex = "0x00000000";
    m_strSecond.clear();
    m_strFourth.clear();
    m_createTime = GetLocalSystemTime();
}

void COmnitraceFileHeader::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_strVersion);
        ar.WriteString(m_strSecond);
        ar.WriteString(m_strHex);
        ar.WriteString(m_strFourth);
        // Loading discards this word, the empty text and the three words after it, so a header
        // loaded and stored again has zeros here whatever it held.
        ar << uint32_t{0};
        ar.WriteString("");
        ar << uint32_t{0} << uint32_t{0} << uint32_t{0};
        m_createTime.Serialize(ar);
        return;
    }
    // Members are assigned as they are read, so a throw part way leaves loaded and earlier values
    // mixed.
    m_strVersion = ar.ReadString();
    m_strSecond = ar.ReadString();
    m_strHex = ar.ReadString();
    m_strFourth = ar.ReadString();
    uint32_t reserved = 0;
    ar >> reserved;
    (void)ar.ReadString();
    ar >> reserved >> reserved >> reserved;
    m_createTime.Serialize(ar);
}
