/*
 * Forwards the start and stop of a log-control run unchanged to the log controller.
 */
#include "CLogControllerSwitch.h"

#include "trace/command/CLogController.h"

void CLogControllerSwitch::StartLogControl(int intervalMs, int value)
{
    m_controller.StartLogControl(intervalMs, value);
}

void CLogControllerSwitch::StopLogControl()
{
    m_controller.StopLogControl();
}
