// The parts of what the window shows, as one vocabulary for both sides: a feature announces
// which part it changed (changed(part::servers)), and a painted widget declares which parts it
// needs; the window repaints each widget whose needs meet the change. No feature names a widget.
#pragma once

namespace zentar::part {

inline constexpr unsigned servers = 1u << 0;   // the servers' rows, statuses, selection; the banner's line
inline constexpr unsigned packs = 1u << 1;     // the packs, which are installed, the selected one
inline constexpr unsigned friends = 1u << 2;   // the friends, their presence, the selected one
inline constexpr unsigned status = 1u << 3;    // the status line
inline constexpr unsigned progress = 1u << 4;  // the progress bar's fill
inline constexpr unsigned covers = 1u << 5;    // the packs' cover thumbnails
inline constexpr unsigned card = 1u << 6;      // the server card (the window repaints it itself)
inline constexpr unsigned installs = 1u << 7;  // whether an install runs (the install button)
inline constexpr unsigned page = 1u << 8;      // the page shown (the window's own)
inline constexpr unsigned all = (1u << 9) - 1;

}  // namespace zentar::part
