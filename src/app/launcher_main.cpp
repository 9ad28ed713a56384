// zentar.exe: the launcher's entry. One launcher per folder (a second start hands its link over
// and ends), start-up to the message loop, the failure catcher, the notification icon, and the
// one way out of the process. Windows only (built with the Win32 toolkit).
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "app/game_commands.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "config/config.h"
#include "monitor/refresh.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/sys.h"
#include "platform/timing.h"
#include "platform/toolkit.h"
#include "ui/banner.h"
#include "ui/picture.h"
#include "ui/raster.h"
#include "values/paths.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/trace.h"
#include "values/view.h"

namespace zentar {
namespace {

// A failure on the UI thread ends the launcher: the trace says what, and the exit code says that
// it did not end well (a crash reported as success would hide it from whoever started us).
[[noreturn]] void panicExit(const std::string& what) {
  tracef("PANIC: %v", what);
  tk::endProcess(2);
}

// A text handed over by a second start from our folder: the window comes to the front, and a
// link in it connects as a link given at start does (the same prefix rule; the address is
// checked by the game launch). Offline, as at start, a link is not used.
void onHanded(tk::Toolkit& ui, const StartupWorld& world, const std::string& text) {
  ui.show();
  std::string address = linkArg({"", text});
  if (address.empty() || !cfg() || !world.play) return;
  startTask([&world, address] {
    // As at start: a refusal (the game already running, an install holding the game folder) is
    // shown; any other failed connection is not, and the status line keeps what it showed.
    const Error err = world.play(address);
    if (!err.failed()) {
      setStatus("Автоподключение → " + address);
    } else {
      (void)showStartRefusal(err);
    }
  });
}

// The test seam for the failure catcher: ZENTAR_FAULT names a button whose click throws a C++
// exception, or with "seh:" in front writes through a null pointer.
void armFaultSeam(MainWindow& win) {
  std::optional<std::string> fault = getEnv("ZENTAR_FAULT");
  if (!fault || fault->empty()) return;
  bool seh = fault->rfind("seh:", 0) == 0;
  obtn* b = win.button(seh ? fault->substr(4) : *fault);
  if (!b) return;
  if (seh) {
    b->onClick = [] {
      // Both the pointer and the store are volatile: the compiler may drop neither.
      volatile int* volatile target = nullptr;
      *target = 1;
    };
  } else {
    std::string name = b->name;
    b->onClick = [name] { throw std::runtime_error("сбой по ZENTAR_FAULT: " + name); };
  }
}

// Each step of the start-up is marked (timing.h): with ZENTAR_TIMING set, the window benchmark
// shows where the time to the first frame goes.
int launcher(const std::vector<std::string>& args) {
  timing::mark("start:main");
  // One launcher per folder: two would overwrite each other's profile. A second start hands
  // its link (or nothing, which only brings the window up) to the running one and ends.
  if (!tk::claimInstance()) {
    const std::string link = args.size() >= 2 ? args[1] : std::string();
    if (!tk::handToRunning(link)) {
      // Most often the running one was started as administrator and an older build of it does
      // not take messages from a normal start; the player must hear that the click did nothing.
      tk::messageBox(link.empty() ? "Лаунчер уже запущен из этой папки, но не отвечает."
                                  : "Лаунчер уже запущен из этой папки, но не принял ссылку " +
                                        link +
                                        ".\nЕсли он запущен от имени администратора, закройте "
                                        "его и откройте ссылку снова.",
                     "ЗЕНТАР", 48);
    }
    return 0;
  }
  timing::mark("start:claimed");
  // The banner's picture is decoded beside the steps before the first frame (the profile, the
  // toolkit, the window's creation): the window is made with where the picture will be, and the
  // picture is waited for only before the first paint. A picture that failed stays empty, which
  // the banner takes for none.
  static Image banner;
  std::exception_ptr bannerFault;
  std::jthread bannerJob([&bannerFault] {
    try {
      const double t = timing::nowMs();
      if (Result<Image> pic = prepareBanner()) banner = std::move(*pic);
      timing::span("start:bannerDecodeMs", timing::nowMs() - t);
    } catch (...) {
      bannerFault = std::current_exception();  // thrown again on this thread, as before
    }
  });
  exeDir = findExeDir();
  // From here on a structured exception on this thread ends the launcher with a trace line.
  tk::armFaultCatcher(panicExit);
  startSpine(args, true);
  timing::mark("start:spine");

  // The toolkit and the window live until the process ends, never destroyed: background tasks
  // still running at the exit reach them (a repaint, a posted function).
  tk::Toolkit& ui = *tk::win32Toolkit().release();
  MainWindowHooks hooks;
  hooks.panic = panicExit;
  hooks.chooseFolder = tk::chooseFolder;
  hooks.banner = &banner;  // read by the banner's first paint, after the join below
  // Once the banner has been built from it, the decoded picture (0.9 MB) goes: a later build
  // (a new size or DPI) decodes the embedded picture again.
  setBannerRelease([] {
    timing::nameMemory(banner.pix.data(), {});
    banner = Image();
  });
  MainWindow& win = *new MainWindow(ui, std::move(hooks));
  if (Error err = win.create(); err.failed()) {
    tracef("UI create FAIL: %v", err.text());
    tk::messageBox("Ошибка интерфейса: " + err.text(), "ЗЕНТАР", 16);
    return 1;
  }
  tracef("UI created");
  timing::mark("start:created");
  tk::darkTitle(ui.native());
  // A game marked "Run as administrator" asks for elevation from a worker thread: the prompt
  // belongs to this window.
  setPromptOwner(ui.native());
  // The list and tab handlers and their cursors came with the window; the buttons follow.
  win.bindButtons();
  armFaultSeam(win);
  win.fillEditors();
  timing::mark("start:filled");

  bannerJob.join();
  timing::mark("start:bannerJoined");
  if (bannerFault) std::rethrow_exception(bannerFault);
  timing::nameMemory(banner.pix.data(), "banner picture, decoded (1000x240 RGBA)");

  // The first frame is painted by show(); the notification icon (a round trip to the shell) and
  // the start-up work come after it.
  ui.show();
  tracef("shown");
  timing::mark("start:shown");

  tk::TraySpec tray;
  tray.tooltip = "ЗЕНТАР — CS 1.6 лаунчер";
  tray.balloonTitle = "ЗЕНТАР";
  tray.balloonText = "Лаунчер запущен. Приятной игры!";
  tray.icon = swapRB(iconImage());
  tray.onClick = [&ui] { uiSync([&ui] { ui.show(); }); };
  // Without the icon the launcher goes on as it is.
  (void)ui.addTray(std::move(tray));
  timing::mark("start:tray");

  static const StartupWorld world = launcherStartupWorld();
  ui.onHanded([&ui](const std::string& text) { onHanded(ui, world, text); });
  startTask([] {
    startupTask(world);
    // With ZENTAR_TIMING set, where the memory lies once the first refresh is in (when the
    // window benchmark takes its figures), taken on the UI thread.
    if (timing::on()) uiSync([] { timing::memoryReport("refreshed"); });
  });
  std::jthread loop = startStatusesLoop();

  tracef("run");
  timing::mark("start:run");
  ui.run();
  tracef("run finished");
  // Background work (a download, a refresh) is abandoned with the process, not waited for; what
  // it hands to the UI thread from now on is dropped.
  closeView();
  loop.detach();
  return 0;
}

}  // namespace
}  // namespace zentar

int main(int argc, char** argv) {
  zentar::quietCriticalErrors();  // before any thread: no "no disk in the drive" dialogs
  std::vector<std::string> args = zentar::programArgs(argc, argv);
  int code = 0;
  try {
    code = zentar::launcher(args);
  } catch (const std::exception& e) {
    zentar::panicExit(e.what());
  } catch (...) {
    zentar::panicExit("неизвестное исключение");
  }
  // Ends at once: static values stay alive for tasks that may still be running.
  zentar::tk::endProcess(code);
}
