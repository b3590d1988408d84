#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Decodes signalling payloads with tshark: the payload goes into a one-packet pcap of
// user link type 147, and tshark is told which of its dissectors reads that link type.
class CASN1Handler {
public:
    static constexpr int kUserLinkType = 147;
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    static CASN1Handler& Instance();

    // Whether the dump name has a dissector.
    bool IsAsn1Message(std::string_view dumpName) const;
    // The dissector of a dump name; false, with the text left alone, when it has none.
    bool GetProtString(const std::string& dumpName, std::string& dissector) const;
    // Whether a dissector name is one of the table's (the only names handed to tshark).
    bool IsKnownDissector(const std::string& dissector) const;
    const std::map<std::string, std::string, std::less<>>& ProtocolTable() const { return m_table; }

    // The payload as hex text, a blank line, and what the dissector makes of it.
    // On false the text holds why the decode failed.
    bool DecodeASN1Message(const std::string& dissector, const uint8_t* data, int length, std::string& text);

    // The tshark program; empty finds "tshark" on PATH again. Empty when not found.
    void SetTsharkPath(const std::string& path);
    std::string GetTsharkPath() const;
    void SetTimeout(std::chrono::milliseconds timeout);

    // Writes the one-packet capture file at path (created or truncated); each decode writes
    // its private scratch capture through it.
    static bool WritePcapFile(const std::string& path, const uint8_t* data, int length);
    // Every byte as two upper-case hex digits, without separators.
    static std::string HexText(const uint8_t* data, int length);
    // What tshark printed after its "DLT: 147" line, from the line feed that ends it.
    static void ExtractDecodedText(const std::string& output, std::string& text);

    CASN1Handler(const CASN1Handler&) = delete;
    CASN1Handler& operator=(const CASN1Handler&) = delete;

private:
    CASN1Handler();
    void InitProtocolTable();
    void InitPaths();
    static std::string FindTshark();
    // Runs tshark on a private scratch capture that is removed afterwards.
    bool RunTshark(const std::string& dissector, const uint8_t* data, int length, std::string& output,
                   std::string& error);
    bool RunExecFile(const std::vector<std::string>& argv, std::string& output, std::string& error);

    std::map<std::string, std::string, std::less<>> m_table;
    mutable std::mutex m_settingsMutex; // the two settings below
    std::string m_tsharkPath;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
};
