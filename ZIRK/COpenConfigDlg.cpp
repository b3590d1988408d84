/*
 * Asks whether to work with a serial device or with local files and keeps the answer in the shared
 * configuration. The constructor builds the controls, wires them, then lets OnInitDialog check the
 * stored choice and size the fonts. Only OnOK writes the choice back, so a dialog closed another
 * way leaves the configuration as it was.
 */
#include "COpenConfigDlg.h"

#include "core/CXMLAdapter.h"
#include "ui/CColorButton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The largest pixel size whose line height fits the given cell height.
QFont FontWithCellHeight(QFont font, int cellHeight)
{
    // Starts at the cell height and steps down, since a line is often taller than its pixel size:
    // if 18 px gives a height of 21 for a cell of 18, then 17, 16 and so on are tried until the
    // height is 18 or less.
    int size = cellHeight;
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    // Needed when nothing fitted: the loop then ends with size 1 while the font still holds 2.
    font.setPixelSize(size);
    return font;
}

} // namespace

COpenConfigDlg::COpenConfigDlg(QWidget* parent) : CThemedDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Data Source"));
    setMinimumWidth(320);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_serial = new QRadioButton(QStringLiteral("Serial Device"), this);
    m_local = new QRadioButton(QStringLiteral("Select From Local Files"), this);
    auto* choices = new QButtonGroup(this);
    choices->addButton(m_serial);
    choices->addButton(m_local);

    // The link settings belong to the device-link library's own dialog; they stay hidden.
    m_portLabel = new QLabel(QStringLiteral("Serial Port"), this);
    m_ports = new QComboBox(this);
    m_baudLabel = new QLabel(QStringLiteral("Baud Rate"), this);
    m_baudRates = new QComboBox(this);
    auto* link = new QGridLayout;
    link->addWidget(m_portLabel, 0, 0);
    link->addWidget(m_ports, 0, 1);
    link->addWidget(m_baudLabel, 1, 0);
    link->addWidget(m_baudRates, 1, 1);
    // Explicitly hidden children stay hidden when the dialog is shown, and the layout gives them
    // no room.
    for (QWidget* w : {static_cast<QWidget*>(m_portLabel), static_cast<QWidget*>(m_ports),
                       static_cast<QWidget*>(m_baudLabel), static_cast<QWidget*>(m_baudRates)})
        w->hide();

    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(m_serial);
    layout->addLayout(link);
    layout->addWidget(m_local);
    layout->addLayout(buttons);

    // Clicked comes from the user's choice, not from setChecked, so OnInitDialog does not trigger
    // these.
    connect(m_serial, &QRadioButton::clicked, this, [this] { EnablePortControls(true); });
    connect(m_local, &QRadioButton::clicked, this, [this] { EnablePortControls(false); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Must come last: it uses both radio buttons and the OK button.
    OnInitDialog();
}

COpenConfigDlg::~COpenConfigDlg() = default;

void COpenConfigDlg::OnInitDialog()
{
    const bool online = CXMLAdapter::Instance().GetBool("Common\\IsOnline", true);
    (online ? m_serial : m_local)->setChecked(true);
    const QFont choice = FontWithCellHeight(m_serial->font(), 18);
    m_serial->setFont(choice);
    m_local->setFont(choice);
    m_ok->setFont(choice);
}

void COpenConfigDlg::EnablePortControls(bool enable)
{
    for (QWidget* w : {static_cast<QWidget*>(m_portLabel), static_cast<QWidget*>(m_ports),
                       static_cast<QWidget*>(m_baudLabel), static_cast<QWidget*>(m_baudRates)})
        w->setEnabled(enable);
}

void COpenConfigDlg::OnOK()
{
    CXMLAdapter& config = CXMLAdapter::Instance();
    // The group is exclusive, so an unchecked serial button means local files.
    config.SetBool("Common\\IsOnline", m_serial->isChecked());
    config.FlushLater();
    accept();
}
