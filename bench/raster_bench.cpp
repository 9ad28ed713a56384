// The painted window's shapes, ours against cairo, and the banner's picture scaling.
//
// One frame is a full repaint of every painted widget of the 1000×680 window as the painters
// build them: each widget's image (kept between frames, as the painters keep theirs), its
// background, the rounded bands, bars, dots, badges, button gradients and borders, the progress
// pill, the mod thumbnails composited from their rounded 76×42 pictures (whose mask is made once
// per cover, as at load). cairo draws the same paths (the same cubic control points) with the
// same colours into ARGB32 surfaces of the same sizes, likewise kept between frames. Both sides
// run at scale 1 and 2, each side in its own forked child, which reports its processor time per
// frame (median of rounds; processor time, so that other programs on a shared machine count
// less) and its own peak resident memory (VmHWM). Our side also counts heap allocations per
// frame (operator new): none once warm.
//
// Scaling: the banner's Catmull-Rom scaling from the prepared 1000×240 picture to the banner at
// 1000 wide (1000×240, shown 1000×148) and at 2000 wide (2000×480, shown 2000×296), against
// cairo's scaled paint with CAIRO_FILTER_BEST (a separable Catmull-Rom convolution: the same
// kernel) and CAIRO_FILTER_GOOD (bilinear when enlarging, a cheaper filter); and the start-up
// preparation of the embedded 1856×576 picture. The banner is scaled only when its size
// changes, never per frame.
//
// Usage: zentar-bench-raster [--frames N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <cairo.h>

#include "ui/picture.h"
#include "ui/raster.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The child's own processor time: the machine is shared, and time spent waiting for a processor
// while another program runs is not the painter's.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
using zentar::Color;
using zentar::hexColor;
using zentar::Image;
using zentar::unpack;

// ---------------------------------------------------------------------------------------------
// The scene, in units; each side scales by s.

struct RR {
  int x0, y0, x1, y1, r;
  std::uint32_t c;   // #RRGGBB
  std::uint32_t c2;  // gradient bottom, 0 for a solid fill
};
struct Widget {
  int w, h;
  std::uint32_t bg;
  std::vector<RR> shapes;
  int thumbs = 0;  // 76×42 thumbnails at (16, 56 i + 7)
};

std::vector<Widget> scene() {
  const std::uint32_t bg = 0x101114, surface = 0x16181C, hi = 0x1E2127, accent = 0xFFB21A,
                      border = 0x2C3038;
  std::vector<Widget> ws;
  // Navigation bar with the underline under tab 2.
  ws.push_back({1000, 44, bg, {{472, 40, 528, 43, 2, accent, 0}}});
  // Server list: six servers, the first selected, the third hovered and the main one.
  Widget servers{1000, 300, surface, {}};
  servers.shapes.push_back({8, 3, 992, 39, 8, hi, 0});
  servers.shapes.push_back({8, 87, 992, 123, 8, 0x1C1F24, 0});
  servers.shapes.push_back({14, 93, 17, 117, 2, accent, 0});
  for (int i = 0; i < 6; ++i)
    servers.shapes.push_back({30, 42 * i + 15, 42, 42 * i + 27, 6, 0x4CCF6A, 0});
  ws.push_back(servers);
  // Mods list: four cards with thumbnails, two installed badges.
  Widget mods{1000, 240, surface, {}};
  mods.shapes.push_back({8, 4, 992, 52, 8, hi, 0});
  mods.shapes.push_back({8, 60, 992, 108, 8, 0x1C1F24, 0});
  mods.shapes.push_back({882, 19, 984, 37, 9, 0x40361C, 0});
  mods.shapes.push_back({882, 75, 984, 93, 9, 0x40361C, 0});
  mods.thumbs = 4;
  ws.push_back(mods);
  // Friends list: eight friends, one selected, one hovered.
  Widget friends{1000, 300, surface, {}};
  friends.shapes.push_back({8, 3, 992, 31, 8, hi, 0});
  friends.shapes.push_back({8, 71, 992, 99, 8, 0x1C1F24, 0});
  for (int i = 0; i < 8; ++i)
    friends.shapes.push_back(
        {26, 34 * i + 12, 38, 34 * i + 24, 6, i % 2 ? 0x464B54u : 0x4CCF6Au, 0});
  ws.push_back(friends);
  // Progress bar at 0.5.
  ws.push_back(
      {1000, 12, 0, {{0, 0, 1000, 12, 6, border, 0}, {0, 0, 500, 12, 6, accent, 0xFF8A00}}});
  // Twelve buttons: four primary (gradient), eight secondary (border and inside).
  for (int i = 0; i < 12; ++i) {
    Widget b{i < 4 ? 260 : 190, 42, bg, {}};
    if (i < 4) {
      b.shapes.push_back({0, 0, b.w, b.h, 10, accent, 0xFF8A00});
    } else {
      b.shapes.push_back({0, 0, b.w, b.h, 10, border, 0});
      b.shapes.push_back({1, 1, b.w - 1, b.h - 1, 9, hi, 0});
    }
    ws.push_back(b);
  }
  return ws;
}

int sc(int v, double s) { return static_cast<int>(std::lround(v * s)); }

// A rounded 76×42 thumbnail as loadCovers prepares it once: a picture with its corners blended
// into the list's colour by the rounded mask.
Image thumbnail(double s) {
  int w = sc(76, s), h = sc(42, s);
  Image t(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      t.set(x, y,
            Color{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 120, 255});
  }
  zentar::Mask m = zentar::maskRR(w, h, sc(8, s));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned a = m.at(x, y);
      if (a == 255) continue;
      std::uint8_t* p = t.at(x, y);
      const std::uint8_t sfc[3] = {0x1C, 0x18, 0x16};
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>((p[i] * a + sfc[i] * (255 - a)) / 255);
    }
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Ours

std::size_t oursFrame(const std::vector<Widget>& ws, double s, const Image& thumb,
                      std::vector<Image>& kept) {
  std::size_t sum = 0;
  kept.resize(ws.size());
  for (std::size_t k = 0; k < ws.size(); ++k) {
    const Widget& w = ws[k];
    Image& img = kept[k];
    zentar::reshape(img, sc(w.w, s), sc(w.h, s));
    if (!w.bg) zentar::fillRect(img, 0, 0, img.width(), img.height(), Color{});
    if (w.bg) zentar::fillRR(img, 0, 0, img.width(), img.height(), 0, unpack(hexColor(w.bg)));
    for (const auto& r : w.shapes) {
      if (r.c2) {
        zentar::gradRR(img, sc(r.x0, s), sc(r.y0, s), sc(r.x1, s), sc(r.y1, s), sc(r.r, s),
                       unpack(hexColor(r.c)), unpack(hexColor(r.c2)));
      } else {
        zentar::fillRR(img, sc(r.x0, s), sc(r.y0, s), sc(r.x1, s), sc(r.y1, s), sc(r.r, s),
                       unpack(hexColor(r.c)));
      }
    }
    for (int i = 0; i < w.thumbs; ++i) zentar::blendOver(img, thumb, sc(16, s), sc(56 * i + 7, s));
    sum += img.pix[img.pix.size() / 2];
  }
  return sum;
}

// ---------------------------------------------------------------------------------------------
// cairo

void cairoRR(cairo_t* cr, double r, double x0, double y0, double x1, double y1) {
  if (r < 1) {
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    return;
  }
  double rho = std::min({r, (x1 - x0) * 0.5, (y1 - y0) * 0.5});
  double k = 0.5523 * rho;
  cairo_move_to(cr, x0 + rho, y0);
  cairo_line_to(cr, x1 - rho, y0);
  cairo_curve_to(cr, x1 - rho + k, y0, x1, y0 + rho - k, x1, y0 + rho);
  cairo_line_to(cr, x1, y1 - rho);
  cairo_curve_to(cr, x1, y1 - rho + k, x1 - rho + k, y1, x1 - rho, y1);
  cairo_line_to(cr, x0 + rho, y1);
  cairo_curve_to(cr, x0 + rho - k, y1, x0, y1 - rho + k, x0, y1 - rho);
  cairo_line_to(cr, x0, y0 + rho);
  cairo_curve_to(cr, x0, y0 + rho - k, x0 + rho - k, y0, x0 + rho, y0);
  cairo_close_path(cr);
}

void cairoColor(cairo_t* cr, std::uint32_t c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
}

std::size_t cairoFrame(const std::vector<Widget>& ws, double s, cairo_surface_t* thumb,
                       std::vector<cairo_surface_t*>& kept) {
  std::size_t sum = 0;
  kept.resize(ws.size(), nullptr);
  for (std::size_t k = 0; k < ws.size(); ++k) {
    const Widget& w = ws[k];
    int W = sc(w.w, s), H = sc(w.h, s);
    if (!kept[k]) kept[k] = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_surface_t* surf = kept[k];
    cairo_t* cr = cairo_create(surf);
    if (!w.bg) {
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    if (w.bg) {
      cairoColor(cr, w.bg);
      cairo_rectangle(cr, 0, 0, W, H);
      cairo_fill(cr);
    }
    for (const auto& r : w.shapes) {
      cairoRR(cr, sc(r.r, s), sc(r.x0, s), sc(r.y0, s), sc(r.x1, s), sc(r.y1, s));
      if (r.c2) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, sc(r.y0, s), 0, sc(r.y1, s) - 1);
        cairo_pattern_add_color_stop_rgb(g, 0, ((r.c >> 16) & 255) / 255.0,
                                         ((r.c >> 8) & 255) / 255.0, (r.c & 255) / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, ((r.c2 >> 16) & 255) / 255.0,
                                         ((r.c2 >> 8) & 255) / 255.0, (r.c2 & 255) / 255.0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
      } else {
        cairoColor(cr, r.c);
        cairo_fill(cr);
      }
    }
    for (int i = 0; i < w.thumbs; ++i) {
      cairo_set_source_surface(cr, thumb, sc(16, s), sc(56 * i + 7, s));
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    sum += cairo_image_surface_get_data(surf)[static_cast<std::size_t>(W) * H * 2];
  }
  return sum;
}

cairo_surface_t* cairoThumb(double s) {
  int w = sc(76, s), h = sc(42, s);
  cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(t);
  cairo_set_source_rgb(cr, 0.3, 0.4, 0.5);
  cairo_paint(cr);
  // The rounded mask, made once per cover as the loader does.
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* mc = cairo_create(m);
  cairoRR(mc, sc(8, s), 0, 0, w, h);
  cairo_fill(mc);
  cairo_destroy(mc);
  cairo_destroy(cr);
  cairo_surface_destroy(m);
  return t;
}

// ---------------------------------------------------------------------------------------------
// Children

struct Result {
  double msPerFrame = 0;
  double allocsPerFrame = 0;
  long peakKb = 0;
};

long selfPeakKb() {
  std::ifstream st("/proc/self/status");
  for (std::string line; std::getline(st, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Runs fn in a forked child: fn returns ms per unit and allocations per unit.
template <class F>
Result inChild(F fn) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result r = fn();
    r.peakKb = selfPeakKb();
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Result r;
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = {};
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

// Median over rounds of the time per call of fn, after one warm-up call.
template <class F>
Result timed(int rounds, int perRound, F fn) {
  fn();
  std::vector<double> ms;
  long a0 = allocations.load();
  for (int r = 0; r < rounds; ++r) {
    const double t0 = cpuMs();
    for (int i = 0; i < perRound; ++i) fn();
    ms.push_back((cpuMs() - t0) / perRound);
  }
  long a1 = allocations.load();
  std::sort(ms.begin(), ms.end());
  Result res;
  res.msPerFrame = ms[ms.size() / 2];
  res.allocsPerFrame = static_cast<double>(a1 - a0) / (rounds * perRound);
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 40;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  }
  const int rounds = 7;
  auto ws = scene();
  std::printf(
      "Full repaint of the painted widgets (1000x680 window, %zu widget images), processor time, "
      "median of %d rounds x %d frames\n",
      ws.size(), rounds, frames);
  std::printf("%6s | %12s %12s %10s | %12s %10s | %s\n", "scale", "ours ms/fr", "allocs/fr",
              "peak KiB", "cairo ms/fr", "peak KiB", "cairo/ours");
  for (double s : {1.0, 2.0}) {
    Result o = inChild([&] {
      Image thumb = thumbnail(s);
      std::vector<Image> kept;
      volatile std::size_t sink = 0;
      return timed(rounds, frames, [&] { sink = sink + oursFrame(ws, s, thumb, kept); });
    });
    Result c = inChild([&] {
      cairo_surface_t* thumb = cairoThumb(s);
      std::vector<cairo_surface_t*> kept;
      volatile std::size_t sink = 0;
      Result r = timed(rounds, frames, [&] { sink = sink + cairoFrame(ws, s, thumb, kept); });
      for (cairo_surface_t* k : kept) cairo_surface_destroy(k);
      cairo_surface_destroy(thumb);
      return r;
    });
    std::printf("%6.1f | %12.3f %12.1f %10ld | %12.3f %10ld | %.2f\n", s, o.msPerFrame,
                o.allocsPerFrame, o.peakKb, c.msPerFrame, c.peakKb, c.msPerFrame / o.msPerFrame);
  }

  std::printf(
      "\nBanner scaling from the prepared 1000x240 picture: ours Catmull-Rom; cairo BEST "
      "(separable Catmull-Rom, like with like) and GOOD (bilinear when enlarging)\n");
  std::printf("%-22s | %10s | %10s %10s | %10s %10s\n", "", "ours ms", "BEST ms", "BEST/ours",
              "GOOD ms", "GOOD/ours");
  auto prepared = zentar::prepareBanner();
  if (!prepared) {
    std::printf("the embedded banner does not decode: %s\n", prepared.error().text().c_str());
    return 1;
  }
  const Image src = *prepared;
  struct Size {
    int w, h;
    const char* label;
  };
  for (Size z :
       {Size{1000, 240, "1000 wide (1000x148)"}, Size{2000, 480, "2000 wide (2000x296)"}}) {
    Result o = inChild([&] {
      volatile int sink = 0;
      return timed(rounds, 5, [&] { sink = sink + zentar::scaleCR(src, z.w, z.h).pix[7]; });
    });
    auto cairoScale = [&](cairo_filter_t filter) {
      return inChild([&] {
        cairo_surface_t* in =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.width(), src.height());
        std::memcpy(cairo_image_surface_get_data(in), src.pix.data(), src.pix.size());
        cairo_surface_mark_dirty(in);
        volatile int sink = 0;
        Result r = timed(rounds, 5, [&] {
          cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, z.w, z.h);
          cairo_t* cr = cairo_create(out);
          cairo_scale(cr, static_cast<double>(z.w) / src.width(),
                      static_cast<double>(z.h) / src.height());
          cairo_set_source_surface(cr, in, 0, 0);
          cairo_pattern_set_filter(cairo_get_source(cr), filter);
          cairo_paint(cr);
          cairo_destroy(cr);
          cairo_surface_flush(out);
          sink = sink + cairo_image_surface_get_data(out)[7];
          cairo_surface_destroy(out);
        });
        cairo_surface_destroy(in);
        return r;
      });
    };
    Result best = cairoScale(CAIRO_FILTER_BEST);
    Result good = cairoScale(CAIRO_FILTER_GOOD);
    std::printf("%-22s | %10.3f | %10.3f %10.2f | %10.3f %10.2f\n", z.label, o.msPerFrame,
                best.msPerFrame, best.msPerFrame / o.msPerFrame, good.msPerFrame,
                good.msPerFrame / o.msPerFrame);
  }
  Result p = inChild([&] {
    volatile int sink = 0;
    return timed(3, 3, [&] { sink = sink + zentar::prepareBanner()->pix[7]; });
  });
  std::printf("%-22s | %10.3f |\n", "start-up: decode 1856x576 + scale to 1000x240", p.msPerFrame);
  return 0;
}
