/*
 * Turns the argument vector into the fields of CDevsimOptions and of the device options inside it.
 * Parse walks the arguments once, and an option that needs a value fetches it through a lambda
 * that moves the index on. What Parse does not know goes to ParseDump, which fetches values
 * through the same lambda. The helpers refuse bad text by throwing std::invalid_argument, which
 * Parse turns into its error text and a false result. Rules that involve several options are
 * tested after the loop, since options may come in any order.
 */
#include "CDevsimOptions.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// Reads the whole text as one number from 0 to max, or throws with the option's name. Base 0 lets
// the prefix choose the notation: "0x10" is 16, "010" is octal and gives 8, and "10" is ten.
// Callers rely on max to make their narrowing casts fit.
uint64_t Number(const std::string& option, const std::string& text, uint64_t max)
{
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // make a good number look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // An empty text would otherwise pass as 0, since the end pointer stands on the terminator at
    // once. strtoull also accepts a minus sign and wraps: "-1" becomes the largest 64-bit value
    // without an error, which a max of UINT64_MAX would let through.
    if (text.empty() || *end != '\0' || errno != 0 || value > max || text[0] == '-')
        throw std::invalid_argument(option + " takes a number up to " + std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

// "COUNT@BLOCK".
void CountAtBlock(const std::string& option, const std::string& text, int& count, int& block)
{
    const size_t at = text.find('@');
    if (at == std::string::npos)
        throw std::invalid_argument(option + " takes COUNT@BLOCK, not \"" + text + "\"");
    // "3@7" gives count 3 and block 7. Both halves go through Number, so "3@" and "@7" are refused
    // for their empty half, and both limits fit an int.
    count = static_cast<int>(Number(option, text.substr(0, at), 1000000));
    block = static_cast<int>(Number(option, text.substr(at + 1), INT32_MAX));
}

// "ADDR:LEN,ADDR:LEN,..." in ascending order without overlap; the image is held in memory.
std::vector<DumpRegion> Regions(const std::string& option, const std::string& text)
{
    // 256 MiB, which is 268,435,456 bytes. It bounds a single length here and the sum of the
    // lengths below.
    constexpr uint64_t kMaxImage = 256ull << 20;
    std::vector<DumpRegion> regions;
    uint64_t total = 0;
    // Held in 64 bits because a region may end exactly at 2^32, one more than 32 bits can hold.
    uint64_t end = 0;
    size_t start = 0;
    // The comparison includes the end of the text so that an empty text or a trailing comma yields
    // an empty item, which is refused for lacking a colon. After the last item start is size + 1
    // and the loop ends.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const size_t colon = item.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument(option + " takes ADDR:LEN[,ADDR:LEN...], not \"" + item + "\"");
        DumpRegion r;
        r.address = static_cast<uint32_t>(Number(option, item.substr(0, colon), UINT32_MAX));
        r.length = static_cast<uint32_t>(Number(option, item.substr(colon + 1), kMaxImage));
        // The address is widened before the addition so that the sum cannot wrap: 0xFFFFFFFF with
        // length 2 gives 0x100000001 and is refused. Regions may touch, as an address equal to the
        // previous end passes. In "0x80000000:0x3000,0x80004000:0x800" the first ends at
        // 0x80003000, so the second is accepted.
        if (r.length == 0 || uint64_t{r.address} + r.length > (1ull << 32) || r.address < end)
            throw std::invalid_argument(option + ": regions need a length, ascending addresses without overlap "
                                                 "and must end within 32 bits");
        total += r.length;
        // The size is tested before the new region is added, so 256 regions fit and the next one
        // is refused.
        if (total > kMaxImage || regions.size() >= 256)
            throw std::invalid_argument(option + ": at most 256 regions and 256 MiB");
        end = uint64_t{r.address} + r.length;
        regions.push_back(r);
        start = comma + 1;
    }
    return regions;
}

} // namespace

// The defaults named in this text are typed by hand, so a changed default in the options
// structures must be changed here too. Parse hands out the same text for --help.
const char* CDevsimOptions::Usage()
{
    return "usage: devsim [options]\n"
           "Plays devices on pseudo-terminals and prints one line \"device <n> <trace|at> <path>\" for each,\n"
           "then \"ready\". Commands on standard input: boot|leave <n>, stall <n> <ms>, corrupt|truncate|noise\n"
           "<n> <count>, crash <n>, stats, quit.\n"
           "  --devices N         trace devices (1..3, default 1)\n"
           "  --at-ports N        AT ports beside them (plain text lines, default 0)\n"
           "  --chip TYPE         chip family: 0, 20, 100 or 200 (default 100), its database from the program folder\n"
           "  --db FILE           the database text to play instead; --key FILE its key file\n"
           "  --rate N            stream messages a second per device, 0: as fast as the link takes (default 100)\n"
           "  --count N           stream messages per device, then quiet (default 0: no end)\n"
           "  --mix TEXT          \"all\" or kind/module/message[:weight],... (default trace:8,string:2,dump:1)\n"
           "  --seed N            the stream's seed (default 1)\n"
           "  --audio-tone HZ     audio sample messages join the mix, carrying a sine at HZ (16 kHz, 16-bit)\n"
           "  --replay FILE       play a stored log (.otr) or received stream (.bin) instead\n"
           "  --fast              replay as fast as the link takes it\n"
           "  --version HEX       the software version the devices report (default: the database's)\n"
           "  --corrupt-every N, --truncate-every N, --noise-every N   faults in the stream\n"
           "  --stall-every N --stall-ms MS                            the device goes quiet now and then\n"
           "  --at-delay-ms MS    AT replies come this long after their command (default 0)\n"
           "  --audio-image FILE  the AT ports' audio image, replaced by a write (default: the program\n"
           "                      folder's config/AudioDefault.nvm, kept in memory)\n"
           "  --audio-fault F     crc: a wrong check value read; no-ok: no OK after the image or a data\n"
           "                      line; error: AT+FREADAUDIO and AT+FWRITEAUDIO answered ERROR\n"
           "  --at-log FILE       the AT ports append every command line they take (data lines too)\n"
           "  --boot              announce the devices at start, before the PC connects\n"
           "  --link PREFIX       make symbolic links PREFIX0, PREFIX1, ... to the ports\n"
           "  --to-log FILE       write a log (.otr) of --count messages and its index (.lif) instead of\n"
           "                      playing: --chip, --mix and --seed as for the stream, --first N the first\n"
           "                      message number, --data-size N trace messages padded to N data bytes\n"
           "RAM dump mode (after \"crash <n>\" or AT+MVCRASH; the image is drawn from --seed):\n"
           "  --dump-link serial|usb        the handshake signal announced (default serial)\n"
           "  --dump-regions A:L[,A:L...]   the memory regions, ascending (default 0x80000000:0x3000,0x80004000:0x800)\n"
           "  --dump-crc-errors COUNT@BLOCK bad check words on that block's replies\n"
           "  --dump-zero-length BLOCK      one reply of that block announces no data\n"
           "  --dump-short BLOCK            one reply of that block lacks its last bytes\n"
           "  --dump-split                  every block reply comes in two messages\n"
           "  --dump-stray-handshake BLOCK  a DUMPDUMP message before that block's reply\n"
           "  --dump-silent-from BLOCK      no answers from that block on\n"
           "  --dump-leave-on BLOCK         the device leaves the link when that block is asked for\n"
           "  --dump-list-high-half         the region list's check word has a high half\n"
           "  --dump-no-handshake           okokok is never answered\n"
           "  --dump-times FILE             each block request's times, written when the simulator ends\n";
}

// An option given twice keeps its last value. Parsing stops at the first argument that is refused,
// and the fields set before it keep their new values, so the structure should not be used after a
// false result.
bool CDevsimOptions::Parse(const std::vector<std::string>& args, std::string& error, bool& help)
{
    help = false;
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Moves i on to the value, so the loop's own increment then steps past it. Call it at
            // most once per option, because a second call would swallow the next argument. What
            // follows is taken as it stands: "--db --fast" makes "--fast" the database name. The
            // reference points into args and stays valid when i moves.
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size())
                    throw std::invalid_argument(a + " needs a value");
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                // Help also ends with false, so the caller has to look at this flag to tell the
                // help text from a failure. Arguments after it are not looked at.
                help = true;
                error = Usage();
                return false;
            } else if (a == "--devices") {
                // Zero is accepted so that a run can have AT ports alone; the test after the loop
                // refuses a run with neither.
                devices = static_cast<int>(Number(a, value(), 3));
            } else if (a == "--at-ports") {
                atPorts = static_cast<int>(Number(a, value(), 3));
            } else if (a == "--chip") {
                chip = static_cast<int>(Number(a, value(), 1000));
            } else if (a == "--db") {
                database = value();
            } else if (a == "--key") {
                keyFile = value();
            } else if (a == "--rate") {
                device.rate = static_cast<double>(Number(a, value(), 10000000));
            } else if (a == "--count") {
                device.count = Number(a, value(), UINT64_MAX);
            } else if (a == "--mix") {
                device.mix = value();
            } else if (a == "--seed") {
                device.seed = static_cast<uint32_t>(Number(a, value(), UINT32_MAX));
            } else if (a == "--audio-tone") {
                // Half the sample rate is the highest frequency that samples taken at that rate
                // can carry.
                device.audioToneHz = static_cast<double>(Number(a, value(), CTraceGenerator::kToneRate / 2));
            } else if (a == "--replay") {
                device.replay = value();
            } else if (a == "--fast") {
                device.fast = true;
            } else if (a == "--version") {
                device.version = static_cast<uint32_t>(Number(a, value(), UINT32_MAX));
            } else if (a == "--corrupt-every") {
                device.faults.corruptEvery = Number(a, value(), UINT64_MAX);
            } else if (a == "--truncate-every") {
                device.faults.truncateEvery = Number(a, value(), UINT64_MAX);
            } else if (a == "--noise-every") {
                device.faults.noiseEvery = Number(a, value(), UINT64_MAX);
            } else if (a == "--stall-every") {
                device.faults.stallEvery = Number(a, value(), UINT64_MAX);
            } else if (a == "--stall-ms") {
                device.faults.stallMs = static_cast<int>(Number(a, value(), 3600000));
            } else if (a == "--at-delay-ms") {
                device.atDelayMs = static_cast<int>(Number(a, value(), 600000));
            } else if (a == "--audio-image") {
                device.audioImage = value();
            } else if (a == "--audio-fault") {
                const std::string& fault = value();
                // ParseFault only returns false, without a text, so the message with the accepted
                // words is made here.
                if (!CAudioImagePort::ParseFault(fault, device.audioFault))
                    throw std::invalid_argument(a + " takes crc, no-ok or error, not \"" + fault + "\"");
            } else if (a == "--at-log") {
                device.atLog = value();
            } else if (a == "--boot") {
                bootNow = true;
            } else if (a == "--link") {
                linkPrefix = value();
            } else if (a == "--to-log") {
                toLog = value();
            } else if (a == "--first") {
                firstNumber = Number(a, value(), UINT64_MAX);
            } else if (a == "--data-size") {
                dataSize = static_cast<uint32_t>(Number(a, value(), 2048));
            } else if (!ParseDump(a, value)) {
                // ParseDump fetches no value for an option it does not know, so nothing has been
                // skipped when this is thrown.
                throw std::invalid_argument("unknown option " + a);
            }
        }
    } catch (const std::invalid_argument& e) {
        // The try block encloses the whole loop, so exceptions from the value lambda, the number
        // helpers and ParseDump all end here.
        error = e.what();
        return false;
    }
    // A count of 0 means a stream without end, which cannot be written out as a finished log.
    if (!toLog.empty() && device.count == 0) {
        error = "--to-log needs --count";
        return false;
    }
    if (devices + atPorts == 0) {
        error = "no device to play";
        return false;
    }
    return true;
}

// False means only that the option is not one of these. A bad or absent value throws instead and
// reaches the handler in Parse, so this must be called within its try block.
bool CDevsimOptions::ParseDump(const std::string& a, const std::function<const std::string&()>& value)
{
    CSimDevice::DumpOptions& d = device.dump;
    // A lambda rather than a value fetched up front, since fetching moves Parse's index and would
    // eat an argument for options that take none.
    auto block = [&] { return static_cast<int>(Number(a, value(), INT32_MAX)); };
    if (a == "--dump-link") {
        const std::string& kind = value();
        if (kind != "serial" && kind != "usb")
            throw std::invalid_argument(a + " takes serial or usb, not \"" + kind + "\"");
        d.usb = kind == "usb";
    } else if (a == "--dump-regions") {
        // The list replaces the old one as a whole, and a refused list throws before the
        // assignment, leaving the old regions in place.
        d.regions = Regions(a, value());
    } else if (a == "--dump-crc-errors") {
        // One value fills two fields: "2@5" asks for 2 bad check words on block 5.
        CountAtBlock(a, value(), d.faults.crcErrorsOnBlock, d.faults.crcBlock);
    } else if (a == "--dump-zero-length") {
        d.faults.zeroLengthOnBlock = block();
    } else if (a == "--dump-short") {
        d.faults.shortOnBlock = block();
    } else if (a == "--dump-split") {
        d.faults.splitReplies = true;
    } else if (a == "--dump-stray-handshake") {
        d.faults.strayHandshakeOnBlock = block();
    } else if (a == "--dump-silent-from") {
        d.faults.silentFromBlock = block();
    } else if (a == "--dump-leave-on") {
        d.leaveOnBlock = block();
    } else if (a == "--dump-list-high-half") {
        d.faults.regionListHighHalf = true;
    } else if (a == "--dump-no-handshake") {
        d.faults.neverHandshake = true;
    } else if (a == "--dump-times") {
        d.timesFile = value();
    } else {
        return false;
    }
    return true;
}
