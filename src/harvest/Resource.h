// The main window's resources, kept once for both front ends: the Qt window reads them here, and
// CMake writes them into the Windows resource script (cmake/DialogResource.cmake reads this file
// line by line, so each value stays on one line of the form below).
#pragma once

namespace markhaul {

// A rectangle in dialog units: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height.
struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

// Resource numbers. The about text and the wait line have ids too, so that the Windows window
// finds them by id; not IDC_WAIT, which <windows.h> takes for the hourglass cursor.
inline constexpr int IDD_HARVEST = 102;
inline constexpr int IDI_APPICON = 128;
inline constexpr int IDC_PROGRESS = 1000;
inline constexpr int IDC_ABOUT_TEXT = 1001;
inline constexpr int IDC_WAIT_LINE = 1002;

// Help topics of dialogs: this base plus the template's number.
inline constexpr unsigned HID_BASE_RESOURCE = 0x20000;

// The dialog template IDD_HARVEST, in dialog units of its font.
inline constexpr const char* kDialogCaption = "Markhaul";
inline constexpr const char* kDialogFont = "MS Sans Serif";
inline constexpr int kDialogFontPoints = 8;
inline constexpr int kDialogWidth = 202;
inline constexpr int kDialogHeight = 76;
inline constexpr DialogRect kProgressRect{0, 20, 200, 14};
inline constexpr DialogRect kIconRect{0, 55, 21, 20};
inline constexpr DialogRect kAboutRect{30, 15, 170, 60};
inline constexpr DialogRect kWaitRect{5, 5, 160, 8};

// Texts; the about text is res/about.txt.
// What the window (or the terminal) says while the run works.
inline constexpr const char* kWaitLine = "please wait, loading and analyzing agent database";
// The progress bar's text, never displayed.
inline constexpr const char* kProgressText = "Progress1";
inline constexpr const char* kHelpFailed = "Failed to launch help.";

// The Qt window's object names of the controls, by which its tests find them.
inline constexpr const char* kProgressObject = "IDC_PROGRESS";
inline constexpr const char* kIconObject = "IDI_APPICON";
inline constexpr const char* kAboutObject = "IDC_ABOUT";
inline constexpr const char* kWaitObject = "IDC_WAIT";

} // namespace markhaul
