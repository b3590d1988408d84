#pragma once
#include <cstdint>
#include <string>
#include <variant>

// The action codes of a remote request's command words; ACT_NONE also stands for "no
// command yet".
enum EIpcAction : int {
    ACT_START = 0,
    ACT_STOP = 1,
    ACT_SAVE = 2,
    ACT_UPDATE = 3,
    ACT_OPENSAVECSV = 4,
    ACT_SETUART = 5,
    ACT_SETSAVESIZEANDDIR = 6,
    ACT_PAUSE = 7,
    ACT_SAVECALLFLOWTOTXT = 8,
    ACT_SAVEPCAPDATA = 9,
    ACT_NONE = 10,
};

struct UartOption {
    int com = 0;
    int baudrate = 0;
};

struct SaveSizeAndDirOption {
    int size = 0; // megabytes
    std::string dir;
};

// One command of a request, as queued for the service's worker. Texts are the request's
// UTF-8 bytes as received. The option record exists only when "option" was an object and the
// action takes one ("setuart", "setsavesizeanddir"); then `option` is empty.
struct IpcCommand {
    std::string action;
    std::string option;
    std::variant<std::monostate, UartOption, SaveSizeAndDirOption> record;
    // The client connection the request came on (0: none); its answers go there only.
    uint64_t connection = 0;
};
