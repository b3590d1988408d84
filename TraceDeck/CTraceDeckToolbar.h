#pragma once
#include <QIcon>

#include <string>

class QToolBar;

// The log viewer's toolbar 301: Start, Pause, Stop | Clear Log | File Start, Previous Page,
// Next Page, File End. Button images are drawn in code (16 x 16); each button's command id
// is its action's data and its tooltip is the string of that id.
class CTraceDeckToolbar {
public:
    static constexpr unsigned kResourceId = 301;
    enum Command : unsigned {
        Start = 31001,
        Pause = 31002,
        Stop = 31003,
        ClearLog = 31004,
        FileStart = 31008,
        PreviousPage = 31009,
        NextPage = 31010,
        FileEnd = 31011,
    };
    // The tooltip string of a command id ("" for an unknown one).
    static std::string Tooltip(unsigned command);
    static QIcon Icon(unsigned command);
    // The toolbar loader: fills toolbar 301, false for any other id.
    static bool Load(unsigned resourceId, QToolBar& toolbar);
};
