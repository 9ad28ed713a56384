// The server list: one row per configured server with its status dot, name, address line,
// ping and the main server's accent bar; a press selects a row.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "monitor/refresh.h"
#include "platform/canvas.h"
#include "ui/paint.h"

namespace zentar {

// What is known of a server: nothing yet, it answered, or it stayed silent.
enum class ServerKind { unknown, online, offline };

struct rowT {
  std::string name;
  std::string ip;
  std::string line2;
  std::string ping;
  bool main = false;
  ColorRef dot = 0;
  ServerKind kind = ServerKind::unknown;
};

inline constexpr int kServerPitch = 42;

// The rows of the configuration's "servers" with their last statuses. Callers hold mu.
std::vector<rowT> serverRows(const Json* doc, const std::map<std::string, ServerStatus>& st);

// Paints the list from a snapshot of cfg, statuses and selServer, rows moved up by ctx.scroll.
void serversPaint(Canvas& c, const PaintCtx& ctx);
// Mouse-down at y (scroll as painted): selects the row under it when there is one and asks for
// the list's repaint. UI thread.
void serverClick(int y, int scroll = 0);

}  // namespace zentar
