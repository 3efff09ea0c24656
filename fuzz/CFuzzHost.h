#pragma once

#include "harvest/IHarvestHost.h"
#include "platform/CStringArray.h"

namespace markhaul::fuzz {

// The whole-run target's window: it keeps no record of the calls, only what the target checks
// (how the window was ended, and what reached the clipboard), so that a run costs no more
// than the run.
class CFuzzHost : public IHarvestHost {
public:
    // The list the clipboard is to get; compared as it is published, since the text handed over
    // lives no longer than the call.
    void Expect(const CStringArray& urls) { m_urls = &urls; }

    unsigned SetTimer(unsigned id, unsigned /*intervalMs*/) override { return id; }
    void KillTimer(unsigned /*id*/) override {}
    void SetProgressRange(std::uint16_t /*lower*/, std::uint16_t /*upper*/) override {}
    void SetProgressPos(int /*position*/) override {}
    bool PumpWaitingMessages() override { return true; }
    void ShowMessage(const std::string& /*text*/, MessageIcon /*icon*/) override {}
    void PublishClipboardText(std::span<const std::string_view> pieces) override;
    void EndDialog(DialogResult result) override;

    int Publications() const { return m_nPublications; }
    // False once a text other than the expected list was published.
    bool PublishedTheList() const { return m_bOnlyTheList; }
    int Ends() const { return m_nEnds; }
    DialogResult EndResult() const { return m_endResult; }

private:
    const CStringArray* m_urls = nullptr;
    int m_nPublications = 0;
    bool m_bOnlyTheList = true;
    int m_nEnds = 0;
    DialogResult m_endResult{};
};

} // namespace markhaul::fuzz
