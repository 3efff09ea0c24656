#include "support/RecordingHost.h"

#include <utility>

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

void RecordingHost::PublishClipboardText(std::string_view text)
{
    // One allocation: the text may run to megabytes, and every copy of it lands in fresh pages.
    std::string call = "clipboard ";
    call.reserve(call.size() + text.size());
    call.append(text);
    calls.push_back(std::move(call));
    if (onPublish)
        onPublish();
    if (!clipboardRefusal.empty())
        throw COleException(clipboardRefusal);
    clipboard = text;
}

void RecordingHost::EndDialog(DialogResult result)
{
    calls.push_back("end " + std::to_string(static_cast<int>(result)));
}

} // namespace markhaul::test
