// Deciding between the window and the terminal, and the names derived from the executable.
#include "app/FrontEnd.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "OffscreenApp.h"
#include "app/CHarvestApp.h"
#include "harvest/AppIdentity.h"

namespace markhaul::test {
namespace {

// Holds no "wayland": a row that should find that plugin adds it through With, and
// wayland_without_plugin relies on its absence.
const std::set<std::string> kDebianPlugins{"xcb", "offscreen", "minimal", "vnc", "linuxfb", "eglfs"};

// One row: what the surroundings offer, then the four results expected from ChooseFrontEnd. The
// rows fill it by position, so a field added or moved here shifts the meaning of their values.
struct FrontEndCase {
    const char* name;
    // A name left out is an unset variable, an empty value is one set to nothing; nothing_set and
    // empty_display expect the same refusal for both.
    std::map<std::string, std::string> env;
    // Displays that answer, compared as whole strings: DISPLAY=:5 with {":0"} here counts as
    // unreachable.
    std::set<std::string> x11Up;
    std::set<std::string> waylandUp;
    std::set<std::string> plugins;
    bool window;
    // The platform the choice must name itself. Of the rows, only wayland_only expects one;
    // wayland_requested, where QT_QPA_PLATFORM already says wayland, expects nullopt.
    std::optional<std::string> platform;
    // Empty in the rows that expect a window, the full text of the refusal in the others.
    std::string reason;
    std::string display; // what the start waits on, named in the watchdog's message
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// object's bytes.
void PrintTo(const FrontEndCase& c, std::ostream* os) { *os << c.name; }

class FrontEndChoiceTest : public ::testing::TestWithParam<FrontEndCase> {};

// ChooseFrontEnd asks about its surroundings through callbacks, and here each answers from the row
// alone, so the result does not depend on the display, variables or plugins of the machine that
// runs the test.
TEST_P(FrontEndChoiceTest, PicksTheWindowOnlyWhereQtCanStart)
{
    const FrontEndCase& c = GetParam();
    FrontEndSurroundings around;
    around.env = [&](const char* name) -> std::optional<std::string> {
        const auto it = c.env.find(name);
        return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // empty_display lists the empty string as reachable, so that row passes only if an empty
    // DISPLAY is refused whatever this answers.
    around.x11Reachable = [&](const std::string& display) { return c.x11Up.count(display) != 0; };
    around.waylandReachable = [&](const std::string& socket) { return c.waylandUp.count(socket) != 0; };
    around.pluginInstalled = [&](const std::string& platform) { return c.plugins.count(platform) != 0; };

    const FrontEndChoice choice = ChooseFrontEnd(around);
    EXPECT_EQ(choice.window, c.window);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.noDisplayReason, c.reason);
    EXPECT_EQ(choice.display, c.display);
}

// plugins is a copy, so the caller's set, kDebianPlugins in the rows, keeps its contents for the
// others.
std::set<std::string> With(std::set<std::string> plugins, const std::string& extra)
{
    plugins.insert(extra);
    return plugins;
}

// One case a row reads better than one field a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontEndChoiceTest,
    ::testing::Values(
        FrontEndCase{"x11_reachable", {{"DISPLAY", ":0"}}, {":0"}, {}, kDebianPlugins, true, std::nullopt, "", "the X display :0"},
        FrontEndCase{"nothing_set", {}, {}, {}, kDebianPlugins, false, std::nullopt, "DISPLAY is not set", ""},
        FrontEndCase{"empty_display", {{"DISPLAY", ""}}, {""}, {}, kDebianPlugins, false, std::nullopt,
                     "DISPLAY is not set", ""},
        FrontEndCase{"x11_unreachable", {{"DISPLAY", ":5"}}, {":0"}, {}, kDebianPlugins, false, std::nullopt,
                     "cannot connect to the X display :5", ""},
        FrontEndCase{"xcb_plugin_missing", {{"DISPLAY", ":0"}}, {":0"}, {}, {"offscreen"}, false, std::nullopt,
                     "Qt's xcb platform plugin is not installed", ""},
        FrontEndCase{"offscreen_requested", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, {}, kDebianPlugins, true,
                     std::nullopt, "", ""},
        FrontEndCase{"offscreen_with_options", {{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}}, {}, {},
                     kDebianPlugins, true, std::nullopt, "", ""},
        FrontEndCase{"xcb_requested_without_display", {{"QT_QPA_PLATFORM", "xcb"}}, {}, {}, kDebianPlugins, false,
                     std::nullopt, "QT_QPA_PLATFORM is xcb, and DISPLAY is not set", ""},
        FrontEndCase{"xcb_requested_with_display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {":1"}, {},
                     kDebianPlugins, true, std::nullopt, "", "the X display :1"},
        FrontEndCase{"fallback_list_reaches_offscreen", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, {},
                     kDebianPlugins, true, std::nullopt, "", ""},
        FrontEndCase{"unknown_platform", {{"QT_QPA_PLATFORM", "nosuch"}, {"DISPLAY", ":0"}}, {":0"}, {},
                     kDebianPlugins, false, std::nullopt, "QT_QPA_PLATFORM is nosuch, and cannot connect to the X display :0", ""},
        FrontEndCase{"wayland_only", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, {"wayland-0"},
                     With(kDebianPlugins, "wayland"), true, "wayland", "", "the Wayland display wayland-0"},
        FrontEndCase{"wayland_without_plugin", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, {"wayland-0"}, kDebianPlugins,
                     false, std::nullopt, "DISPLAY is not set, and Qt's Wayland platform plugin is not installed", ""},
        FrontEndCase{"wayland_socket_dead", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, {}, With(kDebianPlugins, "wayland"),
                     false, std::nullopt, "DISPLAY is not set, and cannot connect to the Wayland display wayland-0", ""},
        FrontEndCase{"wayland_requested", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                     {":0"}, {"wayland-1"}, With(kDebianPlugins, "wayland"), true, std::nullopt, "",
                     "the Wayland display wayland-1"},
        FrontEndCase{"x11_before_wayland", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {":0"},
                     {"wayland-0"}, With(kDebianPlugins, "wayland"), true, std::nullopt, "", "the X display :0"}),
    [](const ::testing::TestParamInfo<FrontEndCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ExecutableNames, AppNameAndHelpFileComeFromTheExecutablesPath)
{
    // The second path has a dot in its directory too: just the one in the last component starts
    // the extension, which the name drops and .HLP replaces. For an empty path the name falls back
    // to Markhaul, while the help file is a bare .HLP.
    const struct {
        std::string path;
        std::string appName;
        std::string helpFile;
    } cases[] = {
        {"/usr/bin/Markhaul", "Markhaul", "/usr/bin/Markhaul.HLP"},
        {"/opt/mark.haul/Markhaul.exe", "Markhaul", "/opt/mark.haul/Markhaul.HLP"},
        {"Renamed.bin", "Renamed", "Renamed.HLP"},
        {"", "Markhaul", ".HLP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppNameFromPath(c.path), c.appName) << c.path;
        EXPECT_EQ(HelpFileFromPath(c.path), c.helpFile) << c.path;
    }
}

TEST(ExecutableNames, TheRunningApplicationIsNamedAfterItsExecutable)
{
    const CHarvestApp& app = OffscreenApp::Get();
    EXPECT_EQ(app.AppName(), QStringLiteral("markhaul_app_gui_tests"));
    EXPECT_EQ(app.applicationName(), app.AppName());
    // Appending .HLP to the whole file name fits an executable without an extension; where there
    // is one, as in the table above, .HLP takes its place.
    EXPECT_EQ(app.HelpFilePath(), QCoreApplication::applicationFilePath().toStdString() + ".HLP");
}

TEST(MessageText, HostTextIsUtf8AndNewsreaderBytesAreWindows1252)
{
    // The second row's C3 A4 is valid UTF-8 for one letter. In the third, E4 would open a
    // three-byte UTF-8 sequence but an r follows, so the text is read as Windows-1252, where E4 is
    // that same letter. Its 80 tells Windows-1252, which has the euro sign there, from Latin-1,
    // which has a control character.
    const struct {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"/tmp/b\xC3\xA4r/0000002A.idx", QStringLiteral("/tmp/b\u00E4r/0000002A.idx")},
        {"alt.b\xE4ren \x80", QStringLiteral("alt.b\u00E4ren \u20AC")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHarvestApp::DecodeMessageText(c.bytes), c.shown) << c.bytes;
}

} // namespace
} // namespace markhaul::test
