#pragma once

#include <chrono>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status...) clash with GoogleTest, so the header keeps them out.
struct _XDisplay;

namespace markhaul::test {

// A requestor of CLIPBOARD written straight against Xlib, to see the owner's replies as a
// pasting program does: types, formats, INCR transfers and refusals.
class CSelectionProbe {
public:
    using XId = unsigned long; // Xlib's Window, Atom and Time
    static constexpr XId kCurrentTime = 0;

    struct Reply {
        bool refused = true;
        std::string type; // atom name of the reply's type
        int format = 0;
        std::string bytes;        // format 8
        std::vector<long> items;  // format 32
        bool incremental = false; // arrived through INCR
    };

    CSelectionProbe(); // throws std::runtime_error when DISPLAY cannot be opened
    ~CSelectionProbe();
    CSelectionProbe(const CSelectionProbe&) = delete;
    CSelectionProbe& operator=(const CSelectionProbe&) = delete;

    Reply Convert(const std::string& target, XId time = kCurrentTime);
    // One MULTIPLE request for all targets; one reply per target, in order.
    std::vector<Reply> ConvertMultiple(const std::vector<std::string>& targets);
    // Asks for target and then reads none of the INCR pieces; returns the reply's type name.
    std::string StartStalled(const std::string& target);
    // Goes on with the stalled transfer as a late requestor would; refused when the owner sent
    // nothing more within the limit.
    Reply FinishStalled(std::chrono::milliseconds limit);

    XId Owner(const std::string& selection = "CLIPBOARD") const;
    // Owns CLIPBOARD from now until this object goes away.
    void TakeClipboard();
    std::string AtomName(long atom) const;

private:
    bool AwaitSelectionNotify(XId target, XId& property);
    bool AwaitNewValue(XId property, std::chrono::milliseconds limit);
    Reply ReadProperty(XId property);
    Reply ReadIncremental(XId property, std::chrono::milliseconds firstPieceLimit);
    std::string PropertyType(XId property);
    XId ServerTime();
    XId Intern(const std::string& name) const;

    _XDisplay* m_display = nullptr;
    XId m_window = 0;
    XId m_clipboard = 0;
    XId m_incr = 0;
    XId m_stalledProperty = 0;
};

} // namespace markhaul::test
