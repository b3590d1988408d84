#pragma once
#include "ILogControlSwitch.h"

class CLogController;

// The core library's log controller as the switch of a log-control run.
class CLogControllerSwitch final : public ILogControlSwitch {
public:
    explicit CLogControllerSwitch(CLogController& controller) : m_controller(controller) {}

    void StartLogControl(int intervalMs, int value) override;
    void StopLogControl() override;

private:
    CLogController& m_controller;
};
