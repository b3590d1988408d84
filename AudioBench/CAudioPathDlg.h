#pragma once
#include "core/CAudioPathController.h"

#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <QPixmap>

#include <map>

class CAudioPathButton;
class INotifier;
class QCheckBox;

// The audio path pane's dialog: the diagram of the TX and RX chains with a picture button on
// each block and a check box on each PCM log point. A left click on a module button toggles
// its block, a right click hands the button to the controller and opens its menu ("Settings",
// and "Graphic Equalizer" on the ANS blocks); the check boxes switch the log points. It shows
// the controller's states and runs the equaliser dialog for it.
//
// The diagram keeps its pixel size; Qt's high-DPI scaling places the controls over it.
// User-interface thread.
class CAudioPathDlg : public CThemedDialog, private CAudioPathController::IView,
                      private CAudioPathController::IEqualizerRunner {
public:
    CAudioPathDlg(CAudioPathController& controller, INotifier& notifier, QWidget* parent = nullptr);
    ~CAudioPathDlg() override;

    CAudioPathButton* Button(int id) const;
    QCheckBox* Point(int id) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void InitButtons();
    void InitPoints();
    void SetModulePicture(int buttonId, bool active) override;
    void SetPointCheck(int pointId, bool on) override;
    std::optional<std::vector<uint16_t>> RunEqualizer(const std::vector<uint16_t>& gains, const std::string& title,
                                                      double highest) override;

    CAudioPathController& m_controller;
    INotifier& m_notifier;
    QPixmap m_background;
    std::map<int, CAudioPathButton*> m_buttons;
    std::map<int, QCheckBox*> m_points;
    CWindowMessageMap m_messages;
};
