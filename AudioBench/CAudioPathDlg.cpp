/*
 * Lays picture buttons and check boxes over the diagram and links them to the controller in both
 * directions. Clicks and the buttons' menu messages go to the controller, which answers through
 * the view calls SetModulePicture and SetPointCheck and borrows this dialog to run the equalizer.
 * The two maps, keyed by control id, are how those calls find their widgets, so they are filled
 * before the controller learns of the view.
 */
#include "CAudioPathDlg.h"

#include "CAudioPathButton.h"
#include "CAudioPathPictures.h"
#include "CEqualizerDlg.h"
#include "core/AudioBenchMessages.h"
#include "core/CAudioPathCommands.h"

#include <QCheckBox>
#include <QPainter>
#include <QSignalBlocker>

namespace {

// Any command other than the equalizer is captioned "Settings".
QString CommandText(int command)
{
    return command == CAudioPathController::kGraphicEqualizer ? QStringLiteral("Graphic Equalizer")
                                                              : QStringLiteral("Settings");
}

} // namespace

CAudioPathDlg::CAudioPathDlg(CAudioPathController& controller, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_controller(controller), m_notifier(notifier),
      m_background(CAudioPathPictures::Picture(CAudioPathPictures::kBackground))
{
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("AudioPathDlg"));
    // The layout's places count from this picture's top-left corner, so the dialog must be exactly
    // as large as the picture.
    setFixedSize(m_background.deviceIndependentSize().toSize());
    InitButtons();
    InitPoints();
    // The button sends this before its menu opens, so the controller already knows the button when
    // the command message follows, which carries only the command.
    m_messages.On(WM_AB_PATH_RBUTTON, [this](WPARAM id, LPARAM) {
        m_controller.SetCurrentButton(static_cast<int>(id));
        return LRESULT(0);
    });
    m_messages.On(WM_AB_PATH_COMMAND, [this](WPARAM command, LPARAM) {
        m_controller.OnCommand(static_cast<int>(command), *this);
        return LRESULT(0);
    });
    // From here the controller may call back into the view. It is held by reference and must
    // outlive the dialog, whose destructor calls it again.
    m_controller.SetView(this);
    // The states show the image's values from the first refresh on.
    for (const auto& [id, button] : m_buttons)
        if (CAudioPathCommands::IsModuleButton(id))
            SetModulePicture(id, m_controller.ModuleActive(id));
    for (const auto& [id, box] : m_points)
        SetPointCheck(id, m_controller.PointOn(id));
}

CAudioPathDlg::~CAudioPathDlg()
{
    // Detaches the view while the maps and widgets still exist, so the controller keeps no pointer
    // to a destroyed dialog.
    m_controller.SetView(nullptr);
}

void CAudioPathDlg::InitButtons()
{
    // Builds, places and registers one button. Only the position is taken from the layout, because
    // SetBitmaps sizes the button to its picture.
    auto make = [this](int id, int normal, int hover) {
        auto* button = new CAudioPathButton(id, this);
        button->SetBitmaps(CAudioPathPictures::Picture(hover), CAudioPathPictures::Picture(normal));
        button->move(CAudioPathPictures::PlaceOf(id).topLeft());
        CAudioPathButton::MenuItems items;
        for (int command : CAudioPathController::MenuOf(id))
            items.emplace_back(command, CommandText(command));
        // Without SetMenu the button has no owner, and a right press goes to the base class.
        if (!items.empty())
            button->SetMenu(this, std::move(items));
        m_buttons[id] = button;
        return button;
    };
    for (int id = CAudioPathCommands::kFirstModuleButton; id <= CAudioPathCommands::kLastModuleButton; ++id) {
        // Each module starts with the bypassed pictures; the constructor replaces them with the
        // controller's state once all buttons exist.
        CAudioPathButton* button =
            make(id, CAudioPathController::kBypassedNormal, CAudioPathController::kBypassedHover);
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_controller.ToggleBypass(id); });
    }
    make(CAudioPathCommands::kCodecButton, CAudioPathPictures::kCodecNormal, CAudioPathPictures::kCodecHover);
    make(CAudioPathCommands::kAmrButton, CAudioPathPictures::kAmrNormal, CAudioPathPictures::kAmrHover);
    for (int id : {CAudioPathPictures::kMicrophone, CAudioPathPictures::kSpeaker, CAudioPathPictures::kNetwork}) {
        // Picture ids and control ids are separate: the microphone picture goes on 13015, the
        // speaker on 13016 and the network on 13025. Passing the same picture twice leaves these
        // three unchanged under the pointer.
        const int control = id == CAudioPathPictures::kMicrophone ? 13015
                            : id == CAudioPathPictures::kSpeaker  ? 13016
                                                                  : 13025;
        make(control, id, id);
    }
}

void CAudioPathDlg::InitPoints()
{
    for (const auto& point : CAudioPathController::LogPoints()) {
        auto* box = new QCheckBox(QString::fromUtf8(point.label), this);
        box->setObjectName(QString::number(point.id));
        box->setGeometry(CAudioPathPictures::PlaceOf(point.id));
        const int id = point.id;
        // The box shows the controller's state, which changes only when the image takes it.
        connect(box, &QCheckBox::clicked, this, [this, id] {
            // Qt has already flipped the box when clicked arrives, so writing the controller's
            // state back undoes the flip if the point did not change.
            m_controller.OnPointClicked(id);
            SetPointCheck(id, m_controller.PointOn(id));
        });
        m_points[id] = box;
    }
}

CAudioPathButton* CAudioPathDlg::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QCheckBox* CAudioPathDlg::Point(int id) const
{
    const auto it = m_points.find(id);
    return it == m_points.end() ? nullptr : it->second;
}

bool CAudioPathDlg::event(QEvent* event)
{
    // The registered window messages are tried first; whatever the map does not handle goes on to
    // the base dialog.
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

void CAudioPathDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void CAudioPathDlg::SetModulePicture(int buttonId, bool active)
{
    // An id without a button is ignored, as is an unknown point in SetPointCheck.
    if (CAudioPathButton* button = Button(buttonId))
        button->SetBitmaps(
            CAudioPathPictures::Picture(active ? CAudioPathController::kActiveHover
                                               : CAudioPathController::kBypassedHover),
            CAudioPathPictures::Picture(active ? CAudioPathController::kActiveNormal
                                               : CAudioPathController::kBypassedNormal));
}

void CAudioPathDlg::SetPointCheck(int pointId, bool on)
{
    if (QCheckBox* box = Point(pointId)) {
        // Keeps setChecked from emitting toggled for a change that did not come from the user.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

// Blocks in a modal dialog and returns the edited bands, or nullopt when it is not accepted, so
// the caller can tell a cancel from unchanged gains.
std::optional<std::vector<uint16_t>> CAudioPathDlg::RunEqualizer(const std::vector<uint16_t>& gains,
                                                                 const std::string& title, double highest)
{
    CEqualizerDlg dialog(m_notifier, this);
    dialog.SetBands(gains);
    dialog.SetHighestFrequency(highest);
    dialog.SetTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Bands();
}
