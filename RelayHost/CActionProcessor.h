#pragma once
#include "IRelayImcPort.h"
#include "IpcCommand.h"

#include <string>

// Carries out one queued command of a remote request, by its action code: start, stop and
// pause at once through the IMC port, the others as a request to post whose 6066 answer the
// caller awaits, or a refusal to answer at once. Keeps the last action (a second "save",
// "updatedb", "start", "stop" or "pause" in a row is refused) and the play state it read last.
// One thread (the service's worker) at a time.
class CActionProcessor {
public:
    static constexpr const char* kSender = "IpcServices";

    struct Outcome {
        enum class Kind {
            None,  // nothing to answer: the tool must not wait
            Reply, // answer at once (after posting `post`, if any)
            Wait,  // post `post`, then answer with its 6066
        };
        Kind kind = Kind::None;
        std::string answer; // without "Response:"
        std::string action; // the answer's action name, for the log
        CMessageRef<CMessage> post;
    };

    explicit CActionProcessor(IRelayImcPort& imc) : m_imc(imc) {}

    Outcome Process(const IpcCommand& command);

    int LastAction() const { return m_lastAction; }

private:
    Outcome Carry(int code, const IpcCommand& command);
    Outcome Start(const IpcCommand& command);
    Outcome Stop(const IpcCommand& command);
    Outcome Pause(const IpcCommand& command);
    Outcome SaveLog(const IpcCommand& command);
    Outcome UpdateDatabase(const IpcCommand& command);
    Outcome OpenSaveCsv(const IpcCommand& command);
    Outcome SetUart(const IpcCommand& command);
    Outcome SetSaveSizeAndDir(const IpcCommand& command);
    Outcome SaveCallflowText(const IpcCommand& command);
    Outcome SavePcap(const IpcCommand& command);
    ECaptureAction ReadPlayState();

    IRelayImcPort& m_imc;
    int m_lastAction = ACT_NONE;
    ECaptureAction m_playState = CAPTURE_UNKNOWN;
};
