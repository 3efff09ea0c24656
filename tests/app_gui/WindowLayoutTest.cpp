// Where the window and its controls sit, computed independently from the dialog font's metrics.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

#include <gtest/gtest.h>

#include "OffscreenApp.h"
#include "app/HarvestWindow.h"
#include "platform/posix/CPosixFileSystem.h"

namespace markhaul::test {
namespace {

// Pixels that stand for four horizontal and for eight vertical dialog units.
struct Metrics {
    int baseX;
    int baseY;
};

// The font's average character width and height, the width grown where the wait line would
// not fit its 160 units.
Metrics DialogMetrics(const QWidget& window)
{
    const QFontMetrics metrics(window.font());
    const int waitWidth =
        metrics.horizontalAdvance(QStringLiteral("please wait, loading and analyzing agent database"));
    const int fitting = static_cast<int>(std::ceil(waitWidth * 4 / 160.0));
    return {std::max(metrics.averageCharWidth(), fitting), metrics.height()};
}

// Each edge rounded on its own: a horizontal unit is a quarter, a vertical one an eighth.
QRect Pixels(const Metrics& m, int x, int y, int w, int h)
{
    const auto px = [&](int units) { return static_cast<int>(std::lround(units * m.baseX / 4.0)); };
    const auto py = [&](int units) { return static_cast<int>(std::lround(units * m.baseY / 8.0)); };
    // A QRect made from two points includes both, hence the -1. With a baseX of 7, x 5 and w 160
    // run from 8.75 to 288.75, rounded to 9 and 289, so the rectangle covers pixels 9 to 288 and
    // is 280 wide.
    return QRect(QPoint(px(x), py(y)), QPoint(px(x + w) - 1, py(y + h) - 1));
}

// A window for each test on the one shared application. The application comes first among the
// members, as no widget may be made before it exists.
class WindowLayout : public ::testing::Test {
protected:
    // Runs after the members are built, so the window already exists when the earlier test's boxes
    // and hook are forgotten.
    void SetUp() override { OffscreenApp::Reset(); }

    CHarvestApp& app = OffscreenApp::Get();
    CPosixFileSystem fileSystem;
    HarvestWindow window{app, fileSystem, [](std::span<const std::string_view>) {}};
};

TEST_F(WindowLayout, ControlsSitWhereTheirDialogUnitsPutThem)
{
    const Metrics m = DialogMetrics(window);
    // A base of zero would make the expected rectangles empty and the comparisons below worthless.
    ASSERT_GT(m.baseX, 0);
    ASSERT_GT(m.baseY, 0);

    const QSize client = Pixels(m, 0, 0, 202, 76).size();
    EXPECT_EQ(window.size(), client);
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);

    const struct {
        const char* objectName;
        QRect expected;
    } controls[] = {
        {"IDC_PROGRESS", Pixels(m, 0, 20, 200, 14)},
        {"IDI_APPICON", Pixels(m, 0, 55, 21, 20)},
        {"IDC_ABOUT", Pixels(m, 30, 15, 170, 60)},
        {"IDC_WAIT", Pixels(m, 5, 5, 160, 8)},
    };
    for (const auto& control : controls) {
        const QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(control.objectName));
        ASSERT_NE(widget, nullptr) << control.objectName;
        EXPECT_EQ(widget->geometry(), control.expected) << control.objectName;
        // With no control able to take the focus, key presses such as Escape and F1 go to the
        // window itself.
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << control.objectName;
    }
}

TEST_F(WindowLayout, ShowsCentredWithTheWaitLineAndNoProgressBar)
{
    // Looked at before any event is processed, so before the start timer can fire.
    window.Start();

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = window.frameGeometry().center() - screen.center();
    // One pixel of slack, as the centre of an even width or height falls between two pixels and is
    // rounded.
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Markhaul"));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window) << "a normal window gets a taskbar entry";
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());

    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    // The number is kept as a dynamic property, as a Qt widget has no control number of its own.
    EXPECT_EQ(bar->property("controlId").toInt(), 1000);

    const auto* wait = window.findChild<QLabel*>(QStringLiteral("IDC_WAIT"));
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), QStringLiteral("please wait, loading and analyzing agent database"));
    EXPECT_LE(wait->sizeHint().width(), wait->width()) << "the wait line is cut off";

    const auto* icon = window.findChild<QLabel*>(QStringLiteral("IDI_APPICON"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    // Escape ends the window's life at once, so the test leaves no run behind.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.Life().HasEnded());
}

// Checks the box's frame and size first, then the text as a reader sees it.
TEST_F(WindowLayout, AboutTextFitsItsSunkenBoxWithTheAddressTwoTabsIn)
{
    const auto* about = window.findChild<QLabel*>(QStringLiteral("IDC_ABOUT"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->frameShape(), QFrame::Panel);
    EXPECT_EQ(about->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(about->wordWrap());
    EXPECT_TRUE(about->alignment() & Qt::AlignLeft);
    EXPECT_LE(about->heightForWidth(about->width()), about->height()) << "the text would be cut off";

    QTextDocument shown;
    // Parsed as HTML, so that lines and indents are compared as shown and the markup itself may
    // change.
    shown.setHtml(about->text());
    // Four fixed lines and one closing sentence. The loop below steps through the blocks without
    // checking that there is a next one, so their count must hold first.
    ASSERT_EQ(shown.blockCount(), 5);
    // A tab is eight average characters: with a baseX of 7 it is 56 pixels, which puts the address
    // at 112.
    const int tab = 8 * DialogMetrics(window).baseX;
    const struct {
        QString text;
        int indent;
    } lines[] = {
        {QStringLiteral("Markhaul 2001"), 0},
        {QString(QChar::Nbsp), 0},
        {QStringLiteral("written by the Markhaul developers"), 0},
        {QStringLiteral("dev@markhaul.example.org"), 2 * tab},
    };
    QTextBlock block = shown.begin();
    for (const auto& line : lines) {
        EXPECT_EQ(block.text(), line.text);
        EXPECT_EQ(block.blockFormat().leftMargin(), line.indent) << line.text.toStdString();
        block = block.next();
    }
    // After four steps this is the fifth block. Only its key words are looked for, so its wording
    // is free to change.
    const QString sentence = block.text();
    for (const char* part : {"marked articles", "clipboard", "news provider", "web"})
        EXPECT_TRUE(sentence.contains(QLatin1String(part))) << part;
}

} // namespace
} // namespace markhaul::test

namespace markhaul::test {
namespace {

// The expected origins follow (client - icon + 1) / 2, cut towards zero. A client 160 wide gives
// 129 / 2 = 64. A client 20 wide gives -11 / 2 = -5, where rounding down would give -6, so the two
// small clients are the ones that tell the roundings apart.
TEST(MinimisedIcon, IsCentredWithTruncatingDivision)
{
    struct Case {
        QSize client;
        QSize icon;
        QPoint origin;
    };
    const Case cases[] = {
        {{160, 40}, {32, 32}, {64, 4}}, {{20, 40}, {32, 32}, {-5, 4}},  {{33, 33}, {32, 32}, {1, 1}},
        {{32, 32}, {32, 32}, {0, 0}},   {{0, 0}, {32, 32}, {-15, -15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarvestWindow::IconOrigin(c.client, c.icon), c.origin)
            << c.client.width() << "x" << c.client.height();
}

} // namespace
} // namespace markhaul::test
