#pragma once

#include <functional>
#include <string>
#include <vector>

#include "harvest/IHarvestHost.h"

namespace markhaul::test {

// A host that writes down every call the run makes, in order, as short strings:
// "timer 2124 100", "kill 2124", "range 0 100", "pos 20", "pump", "message ! text"
// (! exclamation, X stop), "clipboard <bytes>", "end 1".
class RecordingHost : public IHarvestHost {
public:
    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    bool PumpWaitingMessages() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void PublishClipboardText(std::string_view text) override;
    void EndDialog(DialogResult result) override;

    std::vector<std::string> calls;
    std::string clipboard;
    // Runs inside PumpWaitingMessages, as a nested event would.
    std::function<void()> onPump;
    // When set, the clipboard refuses the text with this description.
    std::string clipboardRefusal;
    // Runs inside PublishClipboardText after it wrote the call down; it may throw what a
    // desktop's host code could (std::bad_alloc, say).
    std::function<void()> onPublish;
    unsigned timerResult = 0; // 0: echo the id
};

} // namespace markhaul::test
