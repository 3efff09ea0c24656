#pragma once

namespace markhaul {

// The dialog's resource ids; help topics are derived from IDD_HARVEST.
inline constexpr int IDD_HARVEST = 102;
inline constexpr int IDI_APPICON = 128;
inline constexpr int IDC_PROGRESS = 1000;

} // namespace markhaul
