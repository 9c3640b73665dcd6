// The tool's one window: fixed size, centred at start, and its eight
// controls, named as in the form. The window raises three events, each
// handled by one routine of handlers.h: a change of 编辑框1's text, a click of
// 按钮1 and a left-button press on 超级链接框2.
//
// Keys and focus: the window passes the focus on to a control (the one that
// had it when the window was last deactivated, else 按钮1); Tab and
// Shift+Tab move it between the controls that can hold it, and Esc closes
// the window. The window takes these keys from the event loop before the
// focused control sees them (ProcessMessage). Only 按钮1 and 编辑框1 can hold
// the focus: the browser control in the hidden 超文本浏览框1 can take it when
// it navigates (on Windows), and the window gives it back at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "button.h"
#include "edit_box.h"
#include "handlers.h"
#include "html_viewer.h"
#include "hyper_linker.h"
#include "pic_box.h"
#include "trans_label.h"
#include "window.h"

namespace tollimer {

struct FormControl;

// What the window's three events call: the tool's handlers, unless a test
// puts others in their place.
struct FormHandlers {
  std::function<void(MainWindow&)> numberChanged = OnNumberChanged;
  std::function<void(MainWindow&)> addClicked = OnAddClicked;
  std::function<void(MainWindow&, std::uint16_t, std::uint16_t, std::uint32_t)> authorLinkPressed = OnAuthorLinkPressed;
};

class MainWindow : public Window {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 308;

  // Builds the window and its controls, all hidden but for the controls that
  // are shown at start, with events off until everything is in place.
  // Nothing when the window or any control cannot be built; browserClass is
  // the class of the browser control that 超文本浏览框1 embeds.
  static std::unique_ptr<MainWindow> Create(const CLSID& browserClass, FormHandlers handlers = {});
  explicit MainWindow(FormHandlers handlers);
  ~MainWindow() override;

  // Shows and activates the window; it passes the focus on at once.
  void Show();

  // One message of the event loop: the window's own key and mouse handling
  // first, then the usual translation and dispatch.
  void ProcessMessage(MSG& message);

  Button& 按钮1() { return 按钮1_; }
  EditBox& 编辑框1() { return 编辑框1_; }
  PicBox& 图片框1() { return 图片框1_; }
  HtmlViewer& 超文本浏览框1() { return *超文本浏览框1_; }
  TransLabel& 透明标签1() { return 透明标签1_; }
  HyperLinker& 超级链接框1() { return 超级链接框1_; }
  HyperLinker& 超级链接框2() { return 超级链接框2_; }
  HyperLinker& 超级链接框3() { return 超级链接框3_; }

 private:
  bool Build(const CLSID& browserClass);
  bool CreateControls(const CLSID& browserClass);
  // The controls with their rows of the form's table, from the top of the
  // z-order to the bottom.
  std::array<std::pair<HWND, const FormControl*>, 8> Controls() const;
  void ArrangeZOrder();
  // Whether the window took the message for itself.
  bool PreTranslate(const MSG& message);
  void MoveFocus(bool backwards);
  void PassFocusOn();
  // Notes which of the two controls that can hold the focus has it, and
  // takes the focus back from the hidden browser box.
  void KeepFocusOnAControl();
  bool CanHoldFocus(HWND window) const;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  Button 按钮1_;
  EditBox 编辑框1_;
  PicBox 图片框1_;
  std::unique_ptr<HtmlViewer> 超文本浏览框1_;
  TransLabel 透明标签1_;
  HyperLinker 超级链接框1_;
  HyperLinker 超级链接框2_;
  HyperLinker 超级链接框3_;

  FormHandlers handlers_;
  HWND focusAtDeactivation_ = nullptr;
  // The last of 按钮1 and 编辑框1 to have had the focus.
  HWND lastFocus_ = nullptr;
  // Set once start-up has put everything in place: from then on events reach
  // their handlers, and the end of the window ends the event loop.
  bool started_ = false;
};

}  // namespace tollimer
