#include "support/RecordingHost.h"

#include "platform/COleException.h"

namespace markhaul::test {

unsigned RecordingHost::SetTimer(unsigned id, unsigned intervalMs)
{
    calls.push_back("timer " + std::to_string(id) + " " + std::to_string(intervalMs));
    return timerResult != 0 ? timerResult : id;
}

void RecordingHost::KillTimer(unsigned id) { calls.push_back("kill " + std::to_string(id)); }

void RecordingHost::SetProgressRange(std::uint16_t lower, std::uint16_t upper)
{
    calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
}

void RecordingHost::SetProgressPos(int position) { calls.push_back("pos " + std::to_string(position)); }

bool RecordingHost::PumpWaitingMessages()
{
    calls.push_back("pump");
    if (onPump)
        onPump();
    return true;
}

void RecordingHost::ShowMessage(const std::string& text, MessageIcon icon)
{
    calls.push_back(std::string("message ") + (icon == MessageIcon::Exclamation ? "! " : "X ") + text);
}

void RecordingHost::PublishClipboardText(const std::string& text)
{
    calls.push_back("clipboard " + text);
    if (onPublish)
        onPublish();
    if (!clipboardRefusal.empty())
        throw COleException(clipboardRefusal);
    clipboard = text;
}

void RecordingHost::EndDialog(int result) { calls.push_back("end " + std::to_string(result)); }

} // namespace markhaul::test
