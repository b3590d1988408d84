/*
 * Drives the memory dump and stack information dialogs through their own edits and buttons. A
 * recording notifier collects the messages a user would see, and OpenFixed supplies the code
 * names, so no elf file is needed. The work behind OK and Save As ends after the click returns, so
 * each test turns the event loop until IsBusy is false before it reads results.
 */
#include "dump/CDumpMemDlg.h"
#include "dump/CDumpOutputView.h"
#include "dump/CDumpStackInfoDlg.h"

#include "ui/CColorButton.h"
#include "ui/ColorRef.h"

#include <DbTestSupport.h>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class FixedNames final : public ICodeAddressNames {
public:
    std::string Describe(uint64_t, bool withLine) override { return withLine ? "a.c:3:1\nfn" : "fn"; }
};

// The path is ignored, so the elf names typed in the tests need not exist on disk.
std::unique_ptr<ICodeAddressNames> OpenFixed(const std::string&)
{
    return std::make_unique<FixedNames>();
}

// A plain dump with the trailer of no records.
std::string EmptyHeapDump()
{
    // 64 zero bytes and two 32-bit words make 72 bytes. The words are in the machine's own byte
    // order, so on a little-endian one the dump ends in 00 FA EE EC.
    std::string bytes(64, '\0');
    const uint32_t tail[2] = {0, 0xECEEFA00};
    bytes.append(reinterpret_cast<const char*>(tail), sizeof tail);
    return bytes;
}

TEST(DumpDialogs, OutputViewIsStyledAndReadOnly)
{
    dbtest::RecordingNotifier notifier;
    CDumpMemDlg dialog(20, notifier, nullptr, OpenFixed);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dump Memory"));
    EXPECT_TRUE(dialog.Output()->isReadOnly());
    EXPECT_EQ(dialog.Output()->font().pixelSize(), 20);
    EXPECT_EQ(ToColorRef(dialog.Output()->palette().color(QPalette::Base)), RGB(71, 85, 105));
    EXPECT_EQ(dialog.Output()->palette().color(QPalette::Text), QColor(Qt::white));
}

TEST(DumpDialogs, DumpMemoryRunsOffTheWindowAndShowsTheReport)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "dump.bin", EmptyHeapDump());
    dbtest::RecordingNotifier notifier;
    CDumpMemDlg dialog(16, notifier, nullptr, OpenFixed);

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // Take also empties the recorder: the next check expects the Save As message alone.
    EXPECT_EQ(notifier.Take(), std::vector<std::string>{"Dump bin file and elf file cannot be empty!"});
    QTest::mouseClick(dialog.SaveAsButton(), Qt::LeftButton);
    EXPECT_EQ(notifier.Take(), std::vector<std::string>{"Output is empty!"});

    dialog.DumpEdit()->setText(QString::fromStdString(dir / "dump.bin"));
    dialog.ElfEdit()->setText(QStringLiteral("fw.elf"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // Read before the event loop turns again, so the label must be set by the click itself.
    EXPECT_FALSE(dialog.BusyLabel()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000));
    EXPECT_TRUE(dialog.BusyLabel()->text().isEmpty());
    EXPECT_EQ(dialog.Output()->Text(), "Task Summary:\n\n\nheap control block is right\n\n");

    // Stands in for the file dialog. It captures dir by reference, which works because dir is
    // declared before the dialog and outlives it.
    dialog.SetAskPath([&](const QString&, const QString& filter, bool save) {
        EXPECT_TRUE(save);
        EXPECT_EQ(filter, QStringLiteral("Text File (*.txt)"));
        return dir / "report.txt";
    });
    QTest::mouseClick(dialog.SaveAsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000));
    EXPECT_EQ(zirktest::ReadFile(dir / "report.txt"), CUtf16TextSaver::FileBytes(dialog.Output()->Text()));
    EXPECT_TRUE(notifier.Take().empty());

    // Changing one of the two paths is enough, so a report never stays beside a path it was not
    // made from.
    dialog.ElfEdit()->setText(QStringLiteral("other.elf"));
    EXPECT_EQ(dialog.Output()->Text(), "") << "a new path clears the output";
}

TEST(DumpDialogs, StackInformationStartsWithTheGivenDumpAndAsksForTheElf)
{
    zirktest::TempDir dir;
    dbtest::RecordingNotifier notifier;
    CDumpStackInfoDlg dialog(16, notifier, dir / "exception.bin", nullptr, OpenFixed);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Stack Information"));
    EXPECT_EQ(dialog.DumpEdit()->text().toStdString(), dir / "exception.bin");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(notifier.Take(), std::vector<std::string>{"Please input elf file!"});

    dialog.ElfEdit()->setText(QStringLiteral("fw.elf"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000));
    // exception.bin was never written, so the job fails with error 2, no such file.
    EXPECT_EQ(notifier.Take(), std::vector<std::string>{"Can't open file " + (dir / "exception.bin") + ", error: 2"});
}

} // namespace
