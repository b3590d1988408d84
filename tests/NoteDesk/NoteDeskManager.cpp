#include "NoteDeskManager.h"

#include "CNoteDeskView.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "ui/CUseCustomResource.h"

CDocumentTemplate* NoteDeskManager::CreateTemplate()
{
    return new CDocumentTemplate(
        kTemplateId,
        [] {
            auto* doc = new CDocument;
            doc->SetTitle(kName);
            return doc;
        },
        [] { return new QWidget; },
        [this](CDocument& doc) { return static_cast<QWidget*>(new CNoteDeskView(doc, m_notes)); }, kModuleFile,
        kName);
}

bool NoteDeskManager::Register()
{
    CUseCustomResource resources(kModuleFile, __FILE__, __LINE__);
    CDocumentTemplate* tpl = CreateTemplate();
    if (m_moduleManager.RegisterDocTpl(tpl))
        return true;
    delete tpl;
    return false;
}
