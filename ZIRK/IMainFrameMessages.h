#pragma once
#include "MainFrameMessages.h"

#include <string>

class CWindowMessageMap;
class QObject;

// The main window's own window messages, typed: one static send or post function per message
// for the code that raises it, and one handler per message that the main window implements.
// BindMessages maps each message number onto its handler; it and the senders are the only
// code that packs or unpacks the raw parameters. A message that carries an IMC message is
// posted with PostImcWindowMessage and bound with CWindowMessageMap::OnImc, so that its
// handler gets a CMessageRef it releases by dropping it. Handlers run on the window's thread.
class IMainFrameMessages {
public:
    virtual ~IMainFrameMessages();

    // WM_USER+201, posted once the command line is read: the second phase of start-up.
    virtual LRESULT OnStartup() = 0;
    // WM_USER+224, sent by the alias dialog: the window title becomes "<base title> - <suffix>",
    // or the base title when the suffix is empty.
    virtual LRESULT OnTitleSuffix(const std::string& suffix) = 0;

    static bool PostStartup(QObject* window);
    // The suffix only has to live for the call.
    static LRESULT SendTitleSuffix(QObject* window, const std::string& suffix);

    static void BindMessages(CWindowMessageMap& map, IMainFrameMessages& handler);
};
