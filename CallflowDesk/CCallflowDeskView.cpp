/*
 * Fills the whole view with one signal list by laying it out without margins.
 */
#include "CCallflowDeskView.h"

#include "CCallflowList.h"

#include <QVBoxLayout>

CCallflowDeskView::CCallflowDeskView(CDocument& doc) : m_doc(doc), m_list(new CCallflowList(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}
