/*
 * Runs a window with a block map picture, a hover line and a diff pane. Show builds the map state
 * and renders its picture once into a pixel buffer; painting only copies that buffer. Mouse
 * messages go to the state, and a true result refreshes the matching text control. Until Show has
 * run there is no state, so pointer input is ignored and nothing is drawn.
 */
#include "ui/win32/Win32MapWindow.h"

#include <windowsx.h>

#include <stdexcept>

#include "map/MapPicture.h"
#include "platform/WideText.h"
#include "ui/win32/WindowOwner.h"

namespace orvane::win32 {

namespace {

// No sizing border or maximize box, so the client area keeps the size the fixed child rectangles
// were laid out for.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HWND MakeChild(const wchar_t* control_class, DWORD style, DWORD ex_style, const form::Rect& rect,
               HWND parent, HINSTANCE instance) {
  return CreateWindowExW(ex_style, control_class, L"", WS_CHILD | WS_VISIBLE | style, rect.left,
                         rect.top, rect.width, rect.height, parent, nullptr, instance, nullptr);
}

// An edit control takes CR LF between lines.
std::wstring EditText(const std::string& text) {
  // Expects bare LF line ends: "a\nb" becomes a, CR, LF, b, while a CR already present would be
  // doubled.
  std::wstring wide;
  for (const wchar_t c : WideFromUtf8(text)) {
    if (c == L'\n')
      wide += L'\r';
    wide += c;
  }
  return wide;
}

}  // namespace

Win32MapWindow::Win32MapWindow(HINSTANCE instance, HWND owner) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kMapWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly for a second window

  const form::MapWindowLayout& layout = form::MapWindowGeometry();
  // The layout gives the client size. The adjustment moves left and top below zero, so the outer
  // size is right minus left and bottom minus top.
  RECT frame{0, 0, layout.client.width, layout.client.height};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  RECT beside{};
  GetWindowRect(owner, &beside);
  // WM_NCCREATE arrives inside this call and sets window_ through the `this` parameter, so the
  // result is tested there rather than on a returned handle.
  CreateWindowExW(0, kMapWindowClass, WideFromUtf8(form::kMapWindowCaption).c_str(), kStyle,
                  beside.right + 8, beside.top, frame.right - frame.left, frame.bottom - frame.top,
                  owner, nullptr, instance, this);
  if (!window_)
    throw std::runtime_error("the block map window could not be created");
  // A stock font isn't deleted, unlike the created one below, which the destructor frees.
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fixed_font_ =
      CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  hover_ = MakeChild(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, layout.hover, window_, instance);
  diff_ = MakeChild(
      L"EDIT",
      ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
      WS_EX_CLIENTEDGE, layout.diff, window_, instance);
  SendMessageW(hover_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(diff_, WM_SETFONT, reinterpret_cast<WPARAM>(fixed_font_), FALSE);
  SetWindowTextW(hover_, WideFromUtf8(form::kMapHint).c_str());
}

Win32MapWindow::~Win32MapWindow() {
  // Destroying the window takes the edit control with it, so the font is no longer in use when
  // deleted. If the owner went first, window_ is already null.
  if (window_)
    DestroyWindow(window_);
  if (fixed_font_)
    DeleteObject(fixed_font_);
}

void Win32MapWindow::Show(const CommandReport& report, Memory memory) {
  state_ = std::make_unique<form::MapWindowState>(report, memory);
  const map::Picture picture = map::DrawMap(state_->map());
  // Rounds each row up to a multiple of 4 bytes: a width of 5 gives 15 bytes, then 18 / 4 * 4 =
  // 16.
  const std::size_t stride = (static_cast<std::size_t>(picture.width) * 3 + 3) / 4 * 4;
  bits_.assign(stride * static_cast<std::size_t>(picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    // A positive biHeight means bottom-up rows, so with height 3 picture row 0 lands in buffer row
    // 2.
    std::uint8_t* row = bits_.data() + stride * static_cast<std::size_t>(picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const map::Rgb color = picture.At(x, y);
      row[x * 3] = color.blue;
      row[x * 3 + 1] = color.green;
      row[x * 3 + 2] = color.red;
    }
  }
  BITMAPINFOHEADER& header = bitmap_info_.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = picture.width;
  header.biHeight = picture.height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  SetWindowTextW(window_, WideFromUtf8(state_->Caption()).c_str());
  ShowHover();
  SetWindowTextW(diff_, L"");
  // Erasing the background removes what a larger earlier picture left behind.
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32MapWindow::ShowHover() {
  SetWindowTextW(hover_, WideFromUtf8(state_->hover()).c_str());
}

void Win32MapWindow::Paint() {
  PAINTSTRUCT paint;
  // Runs even with no picture, since BeginPaint validates the update region and WM_PAINT would
  // otherwise keep coming.
  HDC dc = BeginPaint(window_, &paint);
  if (state_ && !bits_.empty()) {
    const BITMAPINFOHEADER& header = bitmap_info_.bmiHeader;
    SetDIBitsToDevice(
        dc, 0, 0, static_cast<DWORD>(header.biWidth), static_cast<DWORD>(header.biHeight), 0, 0, 0,
        static_cast<UINT>(header.biHeight), bits_.data(), &bitmap_info_, DIB_RGB_COLORS);
  }
  EndPaint(window_, &paint);
}

LRESULT CALLBACK Win32MapWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  auto* self = WindowOwner<Win32MapWindow>(window, message, lparam);
  if (!self)
    return DefWindowProcW(window, message, wparam, lparam);
  // Set before Handle runs, which passes window_ to DefWindowProcW while creation is still under
  // way.
  if (message == WM_NCCREATE)
    self->window_ = window;
  return self->Handle(message, wparam, lparam);
}

LRESULT Win32MapWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_MOUSEMOVE:
      // A leave request is used up by one WM_MOUSELEAVE, so the flag is cleared there and the next
      // move asks again.
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        tracking_leave_ = TrackMouseEvent(&track) != FALSE;
      }
      if (state_ && state_->PointerAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)))
        ShowHover();
      return 0;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      if (state_ && state_->PointerAt(-1, -1))
        ShowHover();
      return 0;
    case WM_LBUTTONDOWN:
      if (state_ && state_->ClickAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)))
        SetWindowTextW(diff_, EditText(state_->diff()).c_str());
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window; hiding keeps its state and picture.
      ShowWindow(window_, SW_HIDE);
      return 0;
    case WM_NCDESTROY: {
      // The owner's end takes this window with it.
      HWND window = window_;
      // Cleared so the destructor won't destroy the window again; clearing the user data keeps
      // later messages from reaching this object.
      window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    }
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace orvane::win32
