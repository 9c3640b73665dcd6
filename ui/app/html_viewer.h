// The hidden browser box: a child window that hosts the system's WebBrowser
// control and makes it navigate to each address it is given. The box is
// never shown; what matters is that the control, asked for an address of a
// scheme that an installed program registered (tencent:), hands the address
// on to that program.
#pragma once

#include <exdisp.h>
#include <wrl/client.h>

#include <memory>

#include "text.h"
#include "window.h"

namespace tollimer {

class BrowserSite;

class HtmlViewer : public Window {
 public:
  // Nothing when the box, the control or any step of embedding it fails.
  static std::unique_ptr<HtmlViewer> Create(const CreationArgs& args, const CLSID& browserClass);
  HtmlViewer();
  ~HtmlViewer() override;

  // Keeps a copy of the address and navigates to it, every time, also when
  // it equals the last one.
  void SetAddress(const Text& address);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool Embed(const CLSID& browserClass);
  void ReleaseBrowser();

  Text address_;
  Microsoft::WRL::ComPtr<BrowserSite> site_;
  Microsoft::WRL::ComPtr<IOleObject> object_;
  Microsoft::WRL::ComPtr<IOleInPlaceObject> inPlace_;
  Microsoft::WRL::ComPtr<IWebBrowser2> browser_;
};

// The settings given to the control once at creation, in this order: not
// offline, silent (no dialog boxes of its own), text size 2 of 0..4. Their
// results are ignored.
void ApplyBrowserSettings(IWebBrowser2& browser);

// Navigate with the address converted from the ANSI code page to UTF-16, no
// flags, the control's own frame, no post data and no extra headers.
HRESULT NavigateTo(IWebBrowser2& browser, const Text& address);

}  // namespace tollimer
