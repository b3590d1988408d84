/*
 * Puts the two filter pages into one window and starts their first load. Open refills the software
 * page's owner list before it looks at the device channel, so the owners can be browsed even
 * without a device.
 */
#include "CRedcapATFilterDlg.h"

#include "CRedcapHWATFilterDlg.h"
#include "CRedcapSWATFilterDlg.h"

#include <QTabWidget>
#include <QVBoxLayout>

CRedcapATFilterDlg::CRedcapATFilterDlg(const CAtFilterSite& site, QWidget* parent)
    : CThemedDialog(parent), m_site(site)
{
    setWindowTitle(QStringLiteral("UE Filter"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_hardware = new CRedcapHWATFilterDlg(m_site, m_tabs);
    m_software = new CRedcapSWATFilterDlg(m_site, m_tabs);
    m_tabs->addTab(m_hardware, QStringLiteral("Hardware"));
    m_tabs->addTab(m_software, QStringLiteral("Software"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    resize(680, 460);
}

CRedcapATFilterDlg::~CRedcapATFilterDlg() = default;

void CRedcapATFilterDlg::Open()
{
    // Comes before the reads because it resets the exchange's software owners and selects the row
    // whose levels a later Sync shows.
    m_software->LoadOwners();
    if (!m_site.exchange.IsAlive())
        return;
    m_hardware->Sync();
    m_software->Sync();
}
