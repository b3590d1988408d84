#pragma once
#include "CAtFilterSite.h"

#include "ui/CThemedDialog.h"

class CRedcapHWATFilterDlg;
class CRedcapSWATFilterDlg;
class QTabWidget;

// "UE Filter" (chip type 200): the pages "Hardware" and "Software" on tabs at the bottom.
// Modeless, kept by the main window. On opening, when the device's AT channel is up, both
// pages read the device (hardware first).
class CRedcapATFilterDlg : public CThemedDialog {
public:
    CRedcapATFilterDlg(const CAtFilterSite& site, QWidget* parent = nullptr);
    ~CRedcapATFilterDlg() override;

    // The opening's database lists and first reads.
    void Open();

    QTabWidget* Tabs() const { return m_tabs; }
    CRedcapHWATFilterDlg* Hardware() const { return m_hardware; }
    CRedcapSWATFilterDlg* Software() const { return m_software; }

private:
    CAtFilterSite m_site;
    QTabWidget* m_tabs = nullptr;
    CRedcapHWATFilterDlg* m_hardware = nullptr;
    CRedcapSWATFilterDlg* m_software = nullptr;
};
