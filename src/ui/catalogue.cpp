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
  std::string_view name;
  std::unique_ptr<Component> (*make)(const ComponentEnv&);
};

constexpr std::array<Entry, 7> kCatalogue{{
    {"bannerView", makeBanner},
    {"navBar", makeNav},
    {"serverList", makeServerList},
    {"modList", makeModList},
    {"friendList", makeFriendList},
    {"progressBar", makeProgressBar},
    {"bottomBar", makeBottomBar},
}};

}  // namespace

std::unique_ptr<Component> makeComponent(std::string_view name, const ComponentEnv& env) {
  for (const Entry& e : kCatalogue) {
    if (e.name == name) return e.make(env);
  }
  return nullptr;
}

}  // namespace zentar
