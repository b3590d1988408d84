#pragma once
// Every command a viewer offers, run the way a user runs it: each entry of its menus, its
// toolbar and its list's context menu is opened and chosen, the modal dialogs it raises are
// answered, and its effect must follow: a window shown, a file written, a change of state,
// or, for an entry that is off, the reason it is off. A command that does nothing fails.
//
// A viewer's test gives one row per command id. Every entry found in a place must have its
// row (a new entry without one fails), and an entry the row calls off must be disabled.
// Modal dialogs are answered by a timer that finds the active modal widget: each row lists
// the dialogs it expects in order; any other modal dialog fails the row and is cancelled.
//
// Header-only; Qt widgets and GoogleTest, on the user-interface thread.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zirktest {

// A modal dialog a command raises and what the user does in it (which closes it).
struct DialogAnswer {
    std::string title; // the dialog's window title
    std::function<void(QDialog&)> act;
};

// The user picks this file in a file dialog.
inline DialogAnswer PickFile(std::string title, std::string path)
{
    return {std::move(title), [path](QDialog& dialog) {
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                if (!files) {
                    dialog.reject();
                    return;
                }
                // A shown dialog whose name field has the focus ignores selectFile (the user
                // is typing there), and focus comes when the window manager gets to it.
                if (QWidget* focused = files->focusWidget())
                    focused->clearFocus();
                files->selectFile(QString::fromStdString(path));
                dialog.accept(); // the file dialog's own: it takes the file
            }};
}

// The user fills the dialog in (fill may be empty) and presses the button with this text.
inline DialogAnswer Press(std::string title, std::string button, std::function<void(QDialog&)> fill = {})
{
    return {std::move(title), [button, fill](QDialog& dialog) {
                if (fill)
                    fill(dialog);
                for (QAbstractButton* candidate : dialog.findChildren<QAbstractButton*>())
                    if (candidate->isVisible() && candidate->text().remove(QLatin1Char('&')).toStdString() == button) {
                        candidate->click();
                        return;
                    }
                dialog.reject();
            }};
}

// What a command is seen to do.
struct Effect {
    std::string what;
    // Runs just before the command and gives the test of its effect; null for an entry that
    // must be off (what then says why).
    std::function<std::function<bool()>()> watch;
    std::vector<DialogAnswer> dialogs;
};

inline QWidget* ShownWindow(const std::string& title)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle().toStdString() == title)
            return window;
    return nullptr;
}

// A window with this title appears (a modeless dialog; it is hidden first).
inline Effect Shows(const std::string& title)
{
    return {"shows \"" + title + "\"", [title] {
                if (QWidget* shown = ShownWindow(title))
                    shown->hide();
                return std::function<bool()>([title] { return ShownWindow(title) != nullptr; });
            },
            {}};
}

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is written (it is removed first) and its text passes the test.
inline Effect Writes(const std::string& path, std::function<bool(const std::string&)> text,
                     std::vector<DialogAnswer> dialogs)
{
    return {"writes " + std::filesystem::path(path).filename().string(), [path, text] {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
                return std::function<bool()>([path, text] {
                    return std::filesystem::exists(path) && text(FileText(path));
                });
            },
            std::move(dialogs)};
}

// The viewer's state changes: watch looks at it before and gives the test of the change.
inline Effect Changes(std::string what, std::function<std::function<bool()>()> watch,
                      std::vector<DialogAnswer> dialogs = {})
{
    return {std::move(what), std::move(watch), std::move(dialogs)};
}

// The state comes to hold (it does not hold before).
inline Effect Becomes(std::string what, std::function<bool()> state, std::vector<DialogAnswer> dialogs = {})
{
    return {std::move(what), [state] { return state; }, std::move(dialogs)};
}

// The entry is off here, for this reason.
inline Effect Off(const std::string& reason)
{
    return {"off: " + reason, nullptr, {}};
}

struct CommandRow {
    unsigned command;
    Effect effect;
};

// A place that offers commands: opening it as the user does brings its entries' states up to
// date; it gives the entries (their data is the command id) and is closed again.
struct CommandSurface {
    std::string name;
    std::function<std::vector<QAction*>()> open;
};

// The entries of a menu and its submenus, each menu updated as when it is about to show.
inline std::vector<QAction*> MenuEntries(QMenu& menu)
{
    std::vector<QAction*> entries;
    Q_EMIT menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            const std::vector<QAction*> inner = MenuEntries(*sub);
            entries.insert(entries.end(), inner.begin(), inner.end());
        } else if (!action->isSeparator() && action->data().isValid()) {
            entries.push_back(action);
        }
    }
    return entries;
}

// The entries of every popup of a menu bar (a module's menu as the main window shows it).
inline std::vector<QAction*> MenuBarEntries(QMenu& bar)
{
    std::vector<QAction*> entries;
    for (QAction* action : bar.actions())
        if (QMenu* popup = action->menu()) {
            const std::vector<QAction*> inner = MenuEntries(*popup);
            entries.insert(entries.end(), inner.begin(), inner.end());
        }
    return entries;
}

inline std::vector<QAction*> ToolBarEntries(QToolBar& toolbar)
{
    std::vector<QAction*> entries;
    for (QAction* action : toolbar.actions())
        if (!action->isSeparator() && action->data().isValid())
            entries.push_back(action);
    return entries;
}

inline std::string EntryLabel(const QAction& action)
{
    return action.text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).toStdString();
}

// Answers the modal dialogs of one command in the order given; any other is cancelled.
class ModalAnswers {
public:
    explicit ModalAnswers(const std::vector<DialogAnswer>& answers) : m_answers(answers)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(10);
    }
    bool AllAnswered() const { return m_next == m_answers.size(); }
    const std::vector<std::string>& Unexpected() const { return m_unexpected; }
    // The titles of the dialogs still expected.
    std::string Missing() const
    {
        std::string missing;
        for (size_t i = m_next; i < m_answers.size(); ++i)
            missing += " \"" + m_answers[i].title + "\"";
        return missing;
    }

private:
    void Tick()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog == m_last) {
            // The answer did not close it. A file dialog on a busy machine may not have taken
            // the selection yet: answer again now and then; a dialog that still refuses it
            // after ten seconds is given up.
            ++m_stuck;
            if (m_stuck > 1000) {
                m_unexpected.push_back(dialog->windowTitle().toStdString() + " (stayed open)");
                dialog->reject();
            } else if (m_stuck % 100 == 0 && m_lastAct) {
                m_lastAct(*dialog);
            }
            return;
        }
        m_last = dialog;
        m_stuck = 0;
        m_lastAct = nullptr;
        const std::string title = dialog->windowTitle().toStdString();
        if (m_next < m_answers.size() && m_answers[m_next].title == title) {
            m_lastAct = m_answers[m_next].act;
            m_answers[m_next++].act(*dialog);
            return;
        }
        m_unexpected.push_back(title);
        dialog->reject();
    }

    std::vector<DialogAnswer> m_answers;
    size_t m_next = 0;
    QPointer<QDialog> m_last;
    std::function<void(QDialog&)> m_lastAct;
    int m_stuck = 0;
    std::vector<std::string> m_unexpected;
    QTimer m_timer;
};

// Runs one entry that is on and waits up to waitMs for its effect.
inline void RunEntry(QAction& entry, const Effect& effect, int waitMs)
{
    const std::function<bool()> happened = effect.watch();
    ModalAnswers answers(effect.dialogs);
    entry.trigger();
    const bool done = QTest::qWaitFor([&] { return answers.AllAnswered() && happened(); }, waitMs);
    EXPECT_TRUE(answers.AllAnswered()) << "no dialog" << answers.Missing();
    EXPECT_TRUE(done) << "it did not: " << effect.what;
    for (const std::string& title : answers.Unexpected())
        ADD_FAILURE() << "an unexpected dialog \"" << title << "\"";
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// Opens the place again (after prepare) and runs its entry of that command.
inline void RunCommand(const CommandSurface& surface, unsigned command, const Effect& effect, int waitMs)
{
    QPointer<QAction> entry;
    for (QAction* action : surface.open())
        if (action->data().toUInt() == command)
            entry = action;
    if (!entry)
        ADD_FAILURE() << "the entry went";
    else if (!effect.watch)
        EXPECT_FALSE(entry->isEnabled()) << "on, though the table says " << effect.what;
    else if (!entry->isEnabled())
        ADD_FAILURE() << "off, though it " << effect.what;
    else
        RunEntry(*entry, effect, waitMs);
}

// Runs every entry of every place. Before each, prepare brings the viewer to the state the
// rows' effects start from; each entry's effect is awaited up to waitMs.
inline void RunCommandSweep(const std::vector<CommandSurface>& surfaces, const std::vector<CommandRow>& rows,
                            const std::function<void()>& prepare, int waitMs = 20000)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    std::map<unsigned, const Effect*> table;
    for (const CommandRow& row : rows)
        table[row.command] = &row.effect;
    for (const CommandSurface& surface : surfaces) {
        prepare();
        if (::testing::Test::HasFatalFailure())
            return;
        std::vector<std::pair<unsigned, std::string>> commands;
        for (QAction* action : surface.open())
            commands.emplace_back(action->data().toUInt(), EntryLabel(*action));
        EXPECT_FALSE(commands.empty()) << surface.name << " offers nothing";
        for (const auto& [command, label] : commands) {
            SCOPED_TRACE(surface.name + " > " + label + " (" + std::to_string(command) + ")");
            const auto row = table.find(command);
            if (row == table.end()) {
                ADD_FAILURE() << "no row says what this command does";
                continue;
            }
            prepare();
            if (::testing::Test::HasFatalFailure())
                return;
            RunCommand(surface, command, *row->second, waitMs);
        }
    }
}

} // namespace zirktest
