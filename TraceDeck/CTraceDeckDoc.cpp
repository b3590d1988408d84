/*
 * Sets the plain caption once the base class accepts the new document.
 */
#include "CTraceDeckDoc.h"

bool CTraceDeckDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    SetTitle(kTitle);
    return true;
}
