/*
 * Turns a painter's name into a newly made widget by looking it up in a fixed table of names and
 * factories. The match is exact, and an unknown name gives null.
 */
#include "ui/catalogue.h"

#include <array>

namespace zentar {

// Each factory lives in its widget's file.
std::unique_ptr<Component> makeBanner(const ComponentEnv& env);
std::unique_ptr<Component> makeNav(const ComponentEnv& env);
std::unique_ptr<Component> makeServerList(const ComponentEnv& env);
std::unique_ptr<Component> makeModList(const ComponentEnv& env);
std::unique_ptr<Component> makeFriendList(const ComponentEnv& env);
std::unique_ptr<Component> makeProgressBar(const ComponentEnv& env);
std::unique_ptr<Component> makeBottomBar(const ComponentEnv& env);

namespace {

struct Entry {
  std::string_view painter;
  std::unique_ptr<Component> (*make)(const ComponentEnv&);
};

// The size is written out: one line more than 7 does not compile, and a size larger than the list
// would leave entries with a null factory.
constexpr std::array<Entry, 7> kCatalogue{{
    {"bannerPaint", makeBanner},
    {"navPaint", makeNav},
    {"serversPaint", makeServerList},
    {"skinsPaint", makeModList},
    {"friendsPaint", makeFriendList},
    {"progressPaint", makeProgressBar},
    {"bottomPaint", makeBottomBar},
}};

}  // namespace

std::unique_ptr<Component> makeComponent(std::string_view painter, const ComponentEnv& env) {
  for (const Entry& e : kCatalogue) {
    if (e.painter == painter) return e.make(env);
  }
  return nullptr;
}

}  // namespace zentar
