#include "app/HarvestWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/CHarvestApp.h"
#include "clipboard/CClipboardKeeper.h"
#include "clipboard/TextEncoding.h"

namespace markhaul {
namespace {

// Rounds a*b/c half away from zero, as dialog-unit conversions do.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

QString HarvestWindow::AboutText()
{
    QFile file(QStringLiteral(":/markhaul/about.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QString HarvestWindow::AboutHtml(const QString& text, int tabStopPx)
{
    QString html;
    for (const QString& line : text.split(u'\n')) {
        qsizetype tabs = 0;
        while (tabs < line.size() && line[tabs] == u'\t')
            ++tabs;
        const QString body = line.mid(tabs);
        html += QStringLiteral("<p style=\"margin-top:0; margin-bottom:0; margin-left:%1px\">%2</p>")
                    .arg(tabs * tabStopPx)
                    .arg(body.isEmpty() ? QStringLiteral("&nbsp;") : body.toHtmlEscaped());
    }
    return html;
}

HarvestWindow::HarvestWindow(CHarvestApp& app, IFileSystem& fileSystem, Publisher publish)
    : QDialog(nullptr), m_app(app), m_publish(std::move(publish)), m_life(*this, fileSystem)
{
    if (!m_publish)
        m_publish = [](std::span<const std::string_view> utf8Pieces) {
            CClipboardKeeper::PublishToDesktopClipboards(utf8Pieces);
        };
    BuildControls();
    // Quit requests go to the window's life, wherever they are met.
    QCoreApplication::instance()->installEventFilter(this);
}

HarvestWindow::~HarvestWindow() = default;

QSize HarvestWindow::DialogBaseUnits(const QFontMetrics& metrics)
{
    // The units were drawn for a font whose lowercase runs narrower than its average character;
    // wide fonts (DejaVu Sans among them) would cut the wait line off, so the unit grows to fit it.
    const int waitWidth = metrics.horizontalAdvance(QString::fromLatin1(kWaitLine));
    const int fitting = (4 * waitWidth + kWaitRect.width - 1) / kWaitRect.width;
    return QSize(std::max(metrics.averageCharWidth(), fitting), metrics.height());
}

QRect HarvestWindow::MapDialogRect(const DialogRect& units, int baseX, int baseY)
{
    const int left = MulDiv(units.x, baseX, 4);
    const int top = MulDiv(units.y, baseY, 8);
    const int right = MulDiv(units.x + units.width, baseX, 4);
    const int bottom = MulDiv(units.y + units.height, baseY, 8);
    return QRect(left, top, right - left, bottom - top);
}

void HarvestWindow::BuildControls()
{
    // A normal window rather than a dialog type, so that it gets a taskbar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(kDialogCaption));
    // The window icon comes from the application, so that its boxes carry it too.

    const QSize base = DialogBaseUnits(QFontMetrics(font()));
    const int baseX = base.width();
    const int baseY = base.height();
    setFixedSize(MapDialogRect({0, 0, kDialogWidth, kDialogHeight}, baseX, baseY).size());

    // Never shown: the run still sets its range and position, as it always has.
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QLatin1String(kProgressObject));
    m_pProgress->setProperty("controlId", IDC_PROGRESS);
    m_pProgress->setTextVisible(false);
    m_pProgress->setGeometry(MapDialogRect(kProgressRect, baseX, baseY));
    m_pProgress->hide();

    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QLatin1String(kIconObject));
    m_hIcon = QPixmap(QStringLiteral(":/markhaul/markhaul-32.png"));
    m_pIcon->setPixmap(m_hIcon);
    m_pIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pIcon->setGeometry(MapDialogRect(kIconRect, baseX, baseY));

    m_pAbout = new QLabel(this);
    m_pAbout->setObjectName(QLatin1String(kAboutObject));
    // A label draws plain text with its tabs collapsed; the credit's address is indented by tabs.
    m_pAbout->setTextFormat(Qt::RichText);
    m_pAbout->setText(AboutHtml(AboutText(), kTabStopChars * baseX));
    m_pAbout->setWordWrap(true);
    m_pAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pAbout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A framed label would indent its text by half an "x" on two sides; a thin margin instead.
    m_pAbout->setIndent(0);
    m_pAbout->setMargin(kAboutMarginPx);
    m_pAbout->setGeometry(MapDialogRect(kAboutRect, baseX, baseY));

    m_pWait = new QLabel(this);
    m_pWait->setObjectName(QLatin1String(kWaitObject));
    m_pWait->setTextFormat(Qt::PlainText);
    m_pWait->setText(QString::fromLatin1(kWaitLine));
    m_pWait->setGeometry(MapDialogRect(kWaitRect, baseX, baseY));

    for (QWidget* control : {static_cast<QWidget*>(m_pProgress), static_cast<QWidget*>(m_pIcon),
                             static_cast<QWidget*>(m_pAbout), static_cast<QWidget*>(m_pWait)})
        control->setFocusPolicy(Qt::NoFocus);
}

bool HarvestWindow::CreateNativeWindow()
{
    winId();
    return windowHandle() != nullptr && windowHandle()->handle() != nullptr;
}

void HarvestWindow::Start()
{
    if (!CreateNativeWindow()) {
        m_life.OnLost("The window could not be created");
        return;
    }
    m_life.OnInitDialog();
}

int HarvestWindow::DoModal()
{
    Start();
    if (!m_life.HasEnded()) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_pLoop = nullptr;
    }
    return m_life.Result();
}

void HarvestWindow::CentreAndShow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The native window knows its frame, where the platform can tell it before mapping.
        const QRect frame = frameGeometry();
        move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    }
    show();
}

void HarvestWindow::Hide() { hide(); }

void HarvestWindow::EndModalLoop()
{
    if (m_pLoop != nullptr)
        m_pLoop->exit();
}

unsigned HarvestWindow::SetTimer(unsigned id, unsigned intervalMs)
{
    if (id == 0)
        return 0;
    KillTimer(id);
    const int qtId = startTimer(static_cast<int>(std::min(intervalMs, 0x7FFFFFFFu)));
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    return id;
}

void HarvestWindow::KillTimer(unsigned id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    killTimer(it->second);
    m_timers.erase(it);
}

void HarvestWindow::timerEvent(QTimerEvent* event)
{
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [event](const auto& entry) { return entry.second == event->timerId(); });
    if (it == m_timers.end()) {
        QDialog::timerEvent(event);
        return;
    }
    m_life.OnTimer(it->first);
}

void HarvestWindow::SetProgressRange(std::uint16_t lower, std::uint16_t upper) { m_pProgress->setRange(lower, upper); }

void HarvestWindow::SetProgressPos(int position)
{
    // The bar clamps what lies outside its range instead of ignoring it.
    m_pProgress->setValue(std::clamp(position, m_pProgress->minimum(), m_pProgress->maximum()));
}

void HarvestWindow::PumpWaitingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool HarvestWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Kept from Qt, which would end every event loop with it, the boxes of the run's end among them.
    if (event->type() == QEvent::Quit && !m_life.HasEnded()) {
        m_life.OnQuitRequest();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A box over the others has no counterpart here: Qt's boxes are modal to the application.
void HarvestWindow::ShowMessage(const std::string& text, MessageIcon icon, bool /*systemModal*/)
{
    m_app.ShowMessage(this, text, icon);
}

void HarvestWindow::PublishClipboardText(std::span<const std::string_view> pieces) { PassOnAsUtf8(pieces, m_publish); }

bool HarvestWindow::LaunchHelp(unsigned topic) { return m_app.LaunchHelp(topic); }

void HarvestWindow::accept() { m_life.OnOK(); }

void HarvestWindow::reject() { m_life.OnCancel(); }

void HarvestWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_life.OnCancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_life.OnOK();
        return;
    case Qt::Key_F1:
        if (event->modifiers() == Qt::NoModifier) {
            m_life.OnHelp();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// The close box, the system menu's Close and Alt+F4.
void HarvestWindow::closeEvent(QCloseEvent* event)
{
    m_life.OnClose();
    event->accept();
}

QPoint HarvestWindow::IconOrigin(const QSize& client, const QSize& icon)
{
    return QPoint((client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2);
}

void HarvestWindow::paintEvent(QPaintEvent* event) { OnPaint(event); }

void HarvestWindow::OnPaint(QPaintEvent* event)
{
    // Only where the platform paints a minimised window itself does it get here iconic; the
    // controls paint themselves otherwise.
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QPixmap icon = OnQueryDragIcon();
    painter.drawPixmap(IconOrigin(size(), icon.size()), icon);
}

QPixmap HarvestWindow::OnQueryDragIcon() const { return m_hIcon; }

} // namespace markhaul
