// The window's resource ids, shared by the resource script and the code.
#pragma once

#define IDD_HARVEST 102
#define IDI_APPICON 128
#define IDC_PROGRESS 1000
