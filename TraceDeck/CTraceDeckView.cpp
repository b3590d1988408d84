/*
 * Puts the log list edge to edge in the view and, at the first parent change that places it
 * somewhere below a CTraceDeckFrm, attaches itself to that frame once.
 */
#include "CTraceDeckView.h"

#include "COmnitraceListCtrl.h"
#include "CTraceDeckFrm.h"

#include <QEvent>
#include <QVBoxLayout>

CTraceDeckView::CTraceDeckView(CDocument& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_list(new COmnitraceListCtrl(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

bool CTraceDeckView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && !m_handedOver) {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* frame = dynamic_cast<CTraceDeckFrm*>(w)) {
                // Set before the call, so a parent change during AttachView cannot attach the view
                // twice.
                m_handedOver = true;
                frame->AttachView(*this);
                break;
            }
        }
    }
    return QWidget::event(event);
}
