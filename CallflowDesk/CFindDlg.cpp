/*
 * Collects a search text, a direction and a case choice and passes them to a handler, which does
 * the searching. Both buttons and Enter end in Search, which remembers the direction in m_up so
 * that Enter can repeat it. When no row is found the end handler is told.
 */
#include "CFindDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFindDlg::CFindDlg(QWidget* parent, FindHandler find, EndHandler end)
    : CThemedDialog(parent), m_find(std::move(find)), m_end(std::move(end)), m_text(new QComboBox(this)),
      m_matchCase(new QCheckBox(QStringLiteral("Match Case"), this)),
      m_previous(new QPushButton(QStringLiteral("Find Previous"), this)),
      m_next(new QPushButton(QStringLiteral("Find Next"), this))
{
    setObjectName(QStringLiteral("CallflowFindDlg"));
    setWindowTitle(QStringLiteral("Find"));
    m_text->setEditable(true);
    m_text->setInsertPolicy(QComboBox::NoInsert);
    m_text->setMinimumWidth(260);
    for (QPushButton* button : {m_previous, m_next}) {
        // A button with auto-default on would take Enter as a click on itself; with it off the key
        // reaches keyPressEvent, which repeats the last direction.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Find what:"), this));
    row->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_matchCase);
    buttons->addStretch(1);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(m_previous, &QPushButton::clicked, this, [this] { Search(true); });
    connect(m_next, &QPushButton::clicked, this, [this] { Search(false); });
}

void CFindDlg::SetHistory(const std::deque<std::string>& texts)
{
    // Clearing and refilling the box changes its edit text, so what the user has typed is saved
    // first and put back last.
    const QString current = m_text->currentText();
    m_text->clear();
    for (const std::string& text : texts)
        m_text->addItem(QString::fromStdString(text));
    m_text->setCurrentText(current);
}

void CFindDlg::Search(bool up)
{
    m_up = up;
    const std::string text = m_text->currentText().toStdString();
    // A missing find handler counts as nothing found, so the end handler is called then too.
    const bool found = m_find && m_find(text, up, m_matchCase->isChecked());
    if (!found && m_end)
        m_end();
}

void CFindDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        CThemedDialog::keyPressEvent(event);
        return;
    }
    QWidget* focus = focusWidget();
    // The direction comes from the last search, not from the focused button: after Find Previous,
    // Enter on Find Next still searches upwards. Before the first search it goes down.
    if (focus == m_previous || focus == m_next || focus == m_text || focus == m_text->lineEdit())
        Search(m_up);
    event->accept(); // Enter never closes the dialog
}
