#include "OffscreenApp.h"

#include <QByteArray>
#include <QEventLoop>
#include <QTimer>

#include "support/ScopedEnv.h"

namespace markhaul::test {
namespace {

std::vector<OffscreenApp::Box> g_boxes;
std::function<void(const OffscreenApp::Box&)> g_hook;

} // namespace

CHarvestApp& OffscreenApp::Get()
{
    static CHarvestApp* app = [] {
        SetEnvironment("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static QByteArray self = QByteArray::fromStdString(CHarvestApp::ExecutablePath(nullptr));
        static char* argv[] = {self.data(), nullptr};
        // Never destroyed: Qt must not be torn down during static destruction.
        auto* created = new CHarvestApp(argc, argv);
        created->SetMessagePresenter([](QWidget* owner, const QString& title, const QString& text, MessageIcon icon) {
            // A loop of its own, as a real box runs: a pending quit would end it at once.
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
            const Box box{title, text, icon, owner != nullptr, loop.exec() == 1};
            g_boxes.push_back(box);
            if (g_hook)
                g_hook(box);
        });
        return created;
    }();
    return *app;
}

std::vector<OffscreenApp::Box>& OffscreenApp::Boxes() { return g_boxes; }

void OffscreenApp::OnBox(std::function<void(const Box&)> hook) { g_hook = std::move(hook); }

void OffscreenApp::Reset()
{
    Get().SetHelpLauncher({});
    g_boxes.clear();
    g_hook = {};
}

} // namespace markhaul::test
