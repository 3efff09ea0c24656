#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/IHarvestHost.h"
#include "harvest/IWindowSurface.h"

namespace markhaul::test {

// The run's host and the window's surface at once, writing down every call in order as short
// strings: "timer 2124 100", "kill 2124", "range 0 100", "pos 20", "pump",
// "message ! text" (! exclamation, X stop; "!!" or "XX" system-modal), "clipboard <bytes>",
// "end 1"; and from the surface "show", "hide", "end loop", "help 131174".
class RecordingHost : public IHarvestHost, public IWindowSurface {
public:
    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    bool PumpWaitingMessages() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void PublishClipboardText(std::span<const std::string_view> pieces) override;
    void EndDialog(DialogResult result) override;

    void CentreAndShow() override;
    void Hide() override;
    void EndModalLoop() override;
    void PumpWaitingEvents() override;
    void ShowMessage(const std::string& text, MessageIcon icon, bool systemModal) override;
    bool LaunchHelp(unsigned topic) override;

    std::vector<std::string> calls;
    std::string clipboard;
    // Runs inside PumpWaitingMessages, as a nested event would.
    std::function<void()> onPump;
    // Runs inside ShowMessage while the box is open, as the box's own loop would run events.
    std::function<void()> onMessage;
    // When set, the clipboard refuses the text with this description.
    std::string clipboardRefusal;
    // Runs inside PublishClipboardText after it wrote the call down; it may throw what a
    // desktop's host code could (std::bad_alloc, say).
    std::function<void()> onPublish;
    std::optional<unsigned> timerResult; // nullopt: echo the id
    bool helpTaken = false;
    // The first call that starts with this, once written down, throws CException("surface failed").
    std::string failAt;

private:
    void Record(std::string call);
};

// Text handed over in pieces, put together.
std::string Joined(std::span<const std::string_view> pieces);

} // namespace markhaul::test
