/*
 * Edits a set of band gains with sliders and edit boxes and draws the resulting curve. The sliders
 * hold the working state: a typed value moves its slider, a moved slider rewrites its box, and the
 * chart and the final gains are both read from the sliders. SetBands loads gains into the
 * controls, and accept turns the slider positions back into gains. The event filter decides which
 * keys reach the boxes and checks a box when it loses the focus.
 */
#include "CEqualizerDlg.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartLineSerie.h"
#include "core/EqualizerMath.h"
#include "core/INotifier.h"

#include "ui/CColorButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

namespace {

constexpr int kLeft = 78, kColumn = 31;
constexpr int kChartTop = 10, kChartHeight = 300;
constexpr int kNumberTop = 322, kSliderTop = 342, kSliderHeight = 200, kEditTop = 550;
constexpr ChartColor kAxisText = ChartRgb(240, 240, 240);
constexpr ChartColor kGrid = ChartRgb(150, 150, 150);

void StyleAxis(CChartAxis* axis)
{
    axis->SetAutomatic(false);
    axis->SetTextColor(kAxisText);
    axis->SetGridVisible(true);
    axis->SetGridColor(kGrid);
}

QLabel* Label(const QString& text, const QRect& at, QWidget* parent, Qt::Alignment align = Qt::AlignCenter)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    label->setAlignment(align);
    return label;
}

} // namespace

CEqualizerDlg::CEqualizerDlg(INotifier& notifier, QWidget* parent) : CThemedDialog(parent), m_notifier(notifier)
{
    setWindowTitle(QStringLiteral("Dialog"));
    // With 32 bands the width is 78 + 32 * 31 + 20 = 1090 pixels.
    setFixedSize(kLeft + equalizer::kBands * kColumn + 20, 640);
    m_chart = new CChartCtrl(this);
    m_chart->setGeometry(10, kChartTop, width() - 20, kChartHeight);
    Label(QStringLiteral("EQ Band"), QRect(8, kNumberTop, kLeft - 12, 18), this, Qt::AlignRight | Qt::AlignVCenter);
    Label(QStringLiteral("dB"), QRect(8, kEditTop, kLeft - 12, 22), this, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < equalizer::kBands; ++i) {
        // Slider, number and box of a band share this x: band 0 is at 78, band 2 at 78 + 2 * 31 =
        // 140.
        const int x = kLeft + i * kColumn;
        Label(QString::number(i), QRect(x, kNumberTop, kColumn - 2, 18), this);
        auto* slider = new QSlider(Qt::Vertical, this);
        // The sliders are named 13026 to 13057 and the boxes from 13058 on, so with 32 bands the
        // two ranges touch but do not overlap.
        slider->setObjectName(QString::number(kFirstSlider + i));
        slider->setRange(equalizer::kMinPosition, equalizer::kMaxPosition);
        // The lowest position (+10 dB) at the top.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        slider->setTickInterval(equalizer::kTickStep);
        slider->setTickPosition(QSlider::TicksLeft);
        slider->setGeometry(x, kSliderTop, kColumn - 2, kSliderHeight);
        connect(slider, &QSlider::valueChanged, this, [this, i] { OnSliderMoved(i); });
        m_sliders[i] = slider;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kFirstEdit + i));
        edit->setGeometry(x, kEditTop, kColumn - 3, 22);
        edit->setAlignment(Qt::AlignCenter);
        // The filter sees the box's key presses before the box does, and its loss of focus.
        edit->installEventFilter(this);
        m_edits[i] = edit;
    }
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(width() - 200, height() - 44, 86, 28);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(width() - 104, height() - 44, 86, 28);
    connect(m_ok, &QPushButton::clicked, this, &CEqualizerDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CEqualizerDlg::reject);
    // Buttons in a QDialog are auto-default, and Enter would then press one of them; here Enter is
    // meant to finish a typed value.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    // The dialog filters its own events as well, so a key that a child leaves unhandled, such as
    // Escape on a slider, meets the same rules.
    installEventFilter(this);
    // Comes last because drawing the curve reads every slider.
    InitChart();
}

CEqualizerDlg::~CEqualizerDlg() = default;

void CEqualizerDlg::SetBands(const std::vector<uint16_t>& gains)
{
    // A list of the wrong length leaves the gains and controls as they were; InitBands indexes
    // m_bands by band and relies on this check.
    if (gains.size() != static_cast<size_t>(equalizer::kBands))
        return;
    m_bands = gains;
    InitBands();
}

void CEqualizerDlg::SetHighestFrequency(double highest)
{
    m_highest = highest;
    // The end of the frequency axis and the x of the points both depend on the highest frequency,
    // so the chart is set up anew.
    InitChart();
}

void CEqualizerDlg::SetTitle(const std::string& title)
{
    m_title = title;
    setWindowTitle(title.empty() ? QStringLiteral("Dialog") : QString::fromStdString(title));
}

void CEqualizerDlg::InitBands()
{
    for (int i = 0; i < equalizer::kBands; ++i) {
        const uint16_t gain = m_bands[static_cast<size_t>(i)];
        const int position = equalizer::GainToPosition(gain);
        m_lastPositions[i] = position;
        {
            // With signals on, each setValue would run OnSliderMoved and could redraw the chart
            // for every band; blocked, the curve is drawn once after the loop.
            const QSignalBlocker block(m_sliders[i]);
            m_sliders[i]->setValue(position);
        }
        m_edits[i]->setText(QString::number(equalizer::GainToDb(gain)));
    }
    DrawChart();
}

void CEqualizerDlg::InitChart()
{
    m_chart->EnableRefresh(false);
    m_chart->SetBackColor(ChartRgb(26, 31, 38));
    m_chart->SetBorderColor(ChartRgb(100, 100, 100));
    CChartAxis* left = m_chart->CreateStandardAxis(kLeftAxis);
    StyleAxis(left);
    // Positions run against the decibels: the largest position is the lowest level, so it gives
    // the axis minimum.
    left->SetMinMax(equalizer::MapValue(equalizer::kMaxPosition), equalizer::MapValue(equalizer::kMinPosition));
    CChartAxis* bottom = m_chart->CreateLogarithmicAxis(kBottomAxis);
    StyleAxis(bottom);
    bottom->SetMinMax(equalizer::kAxisStart, equalizer::AxisEnd(m_highest));
    m_chart->EnableRefresh(true);
    DrawChart();
}

void CEqualizerDlg::DrawChart()
{
    // Point i pairs the frequency of band i with the level of slider i. SetPoints is told x.size()
    // points for both arrays, so y must not be shorter than x.
    const std::vector<double> x = equalizer::BandFrequencies(m_highest);
    std::vector<double> y;
    for (QSlider* slider : m_sliders)
        y.push_back(equalizer::MapValue(slider->value()));
    m_chart->EnableRefresh(false);
    m_chart->RemoveAllSeries();
    if (CChartLineSerie* line = m_chart->CreateLineSerie()) {
        line->SetColor(ChartRgb(equalizer::kLineRgb[0], equalizer::kLineRgb[1], equalizer::kLineRgb[2]));
        line->SetPoints(x.data(), y.data(), x.size());
    }
    m_chart->EnableRefresh(true);
    m_chart->RefreshCtrl();
}

void CEqualizerDlg::OnSliderMoved(int band)
{
    const int position = m_sliders[band]->value();
    // Nothing is rewritten or redrawn when the position is the one last shown.
    if (position == m_lastPositions[band])
        return;
    m_edits[band]->setText(QString::number(equalizer::MapValue(position)));
    m_lastPositions[band] = position;
    DrawChart();
}

// Takes over a typed value. A refused text brings a warning and leaves the slider, and so the
// gain, unchanged; an accepted one moves the slider, whose valueChanged signal rewrites the box
// through OnSliderMoved.
void CEqualizerDlg::OnKillFocusEdit(int band)
{
    const std::string text = m_edits[band]->text().toStdString();
    const equalizer::TypedResult result = equalizer::ParseTyped(text);
    if (!result.position) {
        m_notifier.ShowMessage(result.message, windowTitle().toStdString(), INotifier::Warning);
        return;
    }
    m_sliders[band]->setValue(*result.position);
    DrawChart();
}

bool CEqualizerDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The focus event is only observed here: it is not a key press, so it goes on to the base
    // filter and the box still gets it.
    if (event->type() == QEvent::FocusOut)
        for (int i = 0; i < equalizer::kBands; ++i)
            if (watched == m_edits[i])
                OnKillFocusEdit(i);
    if (event->type() != QEvent::KeyPress)
        return CThemedDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    // True swallows the key, so Escape does not close the dialog and a space cannot be typed into
    // a box.
    case Qt::Key_Escape:
    case Qt::Key_Space:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The box that had the focus checks its value as it loses it.
        setFocus();
        return true;
    // Editing and moving keys go through before the character test below, since some of them, such
    // as Backspace, carry a control character as text.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const QString text = key->text();
    // Keys without text, such as Shift, are passed on.
    if (text.isEmpty())
        return false;
    // One refused character is enough to drop the whole key press.
    for (const QChar c : text)
        if (!equalizer::AcceptsChar(c.unicode()))
            return true;
    return false;
}

void CEqualizerDlg::accept()
{
    // The gains are rebuilt in band order before the base class closes the dialog, so the caller
    // finds them in Bands once exec returns. Cancel does not come here and keeps the old ones.
    m_bands.clear();
    for (QSlider* slider : m_sliders)
        m_bands.push_back(equalizer::PositionToGain(slider->value()));
    CThemedDialog::accept();
}
