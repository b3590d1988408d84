/*
 * Sets the fixed title once the base class accepts the new document.
 */
#include "CCallflowDeskDoc.h"

bool CCallflowDeskDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    SetTitle(kTitle);
    return true;
}
