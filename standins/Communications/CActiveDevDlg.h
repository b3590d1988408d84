#pragma once
#include "CDeviceChoices.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CCommManager;
class QCheckBox;
class QComboBox;
class QLabel;

// The connection dialog: the three device slots, each with its port, protocol, line speed,
// state and an enable switch. OK stores the settings in the configuration and opens or
// closes the devices as switched. The library's only user interface. The port scan and the
// devices' opening and closing run on the library's thread "CommDialog"; the rows show the
// result when it comes back (user-interface thread).
class CActiveDevDlg : public QDialog {
public:
    explicit CActiveDevDlg(CCommManager& manager, QWidget* parent = nullptr);

    // Shows the dialog modally over the active window; -1 without a user interface (a
    // process with no QApplication, such as a headless tool), where nothing is shown.
    static int Show();

    // Stores and applies what the rows say on the library's thread; done gets the problems
    // found, one text each, on the user-interface thread (not when the dialog is gone by then).
    using Applied = std::function<void(const std::vector<std::string>& problems)>;
    void Apply(Applied done);
    // Reads the ports (on the library's thread) and the devices' states again.
    void Refresh();

    struct Row {
        QCheckBox* enabled = nullptr;
        QComboBox* port = nullptr;
        QComboBox* protocol = nullptr;
        QComboBox* baud = nullptr;
        QLabel* status = nullptr;
    };
    const Row& RowOf(int device) const { return m_rows[static_cast<size_t>(device)]; }

    void accept() override;

private:
    void Load(int device);
    // fromSettings: each row's port is the one its device's settings name (else the box's text).
    void StartScan(bool fromSettings);
    void ShowScan(const CDeviceChoices::PortScan& scan);
    void FillPorts(QComboBox* box, const std::vector<std::string>& ports, const std::string& current);
    void ShowStatus(int device);

    CCommManager& m_manager;
    std::array<Row, 3> m_rows;
};
