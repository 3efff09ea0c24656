/*
 * Forks a child that owns CLIPBOARD_MANAGER over its own X connection and answers selection
 * requests, while the parent steers it through two pipes. The child reports by one-byte notices on
 * the first pipe: one when it is ready, one for each answered save request, and one ahead of the
 * text it was told to fetch. The second pipe carries the fetch command the other way. Notices are
 * read strictly in order and an unexpected one counts as failure, so a pending save notice must be
 * consumed with WaitForSaveRequest before FetchAndTakeOver is called.
 */
#include "CFakeClipboardManager.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace markhaul::test {

namespace {

constexpr char kReady = 'r';
constexpr char kSaveAnswered = 's';
constexpr char kFetched = 't';
constexpr char kFetchNow = 'f';

int IsSelectionNotify(Display*, XEvent* event, XPointer) { return event->type == SelectionNotify; }

// Appending zero bytes leaves the property's content as it is, yet the server still sends
// PropertyNotify, and its time is a genuine server timestamp to claim a selection with. The window
// must already select PropertyChangeMask, or the loop blocks for ever. Notices about other
// properties, such as the one FetchText uses, are dropped on the way.
Time ServerTime(Display* display, Window window)
{
    const Atom stamp = XInternAtom(display, "MARKHAUL_MANAGER_STAMP", False);
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XWindowEvent(display, window, PropertyChangeMask, &event);
    } while (event.xproperty.atom != stamp);
    return event.xproperty.time;
}

// Waits for the owner's reply without a time limit; XIfEvent leaves all other events queued for
// the main loop. An empty result stands for a refusal as well as for empty text.
std::string FetchText(Display* display, Window window, Atom clipboard, Atom utf8, Time time)
{
    const Atom property = XInternAtom(display, "MARKHAUL_MANAGER_SAVED", False);
    XConvertSelection(display, clipboard, utf8, property, window, time);
    XEvent event;
    XIfEvent(display, &event, IsSelectionNotify, nullptr);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length counts four-byte units, so LONG_MAX / 4 asks for the whole value without
    // overflowing a long. True deletes the property once it has been read in full.
    if (event.xselection.property != None &&
        XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

void WriteAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = write(fd, bytes, size);
        if (sent <= 0)
            return;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// One deadline covers the whole read: with a limit of 5000 ms, bytes that arrive after 3000 ms
// leave 2000 ms for the rest. End of file fails at once, which is how a dead child shows before
// the limit. A size of zero succeeds without waiting.
bool ReadAll(int fd, char* bytes, std::size_t size, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1)
            return false;
        const ssize_t got = read(fd, bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

[[noreturn]] void RunManager(CFakeClipboardManager::Answer answer, int notices, int commands)
{
    using Answer = CFakeClipboardManager::Answer;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        _exit(1);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSetSelectionOwner(display, manager, window, ServerTime(display, window));
    // The server must have processed the ownership before the parent hears that the manager is
    // ready; otherwise a client started right afterwards could find no manager.
    XSync(display, False);
    WriteAll(notices, &kReady, 1);

    std::string saved;
    bool ownsClipboard = false;
    const auto takeClipboard = [&] {
        XSetSelectionOwner(display, clipboard, window, ServerTime(display, window));
        // The server ignores a claim whose time is older than the last ownership change, so the
        // result is read back instead of assumed.
        ownsClipboard = XGetSelectionOwner(display, clipboard) == window;
        XSync(display, False);
    };
    Time saveRequestedAt = CurrentTime;
    for (;;) {
        // Xlib may already hold events in its own queue, where poll on the socket cannot see them.
        // Sleeping before the queue is empty could leave a request unanswered.
        if (XPending(display) == 0) {
            pollfd wait[] = {{ConnectionNumber(display), POLLIN, 0}, {commands, POLLIN, 0}};
            poll(wait, 2, -1);
            char command = 0;
            if ((wait[1].revents & POLLIN) != 0 && read(commands, &command, 1) == 1 && command == kFetchNow) {
                saved = FetchText(display, window, clipboard, utf8, saveRequestedAt);
                // Takes over before reporting, so the clipboard has changed hands by the time
                // FetchAndTakeOver returns.
                takeClipboard();
                const auto size = static_cast<std::uint32_t>(saved.size());
                // The text travels as a notice, a four-byte size and the bytes: "abc" takes 1 + 4
                // + 3 = 8 bytes.
                WriteAll(notices, &kFetched, 1);
                WriteAll(notices, reinterpret_cast<const char*>(&size), sizeof size);
                WriteAll(notices, saved.data(), saved.size());
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None means refusal, and it stands unless a branch below fills in the property.
        reply.xselection.property = None;
        const bool saveRequest = request.selection == manager && request.target == saveTargets;
        if (saveRequest) {
            saveRequestedAt = request.time;
            // Fetches before confirming, so the client that asked for the save must serve its
            // clipboard while it still waits for this reply.
            if (answer == Answer::Saves)
                saved = FetchText(display, window, clipboard, utf8, request.time);
            if (answer != Answer::Refuses)
                reply.xselection.property = request.property;
        } else if (request.selection == clipboard && ownsClipboard && request.target == utf8) {
            // The data has to be on the requestor's window before SelectionNotify goes out, since
            // that event tells the requestor to read it.
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XSync(display, False);
        // Comes after the reply but before the notice: the client is sent its confirmation first,
        // and when WaitForSaveRequest returns the takeover has been attempted.
        if (saveRequest && answer == Answer::Saves)
            takeClipboard();
        if (saveRequest)
            WriteAll(notices, &kSaveAnswered, 1);
    }
}

bool ReadNotice(int fd, char expected, std::chrono::milliseconds limit)
{
    char notice = 0;
    return ReadAll(fd, &notice, 1, limit) && notice == expected;
}

} // namespace

CFakeClipboardManager::CFakeClipboardManager(Answer answer)
{
    int notices[2];
    int commands[2];
    if (pipe2(notices, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe for the fake clipboard manager");
    m_pid = fork();
    if (m_pid == 0) {
        close(notices[0]);
        close(commands[1]);
        RunManager(answer, notices[1], commands[0]);
    }
    // With the child's ends closed here, the child holds the writing end of the notices, and its
    // death reads as end of file.
    close(notices[1]);
    close(commands[0]);
    m_notices = notices[0];
    m_commands = commands[1];
    if (m_pid < 0 || !ReadNotice(m_notices, kReady, std::chrono::seconds(5)))
        throw std::runtime_error("the fake clipboard manager did not start");
}

CFakeClipboardManager::~CFakeClipboardManager()
{
    if (m_pid > 0) {
        // The child's loop has no way out, so it is killed; waitpid then reaps it. Its X
        // connection closes with it, and the server drops the selections it owned.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_notices >= 0)
        close(m_notices);
    if (m_commands >= 0)
        close(m_commands);
}

bool CFakeClipboardManager::WaitForSaveRequest(std::chrono::milliseconds limit)
{
    return ReadNotice(m_notices, kSaveAnswered, limit);
}

// The limit applies to each of the three reads separately, so a limit of 1000 ms can add up to
// about 3000 ms. Empty text comes back as an empty string, distinct from the nullopt of a failure.
std::optional<std::string> CFakeClipboardManager::FetchAndTakeOver(std::chrono::milliseconds limit)
{
    WriteAll(m_commands, &kFetchNow, 1);
    std::uint32_t size = 0;
    if (!ReadNotice(m_notices, kFetched, limit) ||
        !ReadAll(m_notices, reinterpret_cast<char*>(&size), sizeof size, limit))
        return std::nullopt;
    std::string text(size, '\0');
    if (!ReadAll(m_notices, text.data(), text.size(), limit))
        return std::nullopt;
    return text;
}

} // namespace markhaul::test
