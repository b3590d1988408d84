/*
 * Turns a remote command into an Outcome that tells the caller to stay silent, answer at once, or
 * post a message and wait. Process maps the action name to a code, Carry picks the handler by that
 * code, and the handler checks the state and the option before it acts. Start, stop and pause call
 * the IMC port directly; the other handlers only build a message and hand it over in the Outcome,
 * so posting is left to the caller. Refusing repeats relies on m_lastAction still holding the
 * previous command while a handler runs.
 */
#include "CActionProcessor.h"

#include "CRequestParser.h"
#include "core/CLog.h"

#include <filesystem>
#include <system_error>

namespace {

using Outcome = CActionProcessor::Outcome;

Outcome Answer(std::string answer, std::string action = {})
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::Reply;
    outcome.answer = std::move(answer);
    outcome.action = std::move(action);
    return outcome;
}

// Expects a message fresh from new: the reference in the Outcome adopts it, and no caller here
// touches or deletes the pointer afterwards.
template <class T>
Outcome PostAndWait(T* message)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::Wait;
    outcome.post = CMessageRef<CMessage>::Adopt(message);
    return outcome;
}

// The state named in the text is the requested action itself, because a request is refused when
// that state is already reached or was asked for just before.
Outcome Refused(const IpcCommand& command, const char* action)
{
    return Answer("Invalid operation. current state is " + command.action, action);
}

template <class T>
T* PathMessage(const std::string& path)
{
    auto* message = new T;
    message->m_path = path;
    return message;
}

} // namespace

Outcome CActionProcessor::Process(const IpcCommand& command)
{
    const int code = CRequestParser::GetActionCode(command.action);
    // The play state logged here is the one read last, perhaps several commands ago, and
    // CAPTURE_UNKNOWN before the first read.
    ZLOG_INFO("ECaptureAction:%d, LastAct:%d, cur:%s", static_cast<int>(m_playState), m_lastAction,
              command.action.c_str());
    Outcome outcome = Carry(code, command);
    ZLOG_WARNING("ipc command %s,%s", command.action.c_str(), command.option.c_str());
    // Stored after Carry and whatever the outcome, so a refused command counts too: of three saves
    // in a row the second and the third are refused. A command with another code in between lets
    // the next save through.
    m_lastAction = code;
    return outcome;
}

Outcome CActionProcessor::Carry(int code, const IpcCommand& command)
{
    switch (code) {
    case ACT_START:
        return Start(command);
    case ACT_STOP:
        return Stop(command);
    case ACT_PAUSE:
        return Pause(command);
    case ACT_SAVE:
        return SaveLog(command);
    case ACT_UPDATE:
        return UpdateDatabase(command);
    case ACT_OPENSAVECSV:
        return OpenSaveCsv(command);
    case ACT_SETUART:
        return SetUart(command);
    case ACT_SETSAVESIZEANDDIR:
        return SetSaveSizeAndDir(command);
    case ACT_SAVECALLFLOWTOTXT:
        return SaveCallflowText(command);
    case ACT_SAVEPCAPDATA:
        return SavePcap(command);
    default:
        ZLOG_WARNING("Unknow ipc command %s,%s", command.action.c_str(), command.option.c_str());
        // A default Outcome has the kind None, so the tool gets no answer to an unknown command.
        return {};
    }
}

ECaptureAction CActionProcessor::ReadPlayState()
{
    m_playState = m_imc.GetPlayState();
    return m_playState;
}

Outcome CActionProcessor::Start(const IpcCommand& command)
{
    // The port is asked first, so m_playState is refreshed even when the last action alone
    // decides. The second test catches a repeated start that arrives before the port reports
    // CAPTURE_START.
    if (ReadPlayState() == CAPTURE_START || m_lastAction == ACT_START)
        return Refused(command, "ACT_START");
    m_imc.Start(kSender);
    ZLOG_INFO("action start");
    return Answer("OK", "ACT_START");
}

Outcome CActionProcessor::Stop(const IpcCommand& command)
{
    if (ReadPlayState() == CAPTURE_STOP || m_lastAction == ACT_STOP)
        return Refused(command, "ACT_STOP");
    m_imc.Stop(kSender);
    ZLOG_INFO("action stop");
    return Answer("OK", "ACT_STOP");
}

Outcome CActionProcessor::Pause(const IpcCommand& command)
{
    if (ReadPlayState() == CAPTURE_PAUSE || m_lastAction == ACT_PAUSE)
        return Refused(command, "ACT_PAUSE");
    m_imc.Pause(kSender);
    ZLOG_INFO("action pause");
    return Answer("OK", "ACT_PAUSE");
}

Outcome CActionProcessor::SaveLog(const IpcCommand& command)
{
    // Compares the code and not the path, so a second save in a row is refused even for a
    // different file.
    if (m_lastAction == ACT_SAVE)
        return Answer("Repeated operation.", "ACT_SAVE");
    return PostAndWait(PathMessage<CMsgSaveLog>(command.option));
}

Outcome CActionProcessor::UpdateDatabase(const IpcCommand& command)
{
    if (m_lastAction == ACT_UPDATE)
        return Answer("Repeated operation.", "ACT_UPDATE");
    return PostAndWait(PathMessage<CMsgUpdateDatabaseFile>(command.option));
}

Outcome CActionProcessor::OpenSaveCsv(const IpcCommand& command)
{
    static constexpr std::string_view kSeparator = "||";
    const size_t at = command.option.find(kSeparator);
    // A separator at 0 would mean an empty log file name. For "a.log||b.csv" it is found at 5, so
    // the names are characters 0 to 4 and everything from 7 on; a later "||" stays part of the CSV
    // name.
    if (at == std::string::npos || at == 0) {
        ZLOG_ERROR("Error format command: %s, %s", command.action.c_str(), command.option.c_str());
        return {};
    }
    auto* message = new CMsgOpenLogAndSaveCSV;
    message->m_logFile = command.option.substr(0, at);
    message->m_csvFile = command.option.substr(at + kSeparator.size());
    return PostAndWait(message);
}

Outcome CActionProcessor::SetUart(const IpcCommand& command)
{
    // The record holds a UartOption only if the command was parsed as one; otherwise get_if yields
    // null and the command ends without an answer.
    const auto* uart = std::get_if<UartOption>(&command.record);
    if (!uart)
        return {};
    auto* message = new CMsgSetUart;
    message->m_comPort = uart->com;
    message->m_baudRate = uart->baudrate;
    // Posted for whoever may listen one day; nothing carries it out now, so the tool hears at
    // once instead of after the whole answer wait.
    Outcome outcome = Answer("Setting the serial link is not supported: no module carries out "
                             "IMC_SET_UART_PARAMETER.",
                             "ACT_SETUART");
    // The kind stays Reply although a message is attached, so the caller posts it and does not
    // wait for its answer.
    outcome.post = CMessageRef<CMessage>::Adopt(message);
    return outcome;
}

Outcome CActionProcessor::SetSaveSizeAndDir(const IpcCommand& command)
{
    const auto* option = std::get_if<SaveSizeAndDirOption>(&command.record);
    if (!option)
        return {};
    // Both limits are allowed: 20 and 1000 pass, 19 and 1001 are refused.
    if (option->size > 1000 || option->size < 20)
        return Answer("Invalid size value, the ranges from 20~1000");
    if (option->dir.empty())
        return Answer("The dir is empty.");
    auto* message = new CMsgSetSavingSizeAndFolder;
    message->m_fileSize = option->size;
    message->m_folder = option->dir;
    return PostAndWait(message);
}

Outcome CActionProcessor::SaveCallflowText(const IpcCommand& command)
{
    // Only a running capture blocks this; any other state, an unknown one included, goes on to the
    // path check.
    if (ReadPlayState() == CAPTURE_START)
        return Answer("Invalid operation. current state is start, switch to pause or stop and try it again.");
    if (command.option.empty())
        return Answer("Text file path is null, confim and try it please.");
    return PostAndWait(PathMessage<CMsgSaveCallflowToTxt>(command.option));
}

Outcome CActionProcessor::SavePcap(const IpcCommand& command)
{
    if (command.option.empty())
        return Answer("Pcap file path is null, confim and try it please.");
    std::error_code error;
    // The overload with an error code does not throw. If the path cannot be examined it returns
    // false, and the request is posted as if the file did not exist.
    if (std::filesystem::exists(command.option, error))
        return Answer("Pcap file " + command.option + " already exists, check it please.");
    return PostAndWait(PathMessage<CMsgSavePcap>(command.option));
}
