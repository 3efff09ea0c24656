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
inline constexpr const char* DIALOG_CAPTION = "Markhaul";
inline constexpr const char* DIALOG_FONT = "MS Sans Serif";
inline constexpr int DIALOG_FONT_POINTS = 8;
inline constexpr int DIALOG_WIDTH = 202;
inline constexpr int DIALOG_HEIGHT = 76;
inline constexpr DialogRect PROGRESS_RECT{0, 20, 200, 14};
inline constexpr DialogRect ICON_RECT{0, 55, 21, 20};
inline constexpr DialogRect ABOUT_RECT{30, 15, 170, 60};
inline constexpr DialogRect WAIT_RECT{5, 5, 160, 8};

// Texts; the about text is res/about.txt.
// What the window (or the terminal) says while the run works.
inline constexpr const char* WAIT_LINE = "please wait, loading and analyzing agent database";
// The progress bar's text, never displayed.
inline constexpr const char* PROGRESS_TEXT = "Progress1";
inline constexpr const char* HELP_FAILED = "Failed to launch help.";

// The Qt window's object names of the controls, by which its tests find them.
inline constexpr const char* PROGRESS_OBJECT = "IDC_PROGRESS";
inline constexpr const char* ICON_OBJECT = "IDI_APPICON";
inline constexpr const char* ABOUT_OBJECT = "IDC_ABOUT";
inline constexpr const char* WAIT_OBJECT = "IDC_WAIT";

} // namespace markhaul
