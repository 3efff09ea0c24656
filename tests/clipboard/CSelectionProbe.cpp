/*
 * Acts as an X client that pastes: it asks the owner of CLIPBOARD for a conversion, waits with a
 * time limit and reads the result from a property on its own unmapped window. Convert performs a
 * whole paste and switches to the piecewise INCR transfer when the property's type calls for it.
 * StartStalled and FinishStalled split such a transfer in two, leaving the owner waiting in
 * between. Waiting for one event discards the others that arrive before it, so requests must not
 * overlap.
 */
#include "CSelectionProbe.h"

#include <climits>
#include <functional>
#include <stdexcept>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace markhaul::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kReplyLimit(5000);

// Drains the queue before it looks at the clock, so an event that is already here counts even when
// the limit is zero. Events that do not match are lost to later calls.
bool WaitFor(Display* display, const std::function<bool(const XEvent&)>& match, std::chrono::milliseconds limit,
             XEvent& event)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (match(event))
                return true;
        }
        // Rounded up so that 0.4 ms left becomes a wait of 1 ms; truncated to 0 it would count as
        // expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left));
    }
}

} // namespace

CSelectionProbe::CSelectionProbe()
{
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr)
        throw std::runtime_error("the test cannot open DISPLAY");
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    // Timestamps and INCR pieces both arrive as PropertyNotify, which the server sends only to
    // clients that selected this mask.
    XSelectInput(m_display, m_window, PropertyChangeMask);
    m_clipboard = Intern("CLIPBOARD");
    m_incr = Intern("INCR");
}

CSelectionProbe::~CSelectionProbe()
{
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

CSelectionProbe::XId CSelectionProbe::Intern(const std::string& name) const
{
    return XInternAtom(m_display, name.c_str(), False);
}

std::string CSelectionProbe::AtomName(long atom) const
{
    // Asking the server for the name of atom 0 is a protocol error, and Xlib's default handler
    // ends the process on one.
    if (atom == None)
        return "None";
    char* name = XGetAtomName(m_display, static_cast<Atom>(atom));
    std::string result = name != nullptr ? name : "";
    XFree(name);
    return result;
}

// False covers both a reply that never came and a refusal, which arrives with the property None.
// Matching the target skips a late reply to a request for another target.
bool CSelectionProbe::AwaitSelectionNotify(XId target, XId& property)
{
    XEvent event;
    const auto isReply = [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == m_window && e.xselection.target == target;
    };
    if (!WaitFor(m_display, isReply, kReplyLimit, event))
        return false;
    property = event.xselection.property;
    return property != None;
}

bool CSelectionProbe::AwaitNewValue(XId property, std::chrono::milliseconds limit)
{
    XEvent event;
    const auto isNewValue = [&](const XEvent& e) {
        // The probe's own deletions raise PropertyNotify too, with another state; without this
        // test they would pass for new pieces.
        return e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
    };
    return WaitFor(m_display, isNewValue, limit, event);
}

CSelectionProbe::XId CSelectionProbe::ServerTime()
{
    const Atom stamp = Intern("MARKHAUL_PROBE_STAMP");
    XChangeProperty(m_display, m_window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    if (!WaitFor(
            m_display, [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == stamp; },
            kReplyLimit, event))
        throw std::runtime_error("the X server sent no timestamp");
    return event.xproperty.time;
}

// Reads zero bytes and deletes nothing, so only the type is learned. Deleting an INCR property
// starts the transfer and has to remain a separate step.
std::string CSelectionProbe::PropertyType(XId property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(m_display, m_window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &remaining,
                       &data);
    if (data != nullptr)
        XFree(data);
    return AtomName(static_cast<long>(type));
}

// Reading also deletes the property, which during an INCR transfer asks the owner for the next
// piece. A property that does not exist has the type None and yields the default Reply.
CSelectionProbe::Reply CSelectionProbe::ReadProperty(XId property)
{
    Reply reply;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) != Success ||
        type == None)
        return reply;
    reply.refused = false;
    reply.type = AtomName(static_cast<long>(type));
    reply.format = format;
    if (format == 8)
        reply.bytes.assign(reinterpret_cast<const char*>(data), count);
    else if (format == 32)
        reply.items.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    XFree(data);
    return reply;
}

CSelectionProbe::Reply CSelectionProbe::Convert(const std::string& target, XId time)
{
    const Atom targetAtom = Intern(target);
    XConvertSelection(m_display, m_clipboard, targetAtom, Intern("MARKHAUL_PROBE"), m_window, time);
    XId property = None;
    if (!AwaitSelectionNotify(targetAtom, property))
        return {};
    if (PropertyType(property) != "INCR")
        return ReadProperty(property);

    return ReadIncremental(property, kReplyLimit);
}

CSelectionProbe::Reply CSelectionProbe::ReadIncremental(XId property, std::chrono::milliseconds firstPieceLimit)
{
    // Deleting the INCR property asks for the first piece; each piece read and deleted asks for
    // the next, and an empty piece ends the transfer.
    XDeleteProperty(m_display, m_window, property);
    Reply whole;
    whole.incremental = true;
    for (auto limit = firstPieceLimit;; limit = kReplyLimit) {
        // The event for the INCR property itself precedes SelectionNotify and was discarded while
        // waiting for that, so the first match here is a real piece.
        if (!AwaitNewValue(property, limit))
            return {};
        const Reply piece = ReadProperty(property);
        if (piece.refused)
            return {};
        whole.refused = false;
        // Type and format come from the pieces, because the first property only said INCR.
        whole.type = piece.type;
        whole.format = piece.format;
        // Pieces "ab", "cd" and "" return "abcd"; if one fails to arrive in time, the part
        // collected so far is thrown away.
        if (piece.bytes.empty())
            return whole;
        whole.bytes += piece.bytes;
    }
}

std::vector<CSelectionProbe::Reply> CSelectionProbe::ConvertMultiple(const std::vector<std::string>& targets)
{
    // Each target is followed by the property for its result: two targets give four items, with
    // the result property of target 1 at index 3.
    std::vector<long> pairs;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        pairs.push_back(static_cast<long>(Intern(targets[i])));
        pairs.push_back(static_cast<long>(Intern("MARKHAUL_PROBE_" + std::to_string(i))));
    }
    const Atom pairsProperty = Intern("MARKHAUL_PROBE_PAIRS");
    const Atom multiple = Intern("MULTIPLE");
    XChangeProperty(m_display, m_window, pairsProperty, Intern("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    XConvertSelection(m_display, m_clipboard, multiple, pairsProperty, m_window, CurrentTime);
    // Sized up front so that replies[i] belongs to targets[i] even when the request fails or some
    // targets are refused.
    std::vector<Reply> replies(targets.size());
    XId property = None;
    if (!AwaitSelectionNotify(multiple, property))
        return replies;
    const Reply answered = ReadProperty(pairsProperty);
    // The owner may have rewritten the pairs, so they are read back. The second condition stops at
    // an answer shorter than the request.
    for (std::size_t i = 0; i < targets.size() && 2 * i + 1 < answered.items.size(); ++i) {
        if (answered.items[2 * i] != None)
            replies[i] = ReadProperty(static_cast<Atom>(answered.items[2 * i + 1]));
    }
    return replies;
}

// Leaves the property in place, so an owner that answered INCR stays waiting for its deletion.
// Returns "INCR" in that case, the plain type for a direct answer, and "None" for a refusal or a
// timeout.
std::string CSelectionProbe::StartStalled(const std::string& target)
{
    const Atom targetAtom = Intern(target);
    m_stalledProperty = Intern("MARKHAUL_PROBE_STALLED");
    XConvertSelection(m_display, m_clipboard, targetAtom, m_stalledProperty, m_window, CurrentTime);
    XId property = None;
    if (!AwaitSelectionNotify(targetAtom, property))
        return "None";
    return PropertyType(property);
}

// Needs a StartStalled that returned "INCR" before it; the limit covers the first piece only, and
// later ones get kReplyLimit each.
CSelectionProbe::Reply CSelectionProbe::FinishStalled(std::chrono::milliseconds limit)
{
    return ReadIncremental(m_stalledProperty, limit);
}

CSelectionProbe::XId CSelectionProbe::Owner(const std::string& selection) const
{
    return XGetSelectionOwner(m_display, selection == "CLIPBOARD" ? m_clipboard : Intern(selection));
}

void CSelectionProbe::TakeClipboard()
{
    XSetSelectionOwner(m_display, m_clipboard, m_window, ServerTime());
    // Makes the server process the change before returning, so a program that looks next sees the
    // new owner.
    XSync(m_display, False);
}

} // namespace markhaul::test
