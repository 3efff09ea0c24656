#pragma once

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "harvest/CWindowLife.h"
#include "harvest/IWindowSurface.h"
#include "harvest/Resource.h"

class QEventLoop;
class QFontMetrics;
class QLabel;
class QProgressBar;

namespace markhaul {

class CHarvestApp;

// The main window: a small fixed dialog that shows the wait line while the run works. It draws,
// and turns Qt's events into calls of its CWindowLife, which decides what they do.
class HarvestWindow : public QDialog, public IWindowSurface {
    Q_OBJECT

public:
    // Static text puts a tab stop every eight average characters.
    static constexpr int kTabStopChars = 8;
    static constexpr int kAboutMarginPx = 2;

    // Receives the clipboard text as UTF-8; it must make the text outlive the process.
    using Publisher = std::function<void(std::span<const std::string_view> utf8Pieces)>;

    // The run reads and writes through fileSystem.
    HarvestWindow(CHarvestApp& app, IFileSystem& fileSystem, Publisher publish = {});
    ~HarvestWindow() override;

    // Creates the native window, then initialises it: shown centred, the start timer armed and the
    // settings read.
    void Start();
    // Start(), then runs until the window ends; returns the window's result.
    int DoModal();

    CWindowLife& Life() { return m_life; }

    // The pixels of one horizontal unit times four and one vertical unit times eight: the dialog
    // font's average character width and height.
    static QSize DialogBaseUnits(const QFontMetrics& metrics);
    // Dialog units to pixels, corner by corner and rounded, for a font whose average character is
    // baseX wide and baseY high.
    static QRect MapDialogRect(const DialogRect& units, int baseX, int baseY);
    // Where a minimised window draws its icon: centred, with truncating signed division.
    static QPoint IconOrigin(const QSize& client, const QSize& icon);
    // The about text as the label shows it: one paragraph a line, leading tabs as an indent.
    static QString AboutHtml(const QString& text, int tabStopPx);

    void CentreAndShow() override;
    void Hide() override;
    void EndModalLoop() override;
    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    void PumpWaitingEvents() override;
    void ShowMessage(const std::string& text, MessageIcon icon, bool systemModal) override;
    void PublishClipboardText(std::span<const std::string_view> pieces) override;
    bool LaunchHelp(unsigned topic) override;

public slots:
    void accept() override;
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether Qt made the native window; false where the platform could not.
    virtual bool CreateNativeWindow();

private:
    static QString AboutText();
    void BuildControls();
    void OnPaint(QPaintEvent* event);
    // The image shown while a minimised window is dragged.
    QPixmap OnQueryDragIcon() const;

    CHarvestApp& m_app;
    Publisher m_publish;
    CWindowLife m_life;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pIcon = nullptr;
    QPixmap m_hIcon;
    QLabel* m_pAbout = nullptr;
    QLabel* m_pWait = nullptr;
    std::map<unsigned, int> m_timers; // our id -> Qt's timer id
    QEventLoop* m_pLoop = nullptr;
};

} // namespace markhaul
