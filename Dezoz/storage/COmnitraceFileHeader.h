#pragma once
#include "platform/CSystemTime.h"

#include <memory>
#include <string>

class CArchive;

// The first part of a log's header: four texts and the creation time. On disk the second
// text comes before the hex text. Texts are archive strings.
class COmnitraceFileHeader {
public:
    static constexpr int kSchema = 1;

    COmnitraceFileHeader();
    virtual ~COmnitraceFileHeader();
    COmnitraceFileHeader(const COmnitraceFileHeader&) = default;
    COmnitraceFileHeader& operator=(const COmnitraceFileHeader&) = default;

    static std::unique_ptr<COmnitraceFileHeader> CreateObject();
    static const char* GetThisClass() { return "COmnitraceFileHeader"; }
    virtual const char* GetRuntimeClass() const { return GetThisClass(); }

    // Stores or loads the version, second, hex and fourth texts, the reserved fields and the
    // creation time. Loading throws CArchiveException when the data ends first.
    virtual void Serialize(CArchive& ar);

    // "Header Version 1.0", hex text "0x00000000", the two other texts empty, created now.
    void ResetHeader();

    const std::string& GetVersion() const { return m_strVersion; }
    const std::string& GetHexText() const { return m_strHex; }
    const std::string& GetSecondText() const { return m_strSecond; }
    const std::string& GetFourthText() const { return m_strFourth; }
    const CSystemTime& GetCreateTime() const { return m_createTime; }
    void SetVersion(const std::string& text) { m_strVersion = text; }
    void SetHexText(const std::string& text) { m_strHex = text; }
    void SetSecondText(const std::string& text) { m_strSecond = text; }
    void SetFourthText(const std::string& text) { m_strFourth = text; }
    void SetCreateTime(const SYSTEMTIME& time) { m_createTime = time; }

protected:
    std::string m_strVersion;
    std::string m_strHex;
    std::string m_strSecond;
    std::string m_strFourth;
    CSystemTime m_createTime;
};
