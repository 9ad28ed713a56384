// zentar-demo-site: the demo's covers and its launcher.json pointed at them, for scripts/demo.sh.
//
// Usage: zentar-demo-site SITE_DIR BASE   (BASE: the running service's origin, such as
// http://127.0.0.1:8123; SITE_DIR: a copy of tools/demo/site that the service serves)
#include <cstdio>
#include <string>

#include "demo/demo_site.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Использование: zentar-demo-site ПАПКА_САЙТА АДРЕС_СЕРВИСА\n");
    return 2;
  }
  const std::string problem = zentar::tools::makeDemoSite(argv[1], argv[2]);
  if (!problem.empty()) {
    std::fprintf(stderr, "zentar-demo-site: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
