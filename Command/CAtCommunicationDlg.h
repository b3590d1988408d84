#pragma once
#include "core/CAtPaneController.h"
#include "core/IAtCommunicationDlgMessages.h"
#include "ui/CGUIWindow.h"
#include "ui/CThemedDialog.h"

#include <QTimer>

#include <vector>

class CColorButton;
class QComboBox;
class QPlainTextEdit;
class QTextEdit;

// The AT command pane's dialog (resource 14000): port list, editable baud box, Open and Close
// in one place, the read-only output on RGB(71, 85, 105), the command edit, Send and Clear.
// It shows what its controller hands over (port lists, the port's state, output lines taken
// in batches every 50 ms) and forwards every button to it; WM_USER+900 and +901 come through
// its message window.
//
// User-interface thread only. The controller outlives the dialog.
class CAtCommunicationDlg : public CThemedDialog, public IAtCommunicationDlgMessages {
public:
    static constexpr unsigned kDialogId = 14000;
    static constexpr int kOutputPeriodMs = 50;

    explicit CAtCommunicationDlg(CAtPaneController& controller, QWidget* parent = nullptr);
    ~CAtCommunicationDlg() override;

    // The controls, for the tests and the screenshot.
    QComboBox* PortList() const { return m_ports; }
    QComboBox* BaudBox() const { return m_baud; }
    CColorButton* OpenButton() const { return m_open; }
    CColorButton* CloseButton() const { return m_close; }
    QTextEdit* Output() const { return m_output; }
    QPlainTextEdit* CommandEdit() const { return m_command; }
    CColorButton* SendButton() const { return m_send; }
    CColorButton* ClearButton() const { return m_clear; }

    void OnOpen();
    void OnClose();
    void OnSend();
    void OnClear();
    // Moves the lines the controller made into the output.
    void ShowOutput();

    void OnDeviceChanged() override;
    void OnFontSize() override;

private:
    void BuildControls();
    void RefreshPorts();
    void FillPorts(const std::vector<std::string>& ports);
    void ShowPortState(const CAtPaneController::PortState& state);
    void ApplyFontSize(int size);

    CGUIWindow m_window; // first: the controller posts to it
    CAtPaneController& m_controller;
    QComboBox* m_ports = nullptr;
    QComboBox* m_baud = nullptr;
    CColorButton* m_open = nullptr;
    CColorButton* m_close = nullptr;
    QTextEdit* m_output = nullptr;
    QPlainTextEdit* m_command = nullptr;
    CColorButton* m_send = nullptr;
    CColorButton* m_clear = nullptr;
    QTimer m_outputTimer;
    int m_fontSize = CAtPaneController::kDefaultFontSize;
};
