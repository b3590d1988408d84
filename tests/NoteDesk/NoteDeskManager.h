#pragma once
#include "core/CNoteBook.h"
#include "ui/CModuleManager.h"

#include <memory>

class CDocumentTemplate;

// The sample module's registration object: its handle on the main window and the notes its
// views show. Made by the module's Init (Compose; see ui/CModuleEntry.h) and kept until the
// module is unloaded. User-interface thread only.
class NoteDeskManager {
public:
    static constexpr const char* kName = "NoteDesk";
    static constexpr const char* kModuleFile = "libNoteDesk.so";
    static constexpr unsigned kTemplateId = 128;

    // The module's composition point; the notes need nothing of the process.
    static std::unique_ptr<NoteDeskManager> Compose() { return std::make_unique<NoteDeskManager>(); }

    // The document template kName, whose views show this manager's notes.
    CDocumentTemplate* CreateTemplate();
    // Registers the template with the main window; false when it was not taken.
    bool Register();

    CNoteBook& Notes() { return m_notes; }

private:
    CModuleManager m_moduleManager;
    CNoteBook m_notes;
};
