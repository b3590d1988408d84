/*
 * Turns a signalling payload into readable text, mostly by having tshark dissect it.
 * DecodeASN1Message checks the input, answers "sip" itself and passes other known dissectors to
 * RunTshark, which writes a scratch capture and runs the program through RunExecFile;
 * ExtractDecodedText then cuts off what precedes the dissected part. The dissector table is filled
 * once in the constructor and read without a lock, whereas the tshark path and the timeout can
 * change at run time and are guarded by m_settingsMutex. Failures come back as text for the
 * caller.
 */
#include "CASN1Handler.h"

#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "platform/CAppPaths.h"
#include "platform/CProcessRunner.h"
#include "platform/CTextCodec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxPacket = 0x40000; // the capture's snapshot length

const char* const kNoTshark =
    "tshark, the command-line decoder of Wireshark, was not found. Install it (on Debian: "
    "apt install tshark; other systems: https://www.wireshark.org/download.html) or set the "
    "tshark path in the options.";

// Stores the low byte first whatever the host's byte order, and moves the caller's pointer on by
// two, so successive calls lay the fields end to end.
void Put16(uint8_t*& p, uint16_t v)
{
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t*& p, uint32_t v)
{
    Put16(p, static_cast<uint16_t>(v));
    Put16(p, static_cast<uint16_t>(v >> 16));
}

// Repeats until everything is out, because write may take only part of the bytes or be interrupted
// by a signal (EINTR). A return of 0 counts as failure, otherwise the loop could spin without
// progress.
bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Global header and the one record header, then the payload.
bool WritePcap(int fd, const uint8_t* data, int length)
{
    // 24 bytes of global header (4+2+2+4+4+4+4) and 16 of record header (4+4+4+4) make 40; adding
    // a field means changing this size too.
    uint8_t header[40];
    uint8_t* p = header;
    // Written low byte first, the magic comes out as D4 C3 B2 A1, which tells a pcap reader that
    // the other fields are little-endian as well.
    Put32(p, 0xA1B2C3D4);
    Put16(p, 2);
    Put16(p, 4);
    Put32(p, 0); // time-zone offset
    Put32(p, 0); // time-stamp accuracy
    Put32(p, kMaxPacket);
    Put32(p, CASN1Handler::kUserLinkType);
    Put32(p, 0); // seconds
    Put32(p, 0); // microseconds
    // Captured length and original length are equal because the payload is never cut:
    // WritePcapFile refuses anything longer than kMaxPacket.
    Put32(p, static_cast<uint32_t>(length));
    Put32(p, static_cast<uint32_t>(length));
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, data, static_cast<size_t>(length));
}

// The name of a private capture file in the data folder's temp, made for one decode and
// removed after it, so that two decodes (or two running programs) never read each other's
// packet.
class ScratchName {
public:
    ScratchName() : m_path(CAppPaths::DataSubDir("temp") + "/temp_out-XXXXXX.pcap")
    {
        // The 5 is the length of ".pcap", which must stay behind the six X characters that
        // mkostemps replaces in m_path itself. The file is created here to reserve the name, and
        // WritePcapFile opens it again and truncates it.
        const int fd = mkostemps(m_path.data(), 5, O_CLOEXEC);
        m_made = fd >= 0;
        if (m_made)
            close(fd);
    }
    ~ScratchName()
    {
        // When no file was made, the path names nothing of ours, so nothing is unlinked.
        if (m_made)
            unlink(m_path.c_str());
    }
    // A copy would unlink the same file a second time, possibly while the other object still uses
    // it.
    ScratchName(const ScratchName&) = delete;
    ScratchName& operator=(const ScratchName&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_made = false;
};

// Text as the viewers show it: bytes that are not UTF-8 become U+FFFD.
std::string Utf8Text(std::string text)
{
    if (CTextCodec::IsValidUtf8(text))
        return text;
    // The detour through UTF-16 is what puts the replacement characters in; valid text skips it
    // and comes back unchanged.
    return CTextCodec::Utf16ToUtf8(CTextCodec::Utf8ToUtf16(text));
}

std::string Trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    // A non-blank character exists here, so the search from the end cannot fail. For " a b\n"
    // begin is 1 and the last hit is 3, which gives length 3 and "a b".
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The exit code means something only if the process ran to its own end, so the other cases rely on
// the runner's error text alone. With exit code 2, no runner error and "bad option\n" on stderr,
// the result is "tshark ended with exit code 2: bad option".
std::string DescribeFailure(const ProcessResult& r)
{
    if (!r.started || r.timedOut || r.signaled)
        return r.error;
    std::string text = r.error.empty() ? "tshark ended with exit code " + std::to_string(r.exitCode) : r.error;
    std::string err = Trimmed(Utf8Text(r.err));
    return err.empty() ? text : text + ": " + err;
}

} // namespace

CASN1Handler& CASN1Handler::Instance()
{
    static CASN1Handler handler;
    return handler;
}

CASN1Handler::CASN1Handler()
{
    InitProtocolTable();
    InitPaths();
}

// The keys with "/rndis" and "/eth" match the suffixes that CASN1DataBank::SetData chooses.
// Several keys may share a dissector, so the table cannot be turned round to find one dump name.
void CASN1Handler::InitProtocolTable()
{
    m_table = {
        {"NB_RRC_BCCH_BCH_DUMP", "lte-rrc.bcch.bch.nb"},
        {"NB_RRC_BCCH_DL_SCH_DUMP", "lte-rrc.bcch.dl.sch.nb"},
        {"NB_RRC_DL_CCCH_DUMP", "lte-rrc.dl.ccch.nb"},
        {"NB_RRC_DL_DCCH_DUMP", "lte-rrc.dl.dcch.nb"},
        {"NB_RRC_DL_PCCH_DUMP", "lte-rrc.pcch.nb"},
        {"NB_RRC_UL_CCCH_DUMP", "lte-rrc.ul.ccch.nb"},
        {"NB_RRC_UL_DCCH_DUMP", "lte-rrc.ul.dcch.nb"},
        {"LTE_RRC_BCCH_BCH_DUMP", "lte-rrc.bcch.bch"},
        {"LTE_RRC_BCCH_DL_SCH_DUMP", "lte-rrc.bcch.dl.sch"},
        {"LTE_RRC_BCCH_DL_SCH_BR_DUMP", "lte-rrc.bcch.dl.sch.br"},
        {"LTE_RRC_DL_CCCH_DUMP", "lte-rrc.dl.ccch"},
        {"LTE_RRC_DL_DCCH_DUMP", "lte-rrc.dl.dcch"},
        {"LTE_RRC_DL_PCCH_DUMP", "lte-rrc.pcch"},
        {"LTE_RRC_SC_MCCH_DUMP", "lte-rrc.sc.mcch"},
        {"LTE_RRC_UL_CCCH_DUMP", "lte-rrc.ul.ccch"},
        {"LTE_RRC_UL_DCCH_DUMP", "lte-rrc.ul.dcch"},
        {"NR_RRC_BCCH_BCH_DUMP", "nr-rrc.bcch.bch"},
        {"NR_RRC_BCCH_DL_SCH_DUMP", "nr-rrc.bcch.dl.sch"},
        {"NR_RRC_DL_CCCH_DUMP", "nr-rrc.dl.ccch"},
        {"NR_RRC_DL_DCCH_DUMP", "nr-rrc.dl.dcch"},
        {"NR_RRC_DL_PCCH_DUMP", "nr-rrc.pcch"},
        {"NR_RRC_UL_CCCH_DUMP", "nr-rrc.ul.ccch"},
        {"NR_RRC_UL_CCCH1_DUMP", "nr-rrc.ul.ccch1"},
        {"NR_RRC_UL_DCCH_DUMP", "nr-rrc.ul.dcch"},
        {"NR_PLAIN_DUMP", "nas-5gs"},
        {"EPS_SECURITY_DUMP", "nas-eps"},
        {"EPS_PLAIN_DUMP", "nas-eps_plain"},
        {"IP_PKG_DUMP", "ip"},
        {"TCPIP_PKG_DUMP/rndis", "eth_maybefcs"},
        {"TCPIP_PKG_DUMP/eth", "eth_maybefcs"},
        {"TCPIP_PKG_DUMP", "ip"},
        {"TCPIPL_PKG_DUMP", "ip"},
        {"SIP_PLAIN_DUMP", "sip"},
    };
}

void CASN1Handler::InitPaths()
{
    // No lock is needed, since only the constructor calls this and no other thread can reach the
    // object yet.
    m_tsharkPath = FindTshark();
}

std::string CASN1Handler::FindTshark()
{
    return CProcessRunner::FindOnPath("tshark");
}

bool CASN1Handler::IsAsn1Message(std::string_view dumpName) const
{
    // The map's std::less<> comparator lets find take the string_view directly, without building a
    // std::string for each question.
    return m_table.find(dumpName) != m_table.end();
}

bool CASN1Handler::GetProtString(const std::string& dumpName, std::string& dissector) const
{
    auto it = m_table.find(dumpName);
    if (it == m_table.end())
        return false;
    dissector = it->second;
    return true;
}

// Searches the values, not the keys, so it walks the whole table in the worst case. RunTshark puts
// the name unescaped between quotes in an option, which is why DecodeASN1Message asks here first.
bool CASN1Handler::IsKnownDissector(const std::string& dissector) const
{
    for (const auto& row : m_table)
        if (row.second == dissector)
            return true;
    return false;
}

void CASN1Handler::SetTsharkPath(const std::string& path)
{
    // The PATH search runs before the lock is taken, so readers of the settings do not wait for
    // the file system.
    std::string found = path.empty() ? FindTshark() : path;
    std::lock_guard lock(m_settingsMutex);
    m_tsharkPath = std::move(found);
}

std::string CASN1Handler::GetTsharkPath() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_tsharkPath;
}

void CASN1Handler::SetTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_settingsMutex);
    m_timeout = timeout;
}

// The bytes 0A FF become "0AFF". A null pointer or a length below 1 gives an empty string.
std::string CASN1Handler::HexText(const uint8_t* data, int length)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    if (!data || length <= 0)
        return hex;
    hex.reserve(static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 0x0F];
    }
    return hex;
}

// For "DLT: 147, x\nFrame" the text becomes "\nFrame". It stays empty when the marker is absent or
// no line feed follows it.
void CASN1Handler::ExtractDecodedText(const std::string& output, std::string& text)
{
    text.clear();
    size_t at = output.find("DLT: 147");
    if (at == std::string::npos)
        return;
    size_t lineEnd = output.find('\n', at);
    if (lineEnd != std::string::npos)
        text = output.substr(lineEnd);
}

bool CASN1Handler::WritePcapFile(const std::string& path, const uint8_t* data, int length)
{
    if (!data || length < 1 || length > kMaxPacket)
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WritePcap(fd, data, length);
    // close stands first so that the descriptor is released even after a failed write, and its own
    // result counts because a write error may show only there.
    return close(fd) == 0 && ok;
}

bool CASN1Handler::DecodeASN1Message(const std::string& dissector, const uint8_t* data, int length,
                                     std::string& text)
{
    text.clear();
    // Up to 0x40000 (262144) bytes pass; the same bounds stand in WritePcapFile, but here the
    // refusal gets a text of its own.
    if (!data || length < 1 || length > kMaxPacket) {
        text = "No payload to decode (" + std::to_string(length) + " bytes).";
        return false;
    }
    const std::string hex = HexText(data, length);
    // SIP is already plain text, so it is shown as it is and works without tshark being installed.
    if (dissector == "sip") {
        text = hex + "\r\n\r\n" + Utf8Text(std::string(reinterpret_cast<const char*>(data), length));
        return true;
    }
    if (!IsKnownDissector(dissector)) {
        ZLOG_ERROR("Unknown dissector \"%s\"", dissector.c_str());
        text = "Unknown dissector \"" + dissector + "\".";
        return false;
    }
    std::string output, error;
    if (!RunTshark(dissector, data, length, output, error)) {
        text = error;
        return false;
    }
    std::string decoded;
    ExtractDecodedText(Utf8Text(std::move(output)), decoded);
    // If the marker line was missing, decoded is empty and the call still succeeds with the hex
    // text and the blank line.
    text = hex + "\r\n\r\n" + decoded;
    return true;
}

bool CASN1Handler::RunTshark(const std::string& dissector, const uint8_t* data, int length, std::string& output,
                             std::string& error)
{
    const std::string tshark = GetTsharkPath();
    // Tested before the scratch file is made, so a missing program costs no disk access. The user
    // gets a message and the caller gets the same text.
    if (tshark.empty()) {
        CNotifierHost::Instance().Show(kNoTshark, "ZIRK", INotifier::Warning);
        error = kNoTshark;
        return false;
    }
    ScratchName pcap;
    if (!pcap.Made() || !WritePcapFile(pcap.Path(), data, length)) {
        // errno is copied at once, because logging and building the message may overwrite it.
        const int code = errno;
        ZLOG_ERROR("Create pcap file failed, error:%d", code);
        error = "Cannot write the capture file " + pcap.Path() + ": " + std::strerror(code);
        return false;
    }
    // The user link type's table gets one record: this dissector, no header, no trailer.
    const std::string dlt = "uat:user_dlts:\"User 0 (DLT=147)\",\"" + dissector + "\",\"0\",\"\",\"0\",\"\"";
    // The result is computed before pcap is destroyed, so the capture stays on disk until tshark
    // has finished with it.
    return RunExecFile({tshark, "-o", dlt, "-r", pcap.Path(), "-V"}, output, error);
}

// Fills output on success and error on failure, leaving the other string untouched.
bool CASN1Handler::RunExecFile(const std::vector<std::string>& argv, std::string& output, std::string& error)
{
    ProcessRequest request;
    request.argv = argv;
    {
        // Only the copy of the timeout is made under the lock; holding it during the run would
        // block SetTimeout and GetTsharkPath until tshark ends.
        std::lock_guard lock(m_settingsMutex);
        request.timeout = m_timeout;
    }
    ProcessResult result = CProcessRunner::Run(request);
    if (!result.Succeeded()) {
        error = DescribeFailure(result);
        ZLOG_ERROR("Running TSHARK error: %s", error.c_str());
        return false;
    }
    output = std::move(result.out);
    return true;
}
