/*
 * Posts a series mouse message to a view and routes it to the handler, with the same message
 * number at both ends.
 */
#include "ISerieMouseEvents.h"

#include "core/PlotDeskMessages.h"
#include "ui/CWindowMessageEvent.h"
#include "ui/CWindowMessageMap.h"

bool ISerieMouseEvents::PostSerieMouseEvent(QObject* view, CSerieMouseEventMessage* message)
{
    return PostImcWindowMessage(view, WM_PD_SERIE_MOUSE_EVENT, 0, message);
}

void ISerieMouseEvents::BindMessages(CWindowMessageMap& map, ISerieMouseEvents& handler)
{
    // The handler is captured by reference, so it must live as long as the map can deliver this
    // message.
    map.OnImc<CSerieMouseEventMessage>(WM_PD_SERIE_MOUSE_EVENT,
                                       [&handler](WPARAM, CMessageRef<CSerieMouseEventMessage> message) {
                                           return handler.OnSerieMouseEvent(std::move(message));
                                       });
}
