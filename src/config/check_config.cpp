/*
 * Walks a parsed launcher.json and collects problems in one shared list, each an error or a
 * warning with a JSON path and a Russian text. Text input is first screened for a byte-order mark
 * and parsed, then takes the same route as a ready document: checkConfig runs a Checker, whose
 * document method hands each top-level section of the right type to its own method. Those methods
 * read fields through member, which reports a wrong type itself. The version parser serves both
 * the check of the launcher section and the comparison behind the update notice.
 */
#include "config/check_config.h"

#include <cstdint>
#include <map>
#include <utility>

#include "core/host_port.h"
#include "core/sha256.h"

namespace zentar {
namespace {

// A JSON type as the messages name it.
std::string typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      return "объект";
    case Json::value_t::array:
      return "массив";
    case Json::value_t::string:
      return "строка";
    case Json::value_t::boolean:
      return "логическое значение";
    case Json::value_t::null:
      return "null";
    // Json keeps signed, unsigned and floating-point numbers as separate types; all of them land
    // here, so 5, -5 and 0.5 are named alike.
    default:
      return "число";
  }
}

// The types the checks can demand of a member. A new value needs a case in both kindName and
// hasKind, or it gets an empty name and matches no value.
enum class Kind { string, boolean, object, array };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::string:
      return "строка";
    case Kind::boolean:
      return "логическое значение (true или false)";
    case Kind::object:
      return "объект";
    case Kind::array:
      return "массив";
  }
  return "";
}

bool hasKind(const Json& v, Kind k) {
  switch (k) {
    case Kind::string:
      return v.is_string();
    case Kind::boolean:
      return v.is_boolean();
    case Kind::object:
      return v.is_object();
    case Kind::array:
      return v.is_array();
  }
  return false;
}

// The numbers of a dotted version, or nothing when it is not one.
std::optional<std::vector<std::uint32_t>> versionParts(std::string_view v) {
  std::vector<std::uint32_t> parts;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    std::uint64_t n = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(v[i] - '0');
      // Tested after every digit, so n is at most 0xffffffff before the next multiplication and
      // the 64-bit value cannot wrap however long the run is. 4294967295 passes and 4294967296 is
      // refused.
      if (n > 0xffffffffu) return std::nullopt;
      ++i;
    }
    if (i == start) return std::nullopt;
    parts.push_back(static_cast<std::uint32_t>(n));
    if (i == v.size()) return parts;
    if (v[i] != '.') return std::nullopt;
    // Steps over the dot. If the text ends here, the next pass finds no digits and rejects the
    // trailing dot.
    ++i;
  }
}

std::string quoted(const std::string& s) { return "«" + s + "»"; }

// Holds the state of one check: methods append to out as they go, so the order of calls is the
// order of the report. Nothing clears the list, so each document needs a fresh Checker.
class Checker {
 public:
  // Filled through error and warning, and moved out by checkConfig when the walk is over.
  std::vector<ConfigProblem> out;

  void error(std::string path, std::string text) {
    out.push_back({true, std::move(path), std::move(text)});
  }
  void warning(std::string path, std::string text) {
    out.push_back({false, std::move(path), std::move(text)});
  }

  // Member `key` of `obj` when it has the kind; a member of another type is reported (the
  // launcher treats it as absent) and yields nullptr, as does a missing one.
  const Json* member(const Json& obj, const std::string& path, const char* key, Kind kind,
                     const std::string& whenWrong) {
    // find is meant for objects, so callers establish that obj is one before they come here. A
    // missing key is not reported at this level: whether it matters differs by field, and callers
    // that care ask contains afterwards.
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    if (!hasKind(*it, kind)) {
      error(join(path, key), std::string("ожидается ") + kindName(kind) + ", а здесь " +
                                 typeName(*it) + ": " + whenWrong);
      return nullptr;
    }
    // Points into the document itself, so the result is valid only while that document lives
    // unchanged.
    return &*it;
  }

  // The top level has the empty path, so join("", "servers") is "servers" with no leading dot,
  // while join("servers[2]", "ip") is "servers[2].ip".
  static std::string join(const std::string& path, const char* key) {
    return path.empty() ? key : path + "." + key;
  }
  static std::string at(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
  }

  // A download address, as the launcher resolves it against the service's origin.
  void address(const std::string& path, const std::string& url) {
    // This finding does not end the check: an address with a space may also lack its scheme or its
    // slash, and then both problems are listed.
    if (url.find_first_of(" \t\r\n") != std::string::npos) {
      error(path, "в адресе " + quoted(url) +
                      " есть пробел или перевод строки: пишите его как %20 или уберите");
    }
    // The same test as in resolveUrl: the first four letters, in any case, decide whether the
    // launcher takes the address as complete. The two must stay in step, or the check would
    // describe something the launcher does not do.
    const bool httpAny = url.size() >= 4 && (url[0] == 'h' || url[0] == 'H') &&
                         (url[1] == 't' || url[1] == 'T') && (url[2] == 't' || url[2] == 'T') &&
                         (url[3] == 'p' || url[3] == 'P');
    if (httpAny && url.compare(0, 4, "http") != 0) {
      error(path, "схема адреса " + quoted(url) +
                      " написана заглавными буквами: прежние версии лаунчера сочтут такой адрес "
                      "относительным и приклеят его к адресу сервиса; пишите «http://» или "
                      "«https://»");
      return;
    }
    if (httpAny) {
      // Only a lower-case "http" gets here, since other spellings returned above, so exact
      // prefixes are enough. "httpfiles/a.zip" is caught here: resolveUrl would leave it as it is
      // instead of adding the base address.
      if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        error(path, "адрес " + quoted(url) +
                        " начинается с «http», но не с «http://» или «https://»: лаунчер "
                        "возьмёт его как полный адрес, и он не откроется");
      }
      return;
    }
    // Must come before the single-slash test below, which "//host/a.zip" would pass. A path such
    // as "/files/a.zip" matches neither branch and yields no problem, while "files/a.zip" is
    // reported with "/files/a.zip" as the suggestion.
    if (url.rfind("//", 0) == 0) {
      error(path, "адрес " + quoted(url) +
                      " начинается с «//»: лаунчер приклеит его к адресу сервиса, получится "
                      "неверный адрес; дайте полный адрес со схемой или путь с одной «/»");
    } else if (url.empty() || url[0] != '/') {
      error(path, "относительный адрес " + quoted(url) +
                      " без «/» в начале: лаунчер приклеит его к адресу сервиса без "
                      "разделителя, и запрос уйдёт не туда; пишите " +
                      quoted("/" + url));
    }
  }

  // The optional published size and digest of a downloaded file.
  void integrity(const Json& obj, const std::string& path) {
    if (auto it = obj.find("sha256"); it != obj.end()) {
      if (!it->is_string()) {
        error(join(path, "sha256"), "ожидается строка, а здесь " + typeName(*it) +
                                        ": лаунчер не проверит контрольную сумму");
      } else if (!isSha256Hex(it->get<std::string>())) {
        error(join(path, "sha256"), "контрольная сумма " + quoted(it->get<std::string>()) +
                                        " — не 64 шестнадцатеричные цифры: лаунчер сочтёт "
                                        "каждую загрузку повреждённой; возьмите её из "
                                        "«zentar-cli digest ФАЙЛ»");
      }
    }
    if (auto it = obj.find("size"); it != obj.end()) {
      // The unsigned test comes first because a count above the signed 64-bit range would not
      // survive get<std::int64_t>. Zero passes; -1 fails, and so does 1024.0, which is held as a
      // floating-point number.
      const bool whole = it->is_number_unsigned() ||
                         (it->is_number_integer() && it->get<std::int64_t>() >= 0);
      if (!whole) {
        error(join(path, "size"), "размер должен быть целым неотрицательным числом байт, а "
                                  "здесь " + (it->is_number() ? std::string("число ") + it->dump()
                                                              : typeName(*it)) +
                                  ": лаунчер не проверит размер");
      }
    }
  }

  // A game server's address: host, a colon and the port.
  void serverAddress(const std::string& path, const std::string& ip) {
    const std::string hint = "нужен адрес вида «хост:порт», например «203.0.113.5:27015»";
    if (ip.empty()) {
      error(path, "адрес пуст: сервер будет в списке, но его не опросят и к нему нельзя "
                  "подключиться; " + hint);
      return;
    }
    if (ip.find_first_of(" \t\r\n/") != std::string::npos) {
      error(path, "адрес " + quoted(ip) +
                      " содержит пробел или «/»: игра и опрос его не поймут; " + hint);
      return;
    }
    // The last colon is the one before the port, because a bracketed IPv6 host has colons of its
    // own: "[::1]:27015" splits into "[::1]" and "27015".
    const auto colon = ip.rfind(':');
    if (colon == std::string::npos) {
      error(path, "адрес " + quoted(ip) +
                      " без порта: лаунчер не сможет опросить сервер; " + hint);
      return;
    }
    // What passes here is what play and a cs16:// link accept: the launcher's own rule.
    if (plainAddress(ip)) return;
    const std::string host = ip.substr(0, colon), port = ip.substr(colon + 1);
    const auto portNumber = parsePortNumber(port);
    if (host.empty()) {
      // Port 0 and leading zeros are tested apart from the parsing: "0" and "027015" are refused
      // as ports even if they read as numbers. With a host present and the port in order, the host
      // is what remains to blame, hence the last branch.
      error(path, "в адресе " + quoted(ip) + " нет имени или IP-адреса хоста; " + hint);
    } else if (!portNumber || *portNumber == 0 || (port.size() > 1 && port[0] == '0')) {
      error(path, "порт в адресе " + quoted(ip) +
                      " не число от 1 до 65535 без нулей в начале; " + hint);
    } else {
      error(path, "хост в адресе " + quoted(ip) +
                      " не годится: нужно имя из латинских букв, цифр, дефисов и точек, "
                      "IPv4-адрес из четырёх чисел 0–255 без нулей в начале или IPv6-адрес "
                      "в квадратных скобках; игра и ссылки такой адрес не примут");
    }
  }

  // Goes through the rows once, remembering the first main server and the first row of each
  // address, so that a later repeat can name the earlier one. A row that is not an object is
  // reported and skipped, since its members cannot be looked up.
  void servers(const Json& list) {
    if (list.empty()) warning("servers", "список серверов пуст: вкладка «СЕРВЕРЫ» будет пустой");
    std::map<std::string, std::string> seen;  // ip -> path of its first server
    std::string firstMain;                     // path of the first server marked main
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string path = at("servers", i);
      const Json& s = list[i];
      if (!s.is_object()) {
        error(path, "элемент — " + typeName(s) +
                        ", а не объект: лаунчер покажет пустую строку без адреса");
        continue;
      }
      // member returns nullptr both for a missing name and for one of the wrong type, and has
      // already reported the latter. The contains test keeps that case from being listed twice;
      // the same pattern returns for the other fields below.
      if (!member(s, path, "name", Kind::string, "сервер будет без имени") &&
          !s.contains("name")) {
        warning(join(path, "name"), "у сервера нет имени: строка списка будет без названия");
      }
      const Json* isMain = member(s, path, "main", Kind::boolean,
                                  "лаунчер сочтёт его false (строка «true» — это не true)");
      if (isMain && isMain->get<bool>()) {
        // The banner shows the first one; a second is most likely a copied row left as it was.
        if (firstMain.empty()) {
          firstMain = join(path, "main");
        } else {
          warning(join(path, "main"), "второй главный сервер (первый — " + firstMain +
                                          "): в баннере будет только первый");
        }
      }
      const Json* ip = member(s, path, "ip", Kind::string,
                              "сервер будет в списке, но его не опросят и к нему нельзя "
                              "подключиться");
      if (!ip) {
        if (!s.contains("ip")) {
          error(join(path, "ip"), "нет адреса: сервер будет в списке, но его не опросят и к "
                                  "нему нельзя подключиться");
        }
        continue;
      }
      const std::string text = ip->get<std::string>();
      serverAddress(join(path, "ip"), text);
      // emplace leaves an existing entry alone, so a third copy of an address still refers to the
      // first row. The comparison is of exact text: the same host in other letter case counts as a
      // different address.
      auto [it, fresh] = seen.emplace(text, path);
      // Empty addresses are left out, since serverAddress has already reported each of them and
      // calling them duplicates would add nothing.
      if (!fresh && !text.empty()) {
        warning(join(path, "ip"), "тот же адрес, что у " + it->second +
                                      ": у двух строк списка будет одно состояние");
      }
    }
  }

  // An id is what tells packs apart, so a missing, empty or repeated one is an error, while a
  // missing name is only a warning. Rows that are not objects are reported and skipped.
  void skins(const Json& list) {
    std::map<std::string, std::string> ids;  // id -> path of its first pack
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string path = at("skins", i);
      const Json& s = list[i];
      if (!s.is_object()) {
        error(path, "элемент — " + typeName(s) +
                        ", а не объект: пак будет в списке без названия, и его нельзя "
                        "установить");
        continue;
      }
      const Json* id = member(s, path, "id", Kind::string,
                              "пак будет в списке, но его нельзя установить, у него не будет "
                              "обложки и он никогда не отметится установленным");
      if (!id && !s.contains("id")) {
        error(join(path, "id"), "нет id: пак нельзя установить, у него не будет обложки");
      } else if (id) {
        const std::string text = id->get<std::string>();
        if (text.empty()) {
          error(join(path, "id"), "пустой id: пак нельзя установить");
        } else if (auto [it, fresh] = ids.emplace(text, path); !fresh) {
          error(join(path, "id"), "id " + quoted(text) + " уже есть у " + it->second +
                                      ": установка и отметка «УСТАНОВЛЕН» спутают эти паки");
        }
      }
      if (!member(s, path, "name", Kind::string, "строка пака будет без названия") &&
          !s.contains("name")) {
        warning(join(path, "name"), "у пака нет названия: строка списка будет пустой");
      }
      member(s, path, "desc", Kind::string, "описание будет пустым");
      const Json* url = member(s, path, "url", Kind::string,
                               "установка сообщит «у пака нет ссылки»");
      // Three outcomes: a non-empty address is examined, an empty or missing one is an error, and
      // one of the wrong type matches neither branch because member has reported it.
      if (url && !url->get<std::string>().empty()) {
        address(join(path, "url"), url->get<std::string>());
      } else if (url || !s.contains("url")) {
        error(join(path, "url"), "нет адреса архива: установка сообщит «у пака нет ссылки»");
      }
      integrity(s, path);
      if (auto type = s.find("type"); type != s.end() && *type != "cfg" && type->is_string()) {
        warning(join(path, "type"), "тип " + quoted(type->get<std::string>()) +
                                        " лаунчер не знает: только «cfg» включает установку "
                                        "конфига, иначе пак ставится как обычный");
      }
      const Json* img = member(s, path, "img", Kind::string, "пак будет без обложки");
      if (img) {
        const std::string text = img->get<std::string>();
        // Stricter than address: a cover has to be a full address, so "/covers/a.png", which would
        // do for url, is an error here, and so is an empty text. A pack with no img at all is
        // fine.
        if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
          error(join(path, "img"), "адрес обложки " + quoted(text) +
                                       " не полный: лаунчер берёт обложку только по адресу, "
                                       "начинающемуся с «http://» или «https://», и не "
                                       "достраивает его");
        }
      }
    }
  }

  void news(const Json& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string path = at("news", i);
      const Json& n = list[i];
      if (!n.is_object()) {
        error(path, "элемент — " + typeName(n) + ", а не объект: новость будет пустой");
        continue;
      }
      // Called only for the type reports, so the returned pointers are dropped. A part that is
      // missing altogether is not a problem.
      for (const char* key : {"date", "title", "text"}) {
        member(n, path, key, Kind::string, "эта часть новости будет пустой");
      }
    }
  }

  void client(const Json& c) {
    const Json* manifest = member(c, "client", "manifest", Kind::string,
                                  "лаунчер будет скачивать сборку клиента целиком");
    // True only for a non-empty manifest. It decides below whether the absence of url matters.
    const bool byManifest = manifest && !manifest->get<std::string>().empty();
    if (byManifest) address("client.manifest", manifest->get<std::string>());
    integrity(c, "client");
    const Json* url = member(c, "client", "url", Kind::string,
                             "обновление клиента сообщит, что сборка ещё не выложена");
    if (url && !url->get<std::string>().empty()) {
      address("client.url", url->get<std::string>());
    } else if (byManifest) {
      // The manifest alone is enough.
    } else if (url || !c.contains("url")) {
      // Reached only without a usable manifest, when url is empty or missing. A url of the wrong
      // type was already reported by member, whether or not there is a manifest.
      error("client.url", "нет адреса сборки клиента: «ОБНОВИТЬ КЛИЕНТ» сообщит, что сборка "
                          "ещё не выложена");
    }
    const Json* version = member(c, "client", "version", Kind::string,
                                 "версия будет пустой, и профиль не запомнит, какая сборка "
                                 "стоит");
    // An empty and a missing version have the same effect for the player, so they share one
    // message; the wrong type is left to the report above.
    if ((version && version->get<std::string>().empty()) || (!version && !c.contains("version"))) {
      error("client.version", "нет версии сборки клиента: профиль не запомнит, какая сборка "
                              "стоит");
    }
  }

  void launcher(const Json& l) {
    const Json* url = member(l, "launcher", "url", Kind::string,
                             "«ОБНОВИТЬ ЛАУНЧЕР» сообщит «обновление лаунчера не настроено»");
    if (url && !url->get<std::string>().empty()) {
      address("launcher.url", url->get<std::string>());
    } else if (url || !l.contains("url")) {
      error("launcher.url", "нет адреса новой сборки лаунчера: «ОБНОВИТЬ ЛАУНЧЕР» сообщит "
                            "«обновление лаунчера не настроено»");
    }
    integrity(l, "launcher");
    const Json* version = member(l, "launcher", "version", Kind::string,
                                 "игроки не узнают о новой версии");
    // Uses the same parser as versionNewer, so a version that passes here is one the update notice
    // can compare. "1.5.0-beta" and the empty text draw the warning, while a missing version is
    // accepted silently.
    if (version && !versionParts(version->get<std::string>())) {
      warning("launcher.version", "версия " + quoted(version->get<std::string>()) +
                                      " не из чисел через точку (например «1.5.0»): игроки не "
                                      "узнают о новой версии");
    }
  }

  void document(const Json& doc) {
    // Null is handled apart from other non-objects because the launcher accepts it as an empty
    // document. Both cases return early: the lookups below need an object.
    if (doc.is_null()) {
      error("", "документ — null: лаунчер примет его как пустой, и все списки будут пустыми");
      return;
    }
    if (!doc.is_object()) {
      error("", "документ — " + typeName(doc) + ", а не объект: лаунчер его не примет и "
                                                "останется в оффлайн-режиме");
      return;
    }
    static const char* const kKnown[] = {"servers", "skins", "news", "client", "launcher"};
    // Unknown keys, such as a misspelt "server", are listed ahead of the section problems. They
    // are warnings because the rest of the document is still read.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      bool known = false;
      for (const char* k : kKnown) known = known || it.key() == k;
      if (!known) {
        warning(it.key(), "этот ключ лаунчер не читает (известны servers, skins, news, client, "
                          "launcher)");
      }
    }
    if (const Json* s = member(doc, "", "servers", Kind::array,
                               "список серверов будет пустым")) {
      servers(*s);
    } else if (!doc.contains("servers")) {
      warning("servers", "нет списка серверов: вкладка «СЕРВЕРЫ» будет пустой");
    }
    // Unlike servers, client and launcher, a missing skins or news section gives no warning; only
    // a wrong type is reported.
    if (const Json* s = member(doc, "", "skins", Kind::array, "список паков будет пустым")) {
      skins(*s);
    }
    if (const Json* n = member(doc, "", "news", Kind::array, "новостей не будет")) news(*n);
    if (const Json* c = member(doc, "", "client", Kind::object,
                               "«ОБНОВИТЬ КЛИЕНТ» сообщит «в конфиге нет раздела client»")) {
      client(*c);
    } else if (!doc.contains("client")) {
      warning("client", "нет раздела client: «ОБНОВИТЬ КЛИЕНТ» сообщит «в конфиге нет раздела "
                        "client»");
    }
    if (const Json* l = member(doc, "", "launcher", Kind::object,
                               "«ОБНОВИТЬ ЛАУНЧЕР» сообщит «нет раздела launcher»")) {
      launcher(*l);
    } else if (!doc.contains("launcher")) {
      warning("launcher", "нет раздела launcher: лаунчер нельзя будет обновить");
    }
  }
};

}  // namespace

std::vector<ConfigProblem> checkConfig(const Json& doc) {
  Checker c;
  c.document(doc);
  // The move is needed: out is a member of a local object, not a local variable, so a plain return
  // would copy the list.
  return std::move(c.out);
}

std::vector<ConfigProblem> checkConfigText(std::string_view text) {
  // Done before parsing, so the author reads about the mark itself and not a general parse error.
  // substr shortens its range on a text of fewer than three bytes, so empty input simply goes on
  // to the parser.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return {{true, "",
             "файл начинается с метки порядка байтов (BOM): лаунчер не примет документ; "
             "сохраните его как UTF-8 без BOM"}};
  }
  // Accepts a top level of any type, which lets document give its own message for an array or a
  // number instead of a parse failure here.
  auto doc = parseJson(text);
  if (!doc) {
    return {{true, "", "документ не читается как JSON: " + doc.error().text() +
                           "; лаунчер останется в оффлайн-режиме"}};
  }
  return checkConfig(*doc);
}

std::vector<std::pair<std::string, std::string>> coverAddresses(const Json& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  const Json* skins = jsonArray(&doc, "skins");
  if (!skins) return out;
  for (std::size_t i = 0; i < skins->size(); ++i) {
    std::string img = jsonText(&(*skins)[i], "img");
    // The path is spelled as Checker would spell it, "skins[0].img", so problems found with these
    // covers line up with the rest of the report. The index is the place in the document, not
    // among the covers, so skipped packs leave gaps.
    if (!img.empty()) out.emplace_back("skins[" + std::to_string(i) + "].img", std::move(img));
  }
  return out;
}

bool versionNewer(std::string_view candidate, std::string_view running) {
  auto a = versionParts(candidate), b = versionParts(running);
  if (!a || !b) return false;
  // Vectors compare element by element and a longer one beats its own prefix, so without the
  // padding "1.4.0" would count as newer than "1.4". With it both are {1, 4, 0} and neither is
  // newer. As numbers, "1.10" is newer than "1.9".
  const std::size_t n = std::max(a->size(), b->size());
  a->resize(n, 0);
  b->resize(n, 0);
  return *a > *b;
}

std::optional<std::string> launcherUpdateNotice(const Json* doc, std::string_view running) {
  const std::string version = jsonText(jsonObject(doc, "launcher"), "version");
  // An empty or malformed version on either side makes versionNewer false and so gives no notice.
  // It follows that the version put into the text below consists of digits and dots only.
  if (!versionNewer(version, running)) return std::nullopt;
  return "Доступна новая версия лаунчера " + version + " — нажмите «ОБНОВИТЬ ЛАУНЧЕР» на вкладке «СКИНЫ»";
}

}  // namespace zentar
