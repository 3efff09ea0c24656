#include "CFakeClipboardManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace markhaul::test {

namespace {

constexpr char kReady = 'r';
constexpr char kSaveAnswered = 's';

int IsSelectionNotify(Display*, XEvent* event, XPointer)
{
    return event->type == SelectionNotify;
}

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
    if (event.xselection.property != None &&
        XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

[[noreturn]] void RunManager(CFakeClipboardManager::Answer answer, int notices)
{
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
    XSync(display, False);
    [[maybe_unused]] ssize_t ignored = write(notices, &kReady, 1);

    std::string saved;
    bool haveSaved = false;
    bool ownsClipboard = false;
    for (;;) {
        // Like a real manager, it takes the clipboard only once the owner it saved from is gone.
        if (haveSaved && !ownsClipboard && XGetSelectionOwner(display, clipboard) == None) {
            XSetSelectionOwner(display, clipboard, window, ServerTime(display, window));
            ownsClipboard = XGetSelectionOwner(display, clipboard) == window;
        }
        if (XPending(display) == 0) {
            pollfd wait{ConnectionNumber(display), POLLIN, 0};
            poll(&wait, 1, 10);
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
        reply.xselection.property = None;
        bool answeredSave = false;
        if (request.selection == manager && request.target == saveTargets) {
            if (answer == CFakeClipboardManager::Answer::Saves) {
                saved = FetchText(display, window, clipboard, utf8, request.time);
                haveSaved = true;
                reply.xselection.property = request.property;
            }
            answeredSave = true;
        } else if (request.selection == clipboard && ownsClipboard && request.target == utf8) {
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XSync(display, False);
        if (answeredSave)
            ignored = write(notices, &kSaveAnswered, 1);
    }
}

bool ReadNotice(int fd, char expected, std::chrono::milliseconds limit)
{
    pollfd wait{fd, POLLIN, 0};
    char notice = 0;
    return poll(&wait, 1, static_cast<int>(limit.count())) == 1 && read(fd, &notice, 1) == 1 && notice == expected;
}

} // namespace

CFakeClipboardManager::CFakeClipboardManager(Answer answer)
{
    int notices[2];
    if (pipe2(notices, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe for the fake clipboard manager");
    m_pid = fork();
    if (m_pid == 0) {
        close(notices[0]);
        RunManager(answer, notices[1]);
    }
    close(notices[1]);
    m_notices = notices[0];
    if (m_pid < 0 || !ReadNotice(m_notices, kReady, std::chrono::seconds(5)))
        throw std::runtime_error("the fake clipboard manager did not start");
}

CFakeClipboardManager::~CFakeClipboardManager()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_notices >= 0)
        close(m_notices);
}

bool CFakeClipboardManager::WaitForSaveRequest(std::chrono::milliseconds limit)
{
    return ReadNotice(m_notices, kSaveAnswered, limit);
}

} // namespace markhaul::test
