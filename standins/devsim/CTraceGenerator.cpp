/*
 * Makes the messages of the simulated trace stream from a database of message records. SetMix
 * turns a text list into message choices with running weights, Next draws one of them, MakePayload
 * fills its arguments or dump data, and Compose puts the chip's header in front. Trace arguments
 * follow the conversions in the record's format string, while dumps get contents that suit their
 * module. One seeded random engine, a payload counter and a tone position carry over from message
 * to message, so the output depends on the order of the calls.
 */
#include "CTraceGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

void Append32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void Append16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

// Places are counted from the first payload byte, not from the message header: 7 bytes grow to 8,
// and 8 stay 8.
void AlignTo4(std::string& out)
{
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The format string: the first quoted literal and the ones that directly follow it.
std::string FormatString(const std::string& format)
{
    // Given "a=%d " "b=%u", x the result is a=%d b=%u: the comma after the second literal ends the
    // search. Text without a quote gives an empty string.
    std::string out;
    size_t pos = format.find('"');
    while (pos != std::string::npos) {
        const size_t close = format.find('"', pos + 1);
        if (close == std::string::npos)
            break;
        out += format.substr(pos + 1, close - pos - 1);
        pos = format.find_first_not_of(" \t", close + 1);
        if (pos == std::string::npos || format[pos] != '"')
            break;
    }
    return out;
}

// These may stand between the percent sign and the conversion letter: in %08lx the characters 0, 8
// and l are passed over and x remains.
bool IsFlag(char c)
{
    return (c >= '0' && c <= '9') || std::strchr("hljztL +-#", c) != nullptr;
}

// Payloads that the signalling decoders read as real messages.
const struct {
    const char* module;
    const char* hex;
} kKnownDumps[] = {
    {"LTE_RRC_UL_CCCH_DUMP", "404D1C1E8E56"},
    {"EPS_PLAIN_DUMP", "07417108091010103254769802E0E000040201D011"},
};

std::string FromHex(const char* hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// The Internet checksum's running sum: big-endian 16-bit words, an odd last byte padded.
uint32_t AddWords(uint32_t sum, const uint8_t* bytes, size_t size)
{
    // A sum may run over several pieces, but just the last may have an odd size, because the
    // padding byte would shift the words of what follows.
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2)
        sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    return sum;
}

uint16_t InternetChecksum(uint32_t sum)
{
    // Folds the carries back in: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, whose complement is 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Network byte order, high byte first, unlike Append16, which puts the low byte first.
void Put16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// A UDP datagram in an IPv4 packet with a correct header checksum (the UDP checksum 0: none,
// which IPv4 allows).
std::string Ipv4Packet(uint16_t id, const std::string& body)
{
    // 20 bytes of IPv4 header and 8 of UDP header: a body of 4 bytes gives a total of 32 and a UDP
    // length of 12.
    const uint16_t total = static_cast<uint16_t>(28 + body.size());
    uint8_t header[20] = {0x45, 0, 0, 0, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    Put16(header + 2, total);
    Put16(header + 4, id);
    // Comes after the length and the id, which the sum covers, and while the checksum's own field
    // is still 0.
    Put16(header + 10, InternetChecksum(AddWords(0, header, sizeof header)));
    const uint16_t udpLength = static_cast<uint16_t>(8 + body.size());
    uint8_t udp[8] = {0xC3, 0x50, 0x13, 0x89, 0, 0, 0, 0};
    Put16(udp + 4, udpLength);
    return std::string(reinterpret_cast<const char*>(header), 20) + std::string(reinterpret_cast<const char*>(udp), 8) +
           body;
}

// A UDP datagram in an IPv6 packet from 2001:db8::1 to 2001:db8::2. IPv6 requires the UDP
// checksum: over the pseudo-header (addresses, length, next header), the UDP header and the body.
std::string Ipv6Packet(const std::string& body)
{
    const uint16_t payload = static_cast<uint16_t>(8 + body.size());
    uint8_t header[40] = {0x60, 0, 0, 0, 0, 0, 17, 64};
    Put16(header + 4, payload);
    for (int at : {8, 24}) {
        header[at] = 0x20;
        header[at + 1] = 0x01;
        header[at + 2] = 0x0D;
        header[at + 3] = 0xB8;
    }
    header[23] = 1;
    header[39] = 2;
    uint8_t udp[8] = {0xC3, 0x50, 0x13, 0x89, 0, 0, 0, 0};
    Put16(udp + 4, payload);
    // Begins with the pseudo-header: the 32 address bytes from offset 8, the length and protocol
    // 17. Its other bytes are 0 and add nothing.
    uint32_t sum = AddWords(0, header + 8, 32) + payload + 17;
    sum = AddWords(sum, udp, sizeof udp);
    // The body goes last because its size can be odd.
    sum = AddWords(sum, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    const uint16_t check = InternetChecksum(sum);
    Put16(udp + 6, check == 0 ? 0xFFFF : check); // 0 would mean no checksum
    return std::string(reinterpret_cast<const char*>(header), 40) + std::string(reinterpret_cast<const char*>(udp), 8) +
           body;
}

// An Ethernet frame around an IPv4 packet, between two locally administered addresses.
std::string EthernetFrame(const std::string& ipPacket)
{
    static const char kHeader[14] = {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x08, 0x00};
    return std::string(kHeader, 14) + ipPacket;
}

// The packet dumps the signalling viewer's pcap export looks up by name.
bool IsPacketDump(const EnumValsRecord& record)
{
    return (record.Module == "TCPIP_PKG_DUMP" || record.Module == "IP_PKG_DUMP" || record.Module == "TCPIPL_PKG_DUMP") &&
           (record.Name.rfind("tcpip_", 0) == 0 || record.Name.rfind("PsifDump", 0) == 0);
}

} // namespace

CTraceGenerator::CTraceGenerator(std::shared_ptr<const CSimCatalog> catalog, uint32_t seed)
    : m_catalog(std::move(catalog)), m_random(seed)
{
    // Next needs a mix to draw from. If the database has nothing for the default one, the choices
    // stay empty, and Next must not be called until a SetMix has succeeded.
    std::string error;
    SetMix(kDefaultMix, error);
}

uint32_t CTraceGenerator::Uniform(uint32_t low, uint32_t high)
{
    return std::uniform_int_distribution<uint32_t>(low, high)(m_random);
}

bool CTraceGenerator::SetMix(const std::string& mix, std::string& error)
{
    // Built in local variables and stored at the end, so that on false the former mix stays in
    // force.
    std::vector<size_t> choices;
    std::vector<double> weights;
    double total = 0;
    const std::string list = mix == "all" ? std::string("trace,string,dump") : mix;
    const auto& entries = m_catalog->Entries();
    // The <= lets an empty last item be seen, so "trace," and an empty mix are refused rather than
    // passed over.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = Trim(list.substr(start, end - start));
        start = end + 1;
        if (item.empty()) {
            error = "an empty item in the mix \"" + mix + "\"";
            return false;
        }
        double weight = 1;
        if (const size_t colon = item.find(':'); colon != std::string::npos) {
            try {
                weight = std::stod(item.substr(colon + 1));
            } catch (const std::exception&) {
                weight = -1;
            }
            item = Trim(item.substr(0, colon));
            // Written as a negation so that NaN is refused as well.
            if (!(weight > 0)) {
                error = "bad weight in the mix item \"" + item + "\"";
                return false;
            }
        }
        std::vector<size_t> picked;
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            const bool byKind = (item == "trace" && e.kind == CSimCatalog::KIND_TRACE) ||
                                (item == "string" && e.kind == CSimCatalog::KIND_STRING) ||
                                (item == "dump" && e.kind == CSimCatalog::KIND_DUMP);
            // A kind leaves out control and audio messages; giving their module or message name
            // picks them all the same.
            if ((byKind && !e.control && !e.audio) || e.record->Module == item || e.record->Name == item)
                picked.push_back(i);
        }
        if (picked.empty()) {
            error = "the mix item \"" + item + "\" selects no message of the database";
            return false;
        }
        // The item's weight is shared by the messages it selects.
        for (size_t i : picked) {
            // In "trace:3,dump" with 300 traces and 50 dumps, a trace weighs 3/300 = 0.01 and a
            // dump 1/50 = 0.02, so about three quarters of the draws are traces. The stored
            // weights are running totals; a message that two items select is listed twice and its
            // shares add up.
            total += weight / static_cast<double>(picked.size());
            choices.push_back(i);
            weights.push_back(total);
        }
    }
    if (choices.empty()) {
        error = "the mix is empty";
        return false;
    }
    if (m_toneHz > 0) {
        std::vector<size_t> audio;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].audio)
                audio.push_back(i);
        // Fixed before the loop, in which total grows. The audio messages together weigh as much
        // as the mix: a total of 4 shared by two of them adds 2 each, so about half the draws are
        // audio.
        const double mixTotal = total;
        for (size_t i : audio) {
            total += mixTotal / static_cast<double>(audio.size());
            choices.push_back(i);
            weights.push_back(total);
        }
    }
    m_mix = mix;
    m_choices = std::move(choices);
    m_weights = std::move(weights);
    return true;
}

bool CTraceGenerator::SetAudioTone(double hz, std::string& error)
{
    // Samples cannot represent a tone above half their rate; it would come out as a lower one. The
    // negated test also refuses NaN.
    if (!(hz >= 0) || hz > kToneRate / 2) {
        error = "the audio tone must lie from 0 to " + std::to_string(kToneRate / 2) + " Hz";
        return false;
    }
    const auto& entries = m_catalog->Entries();
    if (hz > 0 && std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.audio; })) {
        error = "the database has no audio messages";
        return false;
    }
    const double before = m_toneHz;
    // SetMix reads m_toneHz, so it is set first and put back if the mix fails.
    m_toneHz = hz;
    if (!SetMix(m_mix, error)) {
        m_toneHz = before;
        return false;
    }
    return true;
}

void CTraceGenerator::Next(SimMessage& out)
{
    // With running weights 3 and 4, a pick of 2.9 finds index 0 and 3.0 finds index 1, as
    // upper_bound wants a total greater than the pick. The min below covers a pick that rounding
    // puts at the very end.
    const double pick = std::uniform_real_distribution<double>(0, m_weights.back())(m_random);
    const size_t at = static_cast<size_t>(std::upper_bound(m_weights.begin(), m_weights.end(), pick) - m_weights.begin());
    const auto& entry = m_catalog->Entries()[m_choices[std::min(at, m_choices.size() - 1)]];
    out.protocol = 1;
    out.logSource = 0;
    out.data = Compose(m_catalog->Chip(), *entry.record, MakePayload(entry));
}

std::string CTraceGenerator::Compose(EChipType chip, const EnumValsRecord& record, const std::string& payload)
{
    // In the four-byte form, MsgId 5 with 8 payload bytes gives 5 << 11 | 8 = 10248.
    std::string out;
    if (chip == CHIP_MV210) {
        // Eight bytes: the whole id, then the argument length (12 bits) with the level above it;
        // a polling message keeps byte 6 for its segment number, 0 for a single segment.
        const bool polling = record.Format.find("_POLLING") != std::string::npos;
        const uint32_t level = polling ? 0 : static_cast<uint32_t>(record.PrintLevel) & 0xF;
        Append32(out, record.MsgId);
        // Level 3 with 8 payload bytes gives 0x00030008, stored as 08 00 03 00, so the level lies
        // in byte 6 of the message.
        Append32(out, (static_cast<uint32_t>(payload.size()) & 0xFFF) | level << 16);
    } else {
        // Four bytes: the id above the argument length (11 bits).
        Append32(out, record.MsgId << 11 | std::min<uint32_t>(static_cast<uint32_t>(payload.size()), 2023));
    }
    return out + payload;
}

std::string CTraceGenerator::MakePayload(const CSimCatalog::Entry& entry)
{
    // Also advanced by the payloads CSimDevice asks for in its dump announcements. It numbers
    // strings and IPv4 packets and alternates the IP version.
    ++m_counter;
    if (entry.audio && m_toneHz > 0)
        return TonePayload();
    return entry.kind == CSimCatalog::KIND_DUMP ? DumpPayload(*entry.record) : TracePayload(*entry.record);
}

std::vector<CTraceGenerator::Conversion> CTraceGenerator::Conversions(const std::string& format)
{
    std::vector<Conversion> out;
    const std::string text = FormatString(format);
    size_t p = 0;
    while ((p = text.find('%', p)) != std::string::npos && p + 1 < text.size()) {
        if (text[p + 1] == '%') {
            p += 2;
            continue;
        }
        size_t q = p + 1;
        while (q < text.size() && IsFlag(text[q]))
            ++q;
        if (q >= text.size())
            break;
        Conversion c{text[q], {}};
        p = q + 1;
        if (c.letter == 'e' || c.letter == 'E') {
            // In %e<Mode> q is 1 and the closing bracket is at 7, so the name is the 4 characters
            // from 3 on, and the search resumes at 8. A comma ends the name early.
            const size_t close = text.find('>', q - 1);
            if (close != std::string::npos && close >= q + 2) {
                std::string ref = text.substr(q + 2, close - q - 2);
                c.enumName = Trim(ref.substr(0, ref.find(',')));
                p = close + 1;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string CTraceGenerator::TracePayload(const EnumValsRecord& record)
{
    static const char* const kWords[] = {"idle", "cell search", "T3412", "attach", "MV-SIM", "paging", "handover"};
    const bool alignStrings = ChipHasCore(m_catalog->Chip());
    std::string out;
    for (const Conversion& c : Conversions(std::string(record.Format))) {
        switch (c.letter) {
        case 'd':
        case 'i':
            AlignTo4(out);
            // Uniform is unsigned, so its range is shifted afterwards to -140 to 140: a draw of
            // 100 gives -40, stored as 0xFFFFFFD8.
            Append32(out, static_cast<uint32_t>(static_cast<int32_t>(Uniform(0, 280)) - 140));
            break;
        case 'u':
            AlignTo4(out);
            Append32(out, Uniform(0, 70000));
            break;
        case 'o':
        case 'x':
        case 'X':
        case 'p':
            AlignTo4(out);
            Append32(out, Uniform(0, 0xFFFFFFFFu));
            break;
        case 'c':
            out.push_back(static_cast<char>('A' + Uniform(0, 25)));
            out.append(3, '\0');
            break;
        case 'f': {
            AlignTo4(out);
            // From -30 to 30 in steps of 0.01: a draw of 4550 gives 15.5. The bits are copied
            // below, as a conversion to an integer would lose the fraction.
            const float value = static_cast<float>(Uniform(0, 6000)) / 100.0f - 30.0f;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            Append32(out, bits);
            break;
        }
        case 'e':
        case 'E': {
            AlignTo4(out);
            CDatabaseTables::EnumMembers members;
            // Kept if the enumeration is not found or has no members; otherwise one of its listed
            // values replaces it.
            uint32_t value = Uniform(0, 7);
            if (m_catalog->Tables().GetEnumByName(c.enumName, members) && !members.empty()) {
                auto it = members.begin();
                std::advance(it, Uniform(0, static_cast<uint32_t>(members.size() - 1)));
                value = it->second;
            }
            Append32(out, value);
            break;
        }
        case 's': {
            // An aligned string starts at a multiple of four, but its end is left as it falls:
            // "idle 7" with its terminator takes 7 bytes, and a number after it first adds a
            // padding byte.
            if (alignStrings)
                AlignTo4(out);
            out += kWords[Uniform(0, std::size(kWords) - 1)];
            out += ' ' + std::to_string(m_counter);
            out.push_back('\0');
            break;
        }
        default:
            break; // takes no argument
        }
    }
    return out;
}

std::string CTraceGenerator::DumpPayload(const EnumValsRecord& record)
{
    std::string out;
    const std::string_view module = record.Module;
    // The tests go from the particular to the general and the first that fits decides; random
    // bytes are what remains.
    for (const auto& known : kKnownDumps)
        if (module == known.module)
            return FromHex(known.hex);
    if (IsPacketDump(record)) {
        const std::string body = RandomBytes(Uniform(4, 32));
        if (record.Name.find("eth") != std::string::npos || record.Name.find("rndis") != std::string::npos)
            return EthernetFrame(Ipv4Packet(static_cast<uint16_t>(m_counter), body));
        return m_counter % 2 ? Ipv4Packet(static_cast<uint16_t>(m_counter), body) : Ipv6Packet(body);
    }
    if (module == "IP_PKG_DUMP")
        return Ipv4Packet(static_cast<uint16_t>(m_counter), RandomBytes(Uniform(4, 32)));
    if (record.Format.find("<<PhyCfgParam_t>>") != std::string::npos)
        return PhyCfgPayload();
    if (module == "PS_SIG_DUMP" || module == "OMNITRACE_PS_SIG_DUMP" || module == "SIG_DUMP") {
        const auto& sigs = m_catalog->Tables().SigEnums();
        uint16_t signal = static_cast<uint16_t>(Uniform(0x900, 0x9FF));
        if (!sigs.empty()) {
            auto it = sigs.begin();
            std::advance(it, Uniform(0, static_cast<uint32_t>(sigs.size() - 1)));
            signal = static_cast<uint16_t>(it->first);
        }
        if (record.Name.rfind("DUMP_FULL_SIGNAL", 0) == 0) {
            const std::string body = RandomBytes(Uniform(4, 24));
            Append16(out, signal);
            Append16(out, static_cast<uint16_t>(body.size()));
            return out + body;
        }
        Append16(out, static_cast<uint16_t>(Uniform(1, 20))); // task
        Append16(out, signal);
        return out;
    }
    if (module == "PS_INTER_MSG" || module == "OMNITRACE_PS_INTER_MSG") {
        out.push_back(static_cast<char>(Uniform(1, 30)));
        out.push_back(static_cast<char>(Uniform(0, 255)));
        Append16(out, static_cast<uint16_t>(Uniform(0, 0xFFFF)));
        Append32(out, Uniform(0, 0xFFFFFFFFu));
        out += "msg " + std::to_string(m_counter);
        out.push_back('\0');
        return out;
    }
    // At least 8 bytes, so the index 2 used below exists.
    out = RandomBytes(Uniform(8, 48));
    // For CHIP_MV210 byte 6 lies in the eight-byte header instead, where Compose writes 0 for a
    // polling message.
    if (record.Format.find("_POLLING") != std::string::npos) {
        // One segment, the last: segment number and continuation bit (byte 6 of the message,
        // inside the arguments under a four-byte header) are 0.
        if (m_catalog->Chip() != CHIP_MV210)
            out[2] = '\0';
    }
    return out;
}

// A structure dump carries the whole structure, laid out as the device's compiler lays it out
// (natural alignment, bit fields from the low bits of their unit, 1-byte enumeration).
std::string CTraceGenerator::PhyCfgPayload()
{
    static constexpr uint8_t kBandwidths[] = {25, 50, 100};
    std::string out;
    out.push_back(static_cast<char>(Uniform(10, 23)));            // maxTxPower
    out.push_back(static_cast<char>(kBandwidths[Uniform(0, 2)])); // bandwidth
    // Two padding bytes bring the 32-bit field to offset 4; the last byte appended below pads the
    // whole to 12.
    out.append(2, '\0');
    Append32(out, Uniform(0, 65535)); // earfcn
    const uint32_t tx = Uniform(1, 2);
    const uint32_t rx = Uniform(1, 2);
    // tx 2 and rx 1 give 2 | 1 << 2 = 6.
    Append16(out, static_cast<uint16_t>(tx | rx << 2)); // txAntennas:2, rxAntennas:2, reserved:12
    out.push_back(static_cast<char>(Uniform(0, 3)));    // state: RrcState_e
    out.push_back('\0');
    return out;
}

std::string CTraceGenerator::TonePayload()
{
    constexpr double kAmplitude = 16384;
    std::string out;
    out.reserve(kToneSamples * 2);
    // m_toneSample goes on from the previous payload, so consecutive messages join without a jump
    // in the wave.
    for (int i = 0; i < kToneSamples; ++i, ++m_toneSample) {
        // The phase from the whole sample count, so the wave runs on without drift.
        const double cycles = std::fmod(m_toneHz * static_cast<double>(m_toneSample) / kToneRate, 1.0);
        const double phase = 2 * std::numbers::pi * cycles;
        // The amplitude is half of full scale, so the rounded value fits int16_t; the outer cast
        // keeps its bits.
        Append16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(kAmplitude * std::sin(phase)))));
    }
    return out;
}

std::string CTraceGenerator::RandomBytes(size_t count)
{
    std::string out(count, '\0');
    for (char& c : out)
        c = static_cast<char>(Uniform(0, 255));
    return out;
}
