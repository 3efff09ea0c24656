#include "keeper/CSelectionOwner.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include "clipboard/TextEncoding.h"

namespace markhaul::keeper {

namespace {

// A requestor that stops deleting INCR pieces for this long is abandoned; the others go on.
constexpr auto kStalledTransferLimit = std::chrono::seconds(5);

// Room for the ChangeProperty request header within one request.
constexpr std::size_t kRequestHeaderBytes = 64;

int IgnoreProtocolError(Display*, XErrorEvent*)
{
    // Requestors may vanish mid-conversation; a BadWindow for them must not end the keeper.
    return 0;
}

int ExitOnConnectionLoss(Display*)
{
    // The server is gone and with it the selection: nothing is left to serve.
    _exit(0);
}

// X timestamps wrap after 49 days, so "not before" is decided on the 32-bit difference.
bool NotBefore(Time time, Time since)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(time) - static_cast<std::uint32_t>(since)) >= 0;
}

} // namespace

CSelectionOwner::CSelectionOwner(std::string utf8) : m_text(std::move(utf8)), m_utf8(m_text), m_bAscii(IsAscii(m_utf8))
{
}

std::string_view CSelectionOwner::Latin1()
{
    if (m_bAscii)
        return m_utf8;
    if (!m_bLatin1Ready) {
        m_latin1 = Latin1FromUtf8(m_utf8);
        m_bLatin1Ready = true;
    }
    return m_latin1;
}

CSelectionOwner::~CSelectionOwner()
{
    if (m_display == nullptr)
        return;
    if (m_window != None)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

void CSelectionOwner::Connect()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        throw std::runtime_error("no display (DISPLAY is not set)");
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr)
        throw std::runtime_error(std::string("cannot open display \"") + name + "\"");
    XSetErrorHandler(IgnoreProtocolError);
    XSetIOErrorHandler(ExitOnConnectionLoss);

    const char* names[] = {"CLIPBOARD",
                           "CLIPBOARD_MANAGER",
                           "SAVE_TARGETS",
                           "TARGETS",
                           "MULTIPLE",
                           "TIMESTAMP",
                           "INCR",
                           "TEXT",
                           "UTF8_STRING",
                           "text/plain;charset=utf-8",
                           "_MARKHAUL_STAMP",
                           "_MARKHAUL_SAVE_TARGETS"};
    Atom interned[std::size(names)];
    XInternAtoms(m_display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, interned);
    m_atoms = {interned[0], interned[1], interned[2], interned[3], interned[4],  interned[5],
               interned[6], interned[7], interned[8], interned[9], interned[10], interned[11]};
    static_assert(sizeof(Atoms) == sizeof interned, "one name per atom");

    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(m_display, m_window, PropertyChangeMask);
    // CurrentTime would let a later, slower request of ours steal the selection back from the
    // user's next copy; a server timestamp orders us correctly against every other client.
    m_ownedSince = FetchServerTime();
}

void CSelectionOwner::Acquire()
{
    XSetSelectionOwner(m_display, m_atoms.clipboard, m_window, m_ownedSince);
    if (XGetSelectionOwner(m_display, m_atoms.clipboard) != m_window)
        throw std::runtime_error("the X server did not grant ownership of CLIPBOARD");
    m_ownsSelection = true;

    // Larger replies go INCR even where BIG-REQUESTS would take them whole, so that no
    // requestor is handed a multi-megabyte property and every server takes the same path.
    m_chunkBytes = static_cast<std::size_t>(XMaxRequestSize(m_display)) * 4 - kRequestHeaderBytes;
}

Time CSelectionOwner::FetchServerTime()
{
    XChangeProperty(m_display, m_window, m_atoms.stampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
    } while (event.xproperty.atom != m_atoms.stampProperty);
    return event.xproperty.time;
}

void CSelectionOwner::Serve()
{
    RequestHandover();
    const int connection = ConnectionNumber(m_display);
    while (!Finished()) {
        while (!Finished() && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            Dispatch(event);
        }
        if (Finished())
            break;
        pollfd wait{connection, POLLIN, 0};
        poll(&wait, 1, MillisecondsToNextDeadline());
        DropExpiredTransfers();
    }
}

bool CSelectionOwner::Finished() const
{
    // A paste already under way is finished even after the selection moved on, as ICCCM asks;
    // the stall limit bounds how long that can take.
    return !m_ownsSelection && m_transfers.empty();
}

void CSelectionOwner::RequestHandover()
{
    // Only a hint to a clipboard manager: some confirm SAVE_TARGETS before they have fetched
    // anything, so the keeper serves on until one of them, or anyone, takes CLIPBOARD over.
    if (XGetSelectionOwner(m_display, m_atoms.clipboardManager) == None)
        return;
    const Atom saved[] = {m_atoms.utf8String, m_atoms.textPlainUtf8, XA_STRING};
    XChangeProperty(m_display, m_window, m_atoms.saveProperty, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved), static_cast<int>(std::size(saved)));
    XConvertSelection(m_display, m_atoms.clipboardManager, m_atoms.saveTargets, m_atoms.saveProperty, m_window,
                      m_ownedSince);
    XFlush(m_display);
}

void CSelectionOwner::Dispatch(const XEvent& event)
{
    switch (event.type) {
    case SelectionClear:
        if (event.xselectionclear.selection == m_atoms.clipboard)
            m_ownsSelection = false;
        break;
    case SelectionRequest:
        OnSelectionRequest(event.xselectionrequest);
        break;
    case PropertyNotify:
        OnPropertyNotify(event.xproperty);
        break;
    default:
        break;
    }
}

void CSelectionOwner::OnSelectionRequest(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m_display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    // Requestors older than ICCCM 2.0 name no property and expect the target's name to be used.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = m_ownsSelection && request.selection == m_atoms.clipboard &&
                      (request.time == CurrentTime || NotBefore(request.time, m_ownedSince));
    if (ours) {
        const bool converted = request.target == m_atoms.multiple
                                   ? request.property != None && ConvertMultiple(request.requestor, property)
                                   : Convert(request.requestor, request.target, property);
        if (converted)
            reply.xselection.property = property;
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

bool CSelectionOwner::Convert(Window requestor, Atom target, Atom property)
{
    if (target == m_atoms.targets) {
        const Atom offered[] = {m_atoms.targets,       m_atoms.timestamp, m_atoms.multiple, m_atoms.utf8String,
                                m_atoms.textPlainUtf8, XA_STRING,         m_atoms.text};
        XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
    } else if (target == m_atoms.timestamp) {
        const long stamp = static_cast<long>(m_ownedSince);
        XChangeProperty(m_display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&stamp), 1);
    } else if (target == m_atoms.utf8String || target == m_atoms.textPlainUtf8) {
        SendText(requestor, property, target, m_utf8);
    } else if (target == m_atoms.text) {
        // TEXT lets the owner choose the encoding; UTF-8 keeps every character.
        SendText(requestor, property, m_atoms.utf8String, m_utf8);
    } else if (target == XA_STRING) {
        SendText(requestor, property, XA_STRING, Latin1());
    } else {
        return false;
    }
    return true;
}

bool CSelectionOwner::ConvertMultiple(Window requestor, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(m_display, requestor, property, 0, LONG_MAX / 4, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &raw) != Success)
        return false;
    if (raw == nullptr || format != 32 || count % 2 != 0) {
        if (raw != nullptr)
            XFree(raw);
        return false;
    }
    auto* pairs = reinterpret_cast<Atom*>(raw);
    bool anyRefused = false;
    for (unsigned long i = 0; i < count; i += 2) {
        const Atom target = pairs[i];
        const Atom targetProperty = pairs[i + 1];
        if (targetProperty == None || target == m_atoms.multiple || !Convert(requestor, target, targetProperty)) {
            pairs[i] = None;
            anyRefused = true;
        }
    }
    // The requestor learns which conversions failed from the None left in their place.
    if (anyRefused)
        XChangeProperty(m_display, requestor, property, type, 32, PropModeReplace, raw, static_cast<int>(count));
    XFree(raw);
    return true;
}

void CSelectionOwner::SendText(Window requestor, Atom property, Atom type, std::string_view data)
{
    if (data.size() <= m_chunkBytes) {
        XChangeProperty(m_display, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        return;
    }
    // A repeated request on the same property restarts the transfer rather than mixing two.
    for (std::size_t i = 0; i < m_transfers.size(); ++i) {
        if (m_transfers[i].requestor == requestor && m_transfers[i].property == property) {
            m_transfers.erase(m_transfers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Selected before the INCR property is set, so the requestor's first delete cannot be missed.
    XSelectInput(m_display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(data.size());
    XChangeProperty(m_display, requestor, property, m_atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    m_transfers.push_back({requestor, property, type, data, 0, Clock::now() + kStalledTransferLimit});
}

void CSelectionOwner::OnPropertyNotify(const XPropertyEvent& event)
{
    if (event.state != PropertyDelete)
        return;
    const auto found = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const IncrTransfer& transfer) {
        return transfer.requestor == event.window && transfer.property == event.atom;
    });
    if (found == m_transfers.end())
        return;
    IncrTransfer& transfer = *found;
    const std::size_t piece = std::min(m_chunkBytes, transfer.data.size() - transfer.offset);
    // The last piece is empty: that is how the requestor learns the transfer is complete.
    XChangeProperty(m_display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.offset),
                    static_cast<int>(piece));
    XFlush(m_display);
    if (piece == 0) {
        EndTransfer(static_cast<std::size_t>(found - m_transfers.begin()));
        return;
    }
    transfer.offset += piece;
    transfer.deadline = Clock::now() + kStalledTransferLimit;
}

void CSelectionOwner::DropExpiredTransfers()
{
    const auto now = Clock::now();
    for (std::size_t i = m_transfers.size(); i-- > 0;) {
        if (m_transfers[i].deadline <= now)
            EndTransfer(i);
    }
}

void CSelectionOwner::EndTransfer(std::size_t index)
{
    const Window requestor = m_transfers[index].requestor;
    m_transfers.erase(m_transfers.begin() + static_cast<std::ptrdiff_t>(index));
    const bool stillInUse = std::any_of(m_transfers.begin(), m_transfers.end(),
                                        [&](const IncrTransfer& transfer) { return transfer.requestor == requestor; });
    if (!stillInUse) {
        XSelectInput(m_display, requestor, NoEventMask);
        XFlush(m_display);
    }
}

int CSelectionOwner::MillisecondsToNextDeadline() const
{
    if (m_transfers.empty())
        return -1;
    const auto earliest =
        std::min_element(m_transfers.begin(), m_transfers.end(), [](const IncrTransfer& a, const IncrTransfer& b) {
            return a.deadline < b.deadline;
        })->deadline;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX));
}

} // namespace markhaul::keeper
