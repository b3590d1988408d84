// The AT command pane docked in the main window on a real X server after a short exchange with
// the simulator's AT port: the module file loaded by the module host from the program folder,
// the port opened, "ATI" and "AT+CSQ" sent. Saves <folder>/at-pane.png for review.
#include "HostedModuleSupport.h"
#include "SimulatedAtPort.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Looks through all widgets of the application, so the pane's widgets are found wherever the main
// window has docked them. The first widget of that name decides: if it is no T the result is null,
// and the search does not go on to another of the same name.
template <class T>
T* Find(const char* objectName)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == objectName)
            return qobject_cast<T*>(widget);
    }
    return nullptr;
}

// Goes by the text shown on the button and does not look at visibility, so a hidden button is
// found too; a caller that cares must test that itself.
QPushButton* Button(const char* text)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* button = qobject_cast<QPushButton*>(widget);
        if (button && button->text() == text)
            return button;
    }
    return nullptr;
}

// Steps run one after another on the event loop; each polls until it holds or its time is up.
class Steps {
public:
    using Step = std::function<bool()>;
    // The name is kept as a bare pointer, so it has to outlive the run; string literals do.
    void Add(const char* name, Step step) { m_steps.push_back({name, std::move(step)}); }
    void Run(std::function<void(const char* failed)> done)
    {
        m_done = std::move(done);
        Next(0, std::chrono::steady_clock::now());
    }

private:
    // Each call polls one step once and leaves the rest to a timer, so the event loop keeps
    // running and the window can react between polls. A step that holds is followed by the next
    // after 200 ms with a new start time. One that does not is tried again after 100 ms with the
    // old start time, so the 20 seconds cover all its tries. Because a step may run many times, it
    // should act only on the try that returns true.
    void Next(size_t index, std::chrono::steady_clock::time_point started)
    {
        if (index == m_steps.size())
            return m_done(nullptr);
        if (m_steps[index].second())
            return QTimer::singleShot(200, [this, index] { Next(index + 1, std::chrono::steady_clock::now()); });
        // Tested after the poll, so a step that holds on its last try still passes.
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20))
            return m_done(m_steps[index].first);
        QTimer::singleShot(100, [this, index, started] { Next(index, started); });
    }

    std::vector<std::pair<const char*, Step>> m_steps;
    std::function<void(const char*)> m_done;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: command_at_pane_screenshot <screenshot folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string out = folder + "/at-pane.png";
    const std::string data = folder + "/at-pane-data";
    zirktest::UseFreshDataFolder(data);

    // Declared before the application object and so destroyed after it: the port does not vanish
    // while the application still exists.
    zirktest::SimulatedAtPort sim;
    std::string error;
    if (!sim.Start(ZIRK_PROGRAM_DIR, error)) {
        std::fprintf(stderr, "the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    const std::string atPath = sim.Path();

    CZIRKApp app(argc, argv);
    CMainFrame* frame = zirktest::StartHostingWindow(app, ZIRK_PROGRAM_DIR,
                                                     {{5, "Command", "libCommand.so", true, false, false, nullptr}});
    if (!frame)
        return 1;
    if (frame->Modules().LoadingModuleByName("Command") != 1) {
        std::fprintf(stderr, "the Command module did not load\n");
        return 1;
    }

    Steps steps;
    steps.Add("port listed", [&] {
        auto* ports = Find<QComboBox>("PortList");
        // List entries read like "(COM1003) - /dev/pts/3", so the path is matched at the end of
        // the text. A missing list gives -1 just as a missing entry does, and the step is polled
        // again.
        const int index = ports ? ports->findText(QString::fromStdString(atPath), Qt::MatchEndsWith) : -1;
        if (index >= 0)
            ports->setCurrentIndex(index);
        return index >= 0;
    });
    steps.Add("open clicked", [&] {
        // True straight after the click, so the button is clicked once and the wait for the result
        // is left to the next step.
        QPushButton* open = Button("Open");
        if (open)
            open->click();
        return open != nullptr;
    });
    steps.Add("port open", [&] {
        // The Close button exists, hidden, before a port is open, so finding it proves nothing; it
        // must be visible.
        QPushButton* close = Button("Close");
        return close && close->isVisible();
    });
    for (const char* command : {"ATI", "AT+CSQ"}) {
        // The command is captured by value, as the loop variable is gone when the step runs.
        steps.Add("command sent", [command] {
            auto* edit = Find<QPlainTextEdit>("CommandEdit");
            QPushButton* send = Button("Send");
            if (!edit || !send)
                return false;
            edit->setPlainText(QString::fromUtf8(command));
            send->click();
            return true;
        });
        steps.Add("reply shown", [command] {
            auto* output = Find<QTextEdit>("Output");
            // Both tests are needed: after "ATI" the output already ends in OK, and only the
            // missing "AT+CSQ" text keeps the second wait from passing at once.
            const QString text = output ? output->toPlainText() : QString();
            return text.contains(QString::fromUtf8(command)) && text.endsWith(QStringLiteral("OK\n"));
        });
    }

    // Stays 1 unless the picture is saved, so an event loop that ends early counts as a failure.
    int result = 1;
    steps.Run([&](const char* failed) {
        if (failed)
            std::fprintf(stderr, "failed at: %s\n", failed);
        else
            result = screenshot::GrabFrame(frame, out) ? 0 : 1;
        // Closed after a failed step as well, so the run does not stay open.
        frame->close();
    });
    app.Run();
    std::printf("%s %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
