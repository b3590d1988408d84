/*
 * Titles a new document once the base class accepts it.
 */
#include "CAudioBenchDoc.h"

bool CAudioBenchDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    SetTitle(kTitle);
    return true;
}
