#pragma once

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <map>
#include <string>

#include "harvest/CHarvestDlg.h"
#include "harvest/IHarvestHost.h"
#include "harvest/Resource.h"

class QEventLoop;
class QFontMetrics;
class QLabel;
class QProgressBar;

namespace markhaul {

class CHarvestApp;

// The main window: a small fixed dialog that shows the wait line while its CHarvestDlg runs the
// harvest, and the host that run talks to.
class HarvestWindow : public QDialog, public IHarvestHost {
    Q_OBJECT

public:
    // Static text puts a tab stop every eight average characters.
    static constexpr int TAB_STOP_CHARS = 8;
    static constexpr int ABOUT_MARGIN_PX = 2;

    // Receives the clipboard text as UTF-8; it must make the text outlive the process.
    using Publisher = std::function<void(std::string_view utf8Text)>;

    // The run reads and writes through fileSystem.
    HarvestWindow(CHarvestApp& app, IFileSystem& fileSystem, Publisher publish = {});
    ~HarvestWindow() override;

    // Centres and shows the window, then lets the dialog arm its start timer and read its settings.
    void Start();
    // Start(), then runs until the window ends; returns the EndDialog result.
    int DoModal();

    CHarvestDlg& Dialog() { return m_dlg; }
    bool HasEnded() const { return m_bEnded; }
    int Result() const { return m_nResult; }
    // A failure reached the exception boundary and was reported.
    bool FailureReported() const { return m_bFailureReported; }
    // The process's exit status once the window has ended.
    int ExitStatus() const { return m_dlg.ExitStatus(m_bFailureReported); }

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

    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    bool PumpWaitingMessages() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void PublishClipboardText(std::string_view text) override;
    void EndDialog(DialogResult result) override;

public slots:
    void accept() override;
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString AboutText();
    void BuildControls();
    void CentreOnPrimaryScreen();
    void OnOK();
    void OnCancel();
    void OnHelp();
    void OnClose();
    void OnPaint(QPaintEvent* event);
    // The image shown while a minimised window is dragged.
    QPixmap OnQueryDragIcon() const;
    void Guarded(const std::function<void()>& handler);

    CHarvestApp& m_app;
    Publisher m_publish;
    CHarvestDlg m_dlg;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pIcon = nullptr;
    QPixmap m_hIcon;
    QLabel* m_pAbout = nullptr;
    QLabel* m_pWait = nullptr;
    std::map<unsigned, int> m_timers; // our id -> Qt's timer id
    QEventLoop* m_pLoop = nullptr;
    int m_nHandlerDepth = 0;
    bool m_bQuitRequested = false;
    bool m_bEnded = false;
    int m_nResult = 0;
    bool m_bFailureReported = false;
};

} // namespace markhaul
