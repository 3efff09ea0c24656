#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <X11/Xlib.h>

namespace markhaul::keeper {

// Owns CLIPBOARD for one text and answers paste requests until someone else takes it over.
class CSelectionOwner {
public:
    explicit CSelectionOwner(std::string utf8);
    ~CSelectionOwner();
    CSelectionOwner(const CSelectionOwner&) = delete;
    CSelectionOwner& operator=(const CSelectionOwner&) = delete;

    // Connects to DISPLAY and fetches the server timestamp to take CLIPBOARD with. Throws
    // std::runtime_error with the reason when the server cannot be reached.
    void Connect();
    // Takes CLIPBOARD, once connected. Throws std::runtime_error when the server does not make this
    // client the owner.
    void Acquire();
    // Serves requests; returns once another client owns CLIPBOARD and no INCR transfer is
    // still under way.
    void Serve();

private:
    using Clock = std::chrono::steady_clock;

    // A reply too large for one request, sent piece by piece as the requestor deletes each one.
    struct IncrTransfer {
        Window requestor;
        Atom property;
        Atom type;
        std::string_view data;
        std::size_t offset;
        Clock::time_point deadline;
    };

    struct Atoms {
        Atom clipboard, clipboardManager, saveTargets, targets, multiple, timestamp, incr, text, utf8String,
            textPlainUtf8, stampProperty, saveProperty;
    };

    Time FetchServerTime();
    void RequestHandover();
    void Dispatch(const XEvent& event);
    void OnSelectionRequest(const XSelectionRequestEvent& request);
    bool Convert(Window requestor, Atom target, Atom property);
    bool ConvertMultiple(Window requestor, Atom property);
    void SendText(Window requestor, Atom property, Atom type, std::string_view data);
    void OnPropertyNotify(const XPropertyEvent& event);
    void DropExpiredTransfers();
    void EndTransfer(std::size_t index);
    int MillisecondsToNextDeadline() const;
    bool Finished() const;

    // The Latin-1 form for STRING requests, made at the first one; ASCII text serves as its own.
    std::string_view Latin1();

    std::string m_text;
    std::string_view m_utf8; // m_text's bytes
    std::string m_latin1;
    bool m_bAscii = false;
    bool m_bLatin1Ready = false;
    Display* m_display = nullptr;
    Window m_window = None;
    Time m_ownedSince = CurrentTime;
    std::size_t m_chunkBytes = 0;
    Atoms m_atoms{};
    std::vector<IncrTransfer> m_transfers;
    bool m_ownsSelection = false;
};

} // namespace markhaul::keeper
