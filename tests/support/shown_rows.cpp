/*
 * Each call takes a new snapshot of one list and turns its rows into text in the snapshot's order;
 * friendLine() words friends, while packs are worded here.
 */
#include "support/shown_rows.h"

#include "app/snapshot.h"
#include "ui/friends_list.h"
#include "ui/mods.h"

namespace zentar::testing {

std::vector<std::string> friendLines() {
  std::vector<std::string> lines;
  for (const FriendRow& r : takeShown(part::friends).friends) lines.push_back(friendLine(r));
  return lines;
}

std::vector<std::string> packLines() {
  std::vector<std::string> lines;
  for (const PackRow& r : takeShown(part::packs).packs) {
    lines.push_back(r.installed ? r.name + kInstalledMark : r.name);
  }
  return lines;
}

}  // namespace zentar::testing
