// The sample module's notes view in the main program's theme, drawn by a real X server and
// saved for review: three notes and a refused blank one with its hint.
#include "CNoteDeskView.h"
#include "core/CNoteBook.h"

#include "common/CDocument.h"

#include "DialogTheme.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: notedesk_screenshot <folder>\n");
        return 2;
    }
    const std::string file = std::string(argv[1]) + "/note-desk.png";
    QApplication app(argc, argv);
    screenshot::DialogTheme theme;

    CDocument doc;
    CNoteBook notes;
    for (const char* note : {"capture started on device 0", "attach accept after 1.8 s", "cell reselection, pci 301"})
        notes.Add(note);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("NoteDesk"));
    auto* view = new CNoteDeskView(doc, notes);
    window.setCentralWidget(view);
    window.setGeometry(40, 40, 520, 320);
    window.show();
    auto* entry = view->findChild<QLineEdit*>();
    QTest::keyClicks(entry, QStringLiteral("   "));
    view->AddNote();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(200);
    if (!screenshot::GrabFrame(&window, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}
