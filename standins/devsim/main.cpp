// devsim: plays MV-family devices on pseudo-terminals for ZIRK and its tests.
#include "CDevsimOptions.h"
#include "CLogGenerator.h"
#include "CPseudoTerminal.h"
#include "CSimCatalog.h"
#include "CSimDevice.h"
#include "database/CDatabaseKey.h"

#include <csignal>
#include <exception>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

// Ties one simulated device to its terminal. The members go away in reverse order, so the device
// is destroyed before the terminal whose master side it was given. Both are held by pointer, so
// their addresses stay the same when the vector grows or an entry is moved into it. An empty link
// means there is nothing to remove at exit.
struct Played {
    std::unique_ptr<CPseudoTerminal> pty;
    std::unique_ptr<CSimDevice> device;
    std::string link;
};

// Prints one line of name=value pairs per device, for the "stats" command and once more after the
// devices have stopped. The casts make the counters match %llu whatever type 64-bit integers have
// on the platform. The flush at the end lets a program reading through a pipe see the lines at
// once.
void PrintStats(const std::vector<Played>& played)
{
    for (const Played& p : played) {
        const CSimDevice::Stats s = p.device->GetStats();
        std::printf("stats %d sent=%llu corrupted=%llu truncated=%llu noise=%llu stalls=%llu at=%llu raw=%llu "
                    "bad=%llu bytes=%llu connected=%d done=%d crashes=%llu dumpblocks=%llu dumpfinished=%d\n",
                    p.device->GetOptions().index, static_cast<unsigned long long>(s.streamSent),
                    static_cast<unsigned long long>(s.corrupted), static_cast<unsigned long long>(s.truncated),
                    static_cast<unsigned long long>(s.noise), static_cast<unsigned long long>(s.stalls),
                    static_cast<unsigned long long>(s.atCommands), static_cast<unsigned long long>(s.rawCommands),
                    static_cast<unsigned long long>(s.badHostFrames), static_cast<unsigned long long>(s.bytesWritten),
                    p.device->HostConnected() ? 1 : 0, p.device->StreamDone() ? 1 : 0,
                    static_cast<unsigned long long>(s.crashes), static_cast<unsigned long long>(s.dumpBlocks),
                    s.dumpFinished ? 1 : 0);
    }
    std::fflush(stdout);
}

// One command line from standard input; false for "quit".
bool Command(const std::string& line, std::vector<Played>& played)
{
    std::istringstream in(line);
    std::string verb;
    int index = -1;
    long long value = 0;
    in >> verb;
    if (verb.empty())
        return true;
    // "quit" and "stats" are handled before a device number is read because they take none. The
    // other verbs need one: "boot" alone leaves index at -1 and is answered with "no device -1".
    if (verb == "quit")
        return false;
    if (verb == "stats") {
        PrintStats(played);
        return true;
    }
    in >> index;
    if (index < 0 || index >= static_cast<int>(played.size())) {
        std::fprintf(stderr, "devsim: no device %d\n", index);
        return true;
    }
    CSimDevice& d = *played[static_cast<size_t>(index)].device;
    // The value is optional, so its absence is no error for boot, leave and crash. A verb that
    // needs one falls through to "not understood" when it is missing or negative, as in "noise 1
    // -5". This also keeps the casts to unsigned below from seeing a negative number.
    const bool hasValue = static_cast<bool>(in >> value) && value >= 0;
    if (verb == "boot")
        d.Boot();
    else if (verb == "leave")
        d.Leave();
    else if (verb == "crash")
        d.Crash();
    else if (verb == "stall" && hasValue)
        d.Stall(std::chrono::milliseconds(value));
    else if (verb == "corrupt" && hasValue)
        d.CorruptNext(static_cast<uint64_t>(value));
    else if (verb == "truncate" && hasValue)
        d.TruncateNext(static_cast<uint64_t>(value));
    else if (verb == "noise" && hasValue)
        d.NoiseNext(static_cast<uint64_t>(value));
    else
        std::fprintf(stderr, "devsim: not understood: %s\n", line.c_str());
    return true;
}

// --to-log: the log and its index, then done.
int WriteLog(const CDevsimOptions& options, std::shared_ptr<const CSimCatalog> catalog)
{
    CLogGenerator::Options o;
    o.count = options.device.count;
    o.first = options.firstNumber;
    o.mix = options.device.mix;
    o.seed = options.device.seed;
    o.audioToneHz = options.device.audioToneHz;
    o.dataSize = options.dataSize;
    std::string error;
    // Tries the mix and the tone on a throwaway generator first, so that a bad option ends with
    // its reason and status 2 before the log is written. A failure while writing gives status 1.
    // The probe takes a copy of the catalogue pointer, which is why the move has to wait until the
    // next object.
    CTraceGenerator probe(catalog, o.seed);
    if (!probe.SetMix(o.mix, error) || (o.audioToneHz > 0 && !probe.SetAudioTone(o.audioToneHz, error))) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 2;
    }
    CLogGenerator generator(std::move(catalog), o);
    if (!generator.Write(options.toLog, error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("log %s: %llu messages, %llu to %llu\n", options.toLog.c_str(),
                static_cast<unsigned long long>(generator.Generated()), static_cast<unsigned long long>(o.first),
                static_cast<unsigned long long>(generator.LastNumber()));
    return 0;
}

int RunDevsim(int argc, char** argv)
{
    CDevsimOptions options;
    std::string error;
    bool help = false;
    // Parse also returns false for a help request, with the text to show in error. That text goes
    // to standard output with status 0, while a real mistake goes to standard error with the usage
    // text and status 2.
    if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), error, help)) {
        std::fprintf(help ? stdout : stderr, "%s%s", help ? "" : "devsim: ", error.c_str());
        if (!help)
            std::fprintf(stderr, "\n%s", CDevsimOptions::Usage());
        return help ? 0 : 2;
    }
    const std::string database = options.database.empty() ? CSimCatalog::DefaultDatabase(options.chip) : options.database;
    if (database.empty()) {
        std::fprintf(stderr, "devsim: no database of chip type %d in the program folder\n", options.chip);
        return 1;
    }
    const auto catalog =
        CSimCatalog::Load(database, options.keyFile.empty() ? CDatabaseKey::DefaultPath() : options.keyFile, error);
    if (!catalog) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }

    // Writing a log needs no terminals, signals or commands, so it branches off here, once the
    // catalogue is loaded.
    if (!options.toLog.empty())
        return WriteLog(options, catalog);

    // Signals arrive as readable data, beside the commands.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // signalfd delivers only signals that are blocked, as otherwise their default action would end
    // the process without the clean-up at the bottom. New threads inherit the mask, so this has to
    // stay ahead of the loop that starts the devices.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a pipe whose reader has gone then fails with an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    std::vector<Played> played;
    const int total = options.devices + options.atPorts;
    // Trace devices take the first numbers and AT ports follow: with 2 devices and 1 AT port, 0
    // and 1 are trace and 2 is AT. The number is also the position in played, which Command relies
    // on to find a device.
    for (int i = 0; i < total; ++i) {
        Played p;
        p.pty = std::make_unique<CPseudoTerminal>();
        CSimDevice::Options o = options.device;
        o.index = i;
        o.textPort = i >= options.devices;
        o.replayDevice = options.devices > 1 ? i : -1;
        p.device = std::make_unique<CSimDevice>(o, catalog);
        // The order matters: the master side exists only after Open, and Start takes it over. The
        // terminal object is kept, since its slave path is still needed below.
        if (!p.pty->Open(error) || !p.device->Start(p.pty->TakeMaster(), error)) {
            std::fprintf(stderr, "devsim: device %d: %s\n", i, error.c_str());
            return 1;
        }
        if (!options.linkPrefix.empty()) {
            p.link = options.linkPrefix + std::to_string(i);
            // symlink fails if the name exists, so a link left by an earlier run is removed first.
            // Failing to make the link is only reported, as the device can still be reached by its
            // printed path.
            unlink(p.link.c_str());
            if (symlink(p.pty->SlavePath().c_str(), p.link.c_str()) != 0)
                std::fprintf(stderr, "devsim: cannot make the link %s\n", p.link.c_str());
        }
        std::printf("device %d %s %s\n", i, o.textPort ? "at" : "trace", p.pty->SlavePath().c_str());
        played.push_back(std::move(p));
    }
    std::printf("ready\n");
    // Flushed before any device boots, so a program waiting for "ready" on a pipe has all the
    // paths by then.
    std::fflush(stdout);
    if (options.bootNow)
        for (Played& p : played)
            p.device->Boot();

    std::string pending;
    bool running = true;
    bool stdinOpen = true;
    while (running) {
        // poll skips a negative descriptor. Once standard input has ended it must be left out, or
        // its hang-up would wake the loop again and again without a pause.
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[1024];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                stdinOpen = false; // keep playing until a signal ends it
                continue;
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            // One read may bring several commands or part of one, so only whole lines are run and
            // the rest waits in pending. "stats\nbo" runs "stats" and keeps "bo" until its line
            // end arrives. After "quit" the remaining lines are not run.
            while (running && (end = pending.find('\n')) != std::string::npos) {
                running = Command(pending.substr(0, end), played);
                pending.erase(0, end + 1);
            }
        }
    }
    // All devices are stopped before the last statistics are printed, so these lines cover their
    // whole run. The devices must still be in played for that.
    for (Played& p : played)
        p.device->Stop();
    PrintStats(played);
    for (Played& p : played)
        if (!p.link.empty())
            unlink(p.link.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Catching here makes sure the stack is unwound and destructors run, which an uncaught
    // exception does not guarantee. Only the two handlers lead to the return of 1 below.
    try {
        return RunDevsim(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devsim: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "devsim: failed with an unknown exception\n");
    }
    return 1;
}
