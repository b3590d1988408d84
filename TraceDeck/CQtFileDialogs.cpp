/*
 * The open and save calls share one modal helper and differ in accept mode and proposed name. Each
 * returns the chosen path, or an empty string when the user cancels, so callers need only test for
 * empty.
 */
#include "CQtFileDialogs.h"

#include <QFileDialog>

namespace {

std::string Ask(QWidget* parent, QFileDialog::AcceptMode mode, const std::string& title, const std::string& filter,
                const std::string& defaultSuffix, const std::string& proposed = {})
{
    QFileDialog dialog(parent, QString::fromStdString(title));
    // The proposal may carry a directory, as the frame's export path does.
    if (!proposed.empty())
        dialog.selectFile(QString::fromStdString(proposed));
    dialog.setAcceptMode(mode);
    // Opening demands a file that exists; saving must also accept a new name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(filter));
    // Completes a name typed without a suffix: with "txt", "page" becomes "page.txt".
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

std::string CQtFileDialogs::OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                         const std::string& defaultSuffix)
{
    return Ask(parent, QFileDialog::AcceptOpen, title, filter, defaultSuffix);
}

std::string CQtFileDialogs::SaveFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                         const std::string& defaultSuffix)
{
    return Ask(parent, QFileDialog::AcceptSave, title, filter, defaultSuffix);
}

std::string CQtFileDialogs::SaveFileNameAt(QWidget* parent, const std::string& title, const std::string& filter,
                                           const std::string& defaultSuffix, const std::string& proposed)
{
    return Ask(parent, QFileDialog::AcceptSave, title, filter, defaultSuffix, proposed);
}
