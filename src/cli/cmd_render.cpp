// zentar-cli render: one painted widget, or the whole window at its size, drawn headless into a
// PNG, with the configuration, statuses and profile given as files.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/render.h"
#include "cli/command.h"
#include "config/config.h"
#include "config/friends.h"
#include "core/json.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "ui/mods.h"
#include "values/state.h"
#include "values/status.h"

namespace zentar {
namespace {

bool parsePair(const std::string& s, char sep, int& a, int& b) {
  auto at = s.find(sep);
  if (at == std::string::npos) return false;
  try {
    std::size_t n1 = 0, n2 = 0;
    a = std::stoi(s.substr(0, at), &n1);
    b = std::stoi(s.substr(at + 1), &n2);
    return n1 == at && n2 == s.size() - at - 1;
  } catch (const std::exception&) {
    return false;
  }
}

bool parseNumber(const std::string& s, double& v) {
  try {
    std::size_t n = 0;
    v = std::stod(s, &n);
    return n == s.size();
  } catch (const std::exception&) {
    return false;
  }
}

int fail(const std::string& text) {
  std::fprintf(stderr, "Ошибка: %s\n", text.c_str());
  return 1;
}

Error loadStatuses(const std::string& path) {
  auto text = readFile(path);
  if (!text) return text.error();
  auto doc = parseJson(*text);
  if (!doc) return doc.error();
  if (!doc->is_object()) return Error::of("статусы должны быть объектом JSON");
  std::map<std::string, ServerStatus> got;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const Json& v = it.value();
    ServerStatus s;
    s.online = jsonBool(&v, "online");
    auto num = [&](const char* key) -> std::optional<std::int64_t> {
      if (!v.is_object() || !v.contains(key) || !v[key].is_number_integer()) return std::nullopt;
      return v[key].get<std::int64_t>();
    };
    if (auto p = num("players")) s.players = static_cast<int>(*p);
    if (auto m = num("max")) s.max = static_cast<int>(*m);
    s.ping = num("ping");
    got[it.key()] = s;
  }
  std::lock_guard lock(mu);
  statuses = std::move(got);
  return {};
}

int cmdRender(const std::vector<std::string>& args) {
  if (args.empty()) return fail("нужна цель: zentar-cli render ЦЕЛЬ --out ФАЙЛ.png");
  RenderOptions opt;
  opt.target = args[0];
  std::string out, cfgPath, statusesPath, profilePath, status;
  double progressValue = 0;
  bool haveProgress = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool flag = a == "--pressed" || a == "--disabled";
    if (!flag && i + 1 >= args.size()) return fail("нет значения у " + a);
    const std::string v = flag ? std::string() : args[i + 1];
    if (!flag) ++i;
    if (a == "--out") {
      out = v;
    } else if (a == "--size") {
      if (!parsePair(v, 'x', opt.w, opt.h) || opt.w <= 0 || opt.h <= 0 || opt.w > 8000 ||
          opt.h > 8000) {
        return fail("размер задаётся как ШxВ, например 1000x680");
      }
    } else if (a == "--scale") {
      if (!parseNumber(v, opt.scale) || !(opt.scale > 0) || opt.scale > 8) {
        return fail("масштаб — число больше 0 и не больше 8");
      }
    } else if (a == "--cfg") {
      cfgPath = v;
    } else if (a == "--statuses") {
      statusesPath = v;
    } else if (a == "--profile") {
      profilePath = v;
    } else if (a == "--page") {
      double p = 0;
      if (!parseNumber(v, p) || p < 0 || p > 4 || p != static_cast<int>(p)) {
        return fail("страница — от 0 до 4");
      }
      opt.page = static_cast<int>(p);
    } else if (a == "--select") {
      double s = 0;
      if (!parseNumber(v, s) || s != static_cast<int>(s)) return fail("строка — целое число");
      opt.select = static_cast<int>(s);
    } else if (a == "--cursor") {
      Point p;
      if (!parsePair(v, ',', p.x, p.y)) return fail("курсор задаётся как X,Y");
      opt.cursor = p;
    } else if (a == "--scroll") {
      double s = 0;
      if (!parseNumber(v, s) || s < 0 || s != static_cast<int>(s)) {
        return fail("прокрутка — целое число единиц от 0");
      }
      opt.scroll = static_cast<int>(s);
    } else if (a == "--progress") {
      if (!parseNumber(v, progressValue)) return fail("прогресс — число от 0 до 1");
      haveProgress = true;
    } else if (a == "--status") {
      status = v;
    } else if (a == "--pressed") {
      opt.pressed = true;
    } else if (a == "--disabled") {
      opt.disabled = true;
    } else {
      return fail("неизвестный параметр " + a);
    }
  }
  if (out.empty()) return fail("нужен --out ФАЙЛ.png");
  if (opt.target != "window" && !targetWidget(opt.target)) {
    return fail("неизвестная цель " + opt.target +
                " (window, banner, nav, servers, mods, friends, progress, bottom, button:ИМЯ)");
  }
  if (!profilePath.empty()) {
    auto text = readFile(profilePath);
    if (!text) return fail(text.error().text());
    decodeState(*text, state);
  }
  if (!cfgPath.empty()) {
    auto text = readFile(cfgPath);
    if (!text) return fail(text.error().text());
    auto doc = parseJsonObject(*text);
    if (!doc) return fail(doc.error().text());
    publishCfg(std::move(*doc));
    // What the start-up task's hand-off fills once the configuration is in.
    buildFriends();
  }
  if (!statusesPath.empty()) {
    if (Error e = loadStatuses(statusesPath); e.failed()) return fail(e.text());
  }
  if (haveProgress) progressSet(progressValue * 100);
  if (!status.empty()) setStatus(status);
  auto img = renderTarget(opt);
  if (!img) return fail(img.error().text());
  auto png = encodePng(img->img);
  if (!png) return fail(png.error().text());
  if (Error e = writeFileAtomic(out, *png); e.failed()) return fail(e.text());
  std::printf("%s: %d×%d\n", out.c_str(), img->img.width(), img->img.height());
  return 0;
}

}  // namespace

namespace cli {
int runRender(const Args& args) { return cmdRender(args); }
}  // namespace cli

}  // namespace zentar
