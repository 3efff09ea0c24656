#include "app/CHarvestApp.h"

#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QStringDecoder>
#include <QTimer>
#include <utility>

#include "app/HarvestWindow.h"
#include "clipboard/TextEncoding.h"
#include "harvest/AppIdentity.h"
#include "platform/ExecutablePath.h"

// Outside any namespace, as Qt's resource macro requires; the resources live in a static library.
static void InitMarkhaulResources() { Q_INIT_RESOURCE(markhaul); }

namespace markhaul {
namespace {

void PresentInBox(QWidget* parent, const QString& title, const QString& text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning, title, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

CHarvestApp::CHarvestApp(int& argc, char** argv) : QApplication(argc, argv), m_presenter(PresentInBox)
{
    InitMarkhaulResources();
    const std::string executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
    m_strAppName = QString::fromStdString(AppNameFromPath(executable));
    m_strHelpFile = HelpFileFromPath(executable);
    setApplicationName(m_strAppName);
    // The window's end decides when the application ends, not which windows happen to be open.
    setQuitOnLastWindowClosed(false);

    QIcon icon;
    icon.addFile(QStringLiteral(":/markhaul/markhaul-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/markhaul/markhaul-16.png"), QSize(16, 16));
    setWindowIcon(icon);
}

CHarvestApp* CHarvestApp::Instance() { return static_cast<CHarvestApp*>(QCoreApplication::instance()); }

QString CHarvestApp::DecodeMessageText(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return decoded;
    return QString::fromStdString(Windows1252ToUtf8(text));
}

void CHarvestApp::SetMessagePresenter(MessagePresenter presenter) { m_presenter = std::move(presenter); }

void CHarvestApp::ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon)
{
    // A hidden window would drag the box off with it; a box of its own stays on screen.
    QWidget* owner = parent != nullptr && parent->isVisible() ? parent : nullptr;
    m_presenter(owner, m_strAppName, DecodeMessageText(text), icon);
}

HelpRequest CHarvestApp::MakeHelpRequest(unsigned topic) const { return HelpRequest{m_strHelpFile, topic}; }

void CHarvestApp::SetHelpLauncher(HelpLauncher launcher) { m_helpLauncher = std::move(launcher); }

bool CHarvestApp::LaunchHelp(unsigned topic) const
{
    // No viewer for this help format exists here unless one is plugged in.
    return m_helpLauncher && m_helpLauncher(MakeHelpRequest(topic));
}

int CHarvestApp::Run(IFileSystem& fileSystem, const std::function<void()>& windowUp)
{
    HarvestWindow window(*this, fileSystem);
    // A zero timer fires in the loop's first turn: after the window was created and shown, and
    // before the start timer of 100 ms can start the run.
    if (windowUp)
        QTimer::singleShot(0, this, windowUp);
    window.DoModal();
    return window.Life().ExitStatus();
}

std::string CHarvestApp::ExecutablePath(const char* argv0)
{
    return OwnExecutablePath().value_or(argv0 != nullptr ? argv0 : "");
}

} // namespace markhaul
