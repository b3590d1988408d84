/*
 * Builds the about box with the product's name, its version and an OK button. Everything is laid
 * out once in the constructor and nothing changes afterwards; OK is the default button, so Enter
 * closes the box too.
 */
#include "CAboutDlg.h"

#include "ProductInfo.h"

#include "ui/CColorButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : CThemedDialog(parent)
{
    setWindowTitle(QStringLiteral("About ZIRK"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* name = new QLabel(QString::fromStdString(GetProductName()), this);
    QFont big = name->font();
    // The heading is scaled from the label's own point size, so a 10 point font gives 16 points
    // and the proportion holds with other base fonts.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    m_version = new QLabel(QString::fromStdString(GetProductVersion()), this);
    auto* ok = new CColorButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QStringLiteral("Version:"), this));
    versionRow->addWidget(m_version, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(name);
    layout->addLayout(versionRow);
    layout->addSpacing(12);
    layout->addLayout(buttons);
}

CAboutDlg::~CAboutDlg() = default;
