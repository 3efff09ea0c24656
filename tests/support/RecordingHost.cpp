/*
 * Turns each host or surface call into a line of text, and lets a test step in at chosen points.
 * Every override goes through Record first, so the line is there even when the call then throws or
 * a hook runs further calls. Results handed back to the caller come from fields the test sets
 * beforehand, apart from the pump's constant true.
 */
#include "support/RecordingHost.h"

#include <string_view>
#include <utility>

#include "platform/CException.h"
#include "platform/COleException.h"

namespace markhaul::test {

void RecordingHost::Record(std::string call)
{
    // Compared before the move below empties the argument. An empty failAt has to be ruled out,
    // since every string starts with it.
    const bool fails = !failAt.empty() && call.starts_with(failAt);
    calls.push_back(std::move(call));
    if (fails) {
        // Cleared before the throw, so a single call fails and the calls made while handling the
        // failure go through.
        failAt.clear();
        throw CException("surface failed");
    }
}

unsigned RecordingHost::SetTimer(unsigned id, unsigned intervalMs)
{
    Record("timer " + std::to_string(id) + " " + std::to_string(intervalMs));
    return timerResult.value_or(id);
}

void RecordingHost::KillTimer(unsigned id) { Record("kill " + std::to_string(id)); }

void RecordingHost::SetProgressRange(std::uint16_t lower, std::uint16_t upper)
{
    Record("range " + std::to_string(lower) + " " + std::to_string(upper));
}

void RecordingHost::SetProgressPos(int position) { Record("pos " + std::to_string(position)); }

bool RecordingHost::PumpWaitingMessages()
{
    // Both pump calls share this path, so they leave the same "pump" line and run the same hook.
    PumpWaitingEvents();
    return true;
}

void RecordingHost::PumpWaitingEvents()
{
    Record("pump");
    if (onPump)
        onPump();
}

void RecordingHost::ShowMessage(const std::string& text, MessageIcon icon) { ShowMessage(text, icon, false); }

void RecordingHost::ShowMessage(const std::string& text, MessageIcon icon, bool systemModal)
{
    std::string mark = icon == MessageIcon::Exclamation ? "!" : "X";
    // Doubles the mark: "!" becomes "!!" and "X" becomes "XX".
    if (systemModal)
        mark += mark;
    Record("message " + mark + " " + text);
    if (onMessage)
        onMessage();
}

void RecordingHost::PublishClipboardText(std::span<const std::string_view> pieces)
{
    // One allocation: the text may run to megabytes, and every copy of it lands in fresh pages.
    constexpr std::string_view kCall = "clipboard ";
    std::size_t length = kCall.size();
    for (std::string_view piece : pieces)
        length += piece.size();
    std::string call;
    call.reserve(length);
    call.append(kCall);
    for (std::string_view piece : pieces)
        call.append(piece);
    // The index is taken before the call is added, because the hook below may add more calls
    // behind it; the last entry need not be this one by then.
    const std::size_t at = calls.size();
    Record(std::move(call));
    if (onPublish)
        onPublish();
    if (!clipboardRefusal.empty())
        throw COleException(clipboardRefusal);
    // Reached only if neither the hook nor the refusal threw, so a failed publish leaves the
    // earlier clipboard text in place.
    clipboard = std::string_view(calls[at]).substr(kCall.size());
}

std::string Joined(std::span<const std::string_view> pieces)
{
    std::string text;
    for (std::string_view piece : pieces)
        text += piece;
    return text;
}

void RecordingHost::EndDialog(DialogResult result) { Record("end " + std::to_string(static_cast<int>(result))); }

void RecordingHost::CentreAndShow() { Record("show"); }

void RecordingHost::Hide() { Record("hide"); }

void RecordingHost::EndModalLoop() { Record("end loop"); }

bool RecordingHost::LaunchHelp(unsigned topic)
{
    Record("help " + std::to_string(topic));
    return helpTaken;
}

} // namespace markhaul::test
