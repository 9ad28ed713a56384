// A bare Win32 window of the launcher's client size, painted in its background colour: the peer
// the launcher's start-up to its first painted frame is measured against (bench/window_bench.sh).
// Nothing else: no children, no resources, no fonts.
#include <windows.h>

namespace {

constexpr COLORREF kBg = RGB(0x10, 0x11, 0x14);

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH brush = CreateSolidBrush(kBg);
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"ZentarBareWindow";
  if (!RegisterClassExW(&wc)) return 1;
  // The launcher's client area, 1000 x 680, centred on the work area.
  DWORD style = WS_OVERLAPPEDWINDOW;
  RECT r{0, 0, 1000, 680};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = work.left + (work.right - work.left - w) / 2;
  int y = work.top + (work.bottom - work.top - h) / 2;
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"barewin", style, x, y, w, h, nullptr, nullptr,
                              inst, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
