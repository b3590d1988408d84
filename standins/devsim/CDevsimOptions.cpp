#include "CDevsimOptions.h"

#include <cstdlib>
#include <stdexcept>

namespace {

uint64_t Number(const std::string& option, const std::string& text, uint64_t max)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || value > max || text[0] == '-')
        throw std::invalid_argument(option + " takes a number up to " + std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

} // namespace

const char* CDevsimOptions::Usage()
{
    return "usage: devsim [options]\n"
           "Plays devices on pseudo-terminals and prints one line \"device <n> <trace|at> <path>\" for each,\n"
           "then \"ready\". Commands on standard input: boot|leave <n>, stall <n> <ms>, corrupt|truncate|noise\n"
           "<n> <count>, stats, quit.\n"
           "  --devices N         trace devices (1..3, default 1)\n"
           "  --at-ports N        AT ports beside them (plain text lines, default 0)\n"
           "  --chip TYPE         chip family: 0, 20, 100 or 200 (default 100), its database from the program folder\n"
           "  --db FILE           the database text to play instead; --key FILE its key file\n"
           "  --rate N            stream messages a second per device, 0: as fast as the link takes (default 100)\n"
           "  --count N           stream messages per device, then quiet (default 0: no end)\n"
           "  --mix TEXT          \"all\" or kind/module/message[:weight],... (default trace:8,string:2,dump:1)\n"
           "  --seed N            the stream's seed (default 1)\n"
           "  --replay FILE       play a stored log (.otr) or received stream (.bin) instead\n"
           "  --fast              replay as fast as the link takes it\n"
           "  --version HEX       the software version the devices report (default: the database's)\n"
           "  --corrupt-every N, --truncate-every N, --noise-every N   faults in the stream\n"
           "  --stall-every N --stall-ms MS                            the device goes quiet now and then\n"
           "  --boot              announce the devices at start, before the PC connects\n"
           "  --link PREFIX       make symbolic links PREFIX0, PREFIX1, ... to the ports\n";
}

bool CDevsimOptions::Parse(const std::vector<std::string>& args, std::string& error, bool& help)
{
    help = false;
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size())
                    throw std::invalid_argument(a + " needs a value");
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                help = true;
                error = Usage();
                return false;
            } else if (a == "--devices") {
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
            } else if (a == "--boot") {
                bootNow = true;
            } else if (a == "--link") {
                linkPrefix = value();
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        }
    } catch (const std::invalid_argument& e) {
        error = e.what();
        return false;
    }
    if (devices + atPorts == 0) {
        error = "no device to play";
        return false;
    }
    return true;
}
