#pragma once
// The series mouse event (WM_USER+700) from the pane grid's series listener to its graph view:
// one typed post and one binding into the view's message map. The message goes with a
// reference of its own, which the handler releases (by dropping the holder), or the event
// when no handler took it. This file alone packs and unpacks the parameters.
#include "core/CMessageRef.h"
#include "core/CSerieMouseEventMessage.h"
#include "ui/WindowMessage.h"

class CWindowMessageMap;
class QObject;

class ISerieMouseEvents {
public:
    virtual ~ISerieMouseEvents() = default;

    virtual LRESULT OnSerieMouseEvent(CMessageRef<CSerieMouseEventMessage> message) = 0;

    // The caller keeps its own reference; false, and nothing added, without a view.
    static bool PostSerieMouseEvent(QObject* view, CSerieMouseEventMessage* message);
    static void BindMessages(CWindowMessageMap& map, ISerieMouseEvents& handler);
};
