/*
 * Turns one request text into commands for a sink. ParserJsonString parses the JSON and walks
 * through "settings", ReadCommand converts each element, and the sink receives either the command
 * or an error answer. Type errors surface as jsoncpp exceptions, which are caught per element so
 * that one bad command does not stop those after it.
 */
#include "CRequestParser.h"

#include "core/CLog.h"

#include <json/json.h>

#include <array>
#include <climits>
#include <memory>
#include <string_view>

namespace {

// A word's position is the code GetActionCode returns, so the order must match the ACT_ codes:
// "start" gives 0 and "pause" 7.
constexpr std::array<std::string_view, ACT_NONE> kActionWords = {
    "start", "stop", "save", "updatedb", "opensavecsv", "setuart", "setsavesizeanddir", "pause",
    "savecallflowtotxt", "savepcapdata"};

// Words are ASCII; no other letter lowers into one of them.
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A JSON number or text, read as text.
std::string MemberText(const Json::Value& object, const char* name)
{
    // A missing member reads as null and becomes an empty text. A number such as 115200 becomes
    // "115200"; an array or object makes asString throw, which ParserJsonString answers.
    const Json::Value& value = object[name];
    return value.isNull() ? std::string() : value.asString();
}

bool ParseJson(const std::string& text, Json::Value& root, std::string& why)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = CRequestParser::kStackLimit;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &why);
    } catch (const std::exception& e) {
        // Nesting beyond the stack limit throws.
        why = e.what();
        return false;
    }
}

IpcCommand ReadCommand(const Json::Value& setting)
{
    IpcCommand command;
    command.action = MemberText(setting, "action");
    // Without an action the option is not even looked at, and the caller skips the command without
    // an answer.
    if (command.action.empty())
        return command;
    const Json::Value& option = setting["option"];
    // A plain option, text or number, is passed on as text. An object is read only for the two
    // actions below; with any other action both option and record keep their defaults.
    if (!option.isObject()) {
        command.option = option.isNull() ? std::string() : option.asString();
        return command;
    }
    const int code = CRequestParser::GetActionCode(command.action);
    if (code == ACT_SETUART) {
        command.record = UartOption{CRequestParser::LeadingNumber(MemberText(option, "com")),
                                    CRequestParser::LeadingNumber(MemberText(option, "baudrate"))};
    } else if (code == ACT_SETSAVESIZEANDDIR) {
        command.record = SaveSizeAndDirOption{CRequestParser::LeadingNumber(MemberText(option, "size")),
                                              MemberText(option, "dir")};
    }
    return command;
}

} // namespace

int CRequestParser::GetActionCode(const std::string& action)
{
    const std::string lowered = LowerAscii(action);
    // The lowered word is compared whole: "SetUart" matches entry 5, while "setuart " with a
    // trailing blank gives ACT_NONE.
    for (size_t code = 0; code < kActionWords.size(); ++code) {
        if (lowered == kActionWords[code])
            return static_cast<int>(code);
    }
    return ACT_NONE;
}

// Stops at the first character that is no digit: "12ab" gives 12, "COM3" and "-5" give 0.
int CRequestParser::LeadingNumber(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Checked after every digit, so value cannot overflow: "3000000000" passes INT_MAX at its
        // tenth digit and returns INT_MAX.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

bool CRequestParser::ParserJsonString(const std::string& text, IRequestSink& sink)
{
    Json::Value root;
    std::string why;
    if (!ParseJson(text, root, why)) {
        ZLOG_WARNING("string '%s' is not completed json format! (%s)", text.c_str(), why.c_str());
        sink.Reply("Unknown JSON format", "");
        return false;
    }
    if (!root.isObject()) {
        ZLOG_WARNING("string '%s' is not completed json format!", text.c_str());
        sink.Reply("Unexpected JSON format", "");
        return false;
    }
    const Json::Value& settings = root["settings"];
    // A missing "settings", or one that is a plain value, counts as zero commands: nothing is
    // queued or answered, and the result is still true.
    const Json::ArrayIndex count = settings.isArray() || settings.isObject() ? settings.size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        try {
            // A "settings" object has no elements by index: each of its members fails here.
            IpcCommand command = ReadCommand(settings[i]);
            // The sink's refusal is not looked at here, because the sink has already answered it;
            // the next commands are still offered.
            if (!command.action.empty())
                sink.Queue(std::move(command));
        } catch (const std::exception& e) {
            ZLOG_WARNING("json %s, error at setting %u (%s)", text.c_str(), i, e.what());
            sink.Reply("Unknown error when parsering Json String.", "");
        }
    }
    return true;
}
