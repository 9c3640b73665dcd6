// How the browser box embeds the WebBrowser control.
//
// The box is a plain child window of ours and acts as a minimal OLE
// container for one control. BrowserSite below is the container side: the
// client site (IOleClientSite), the in-place site (IOleInPlaceSite) and the
// in-place frame (IOleInPlaceFrame), with only what in-place activation
// needs; everything else is declined, so the control keeps its defaults.
//
// Embedding, in this order: create the control (CoCreateInstance of the
// class given, normally CLSID_WebBrowser), give it the site, activate it in
// place in the box's client area (DoVerb OLEIVERB_INPLACEACTIVATE), ask for
// IOleInPlaceObject (to resize it) and IWebBrowser2, apply the settings.
// When any step fails, the factory gives nothing and the destructor undoes
// what was done. Teardown runs in the reverse order: the IWebBrowser2
// reference goes, then InPlaceDeactivate, Close, SetClientSite(nullptr) and
// the last references. It runs when the box is destroyed (with the main
// window), at the latest when the object goes.
//
// The control does its navigation work through messages to windows that it
// creates inside the box, so the thread's message loop must keep running
// after Navigate for anything to happen.
#include "html_viewer.h"

#include <oleauto.h>

#include <memory>

#include "out_of_memory.h"

namespace tollimer {

using Microsoft::WRL::ComPtr;

class BrowserSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
 public:
  // A COM object ends itself when its last reference goes; the caller gets
  // the first one.
  static ComPtr<BrowserSite> Make(HWND box) {
    ComPtr<BrowserSite> site;
    site.Attach(new BrowserSite(box));
    return site;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *object = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *object = static_cast<IOleInPlaceFrame*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for both the site and the frame
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = box_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                OLEINPLACEFRAMEINFO* frameInfo) override {
    if (!frame || !document || !position || !clip || !frameInfo) return E_POINTER;
    *frame = this;
    AddRef();
    *document = nullptr;
    GetClientRect(box_, position);
    *clip = *position;
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = GetAncestor(box_, GA_ROOT);
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow: the box has no room for tools of the control
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

  // IOleInPlaceFrame: no menus, no status line, no accelerators
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  explicit BrowserSite(HWND box) : box_(box) {}
  ~BrowserSite() = default;

  HWND box_;
  ULONG references_ = 1;
};

namespace {

constexpr wchar_t kClassName[] = L"TollimerHtmlViewer";

struct BstrFree {
  void operator()(wchar_t* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<wchar_t, BstrFree>;

// The address as the control wants it: UTF-16, converted from the ANSI code
// page of the system.
Bstr AnsiToBstr(const Text& text) {
  const int bytes = static_cast<int>(text.size());
  const int units = bytes > 0 ? MultiByteToWideChar(CP_ACP, 0, text.c_str(), bytes, nullptr, 0) : 0;
  Bstr result(SysAllocStringLen(nullptr, static_cast<UINT>(units)));
  if (!result) EndForOutOfMemory();
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), bytes, result.get(), units);
  return result;
}

}  // namespace

void ApplyBrowserSettings(IWebBrowser2& browser) {
  browser.put_Offline(VARIANT_FALSE);
  browser.put_Silent(VARIANT_TRUE);
  VARIANT textSize;
  VariantInit(&textSize);
  textSize.vt = VT_I4;
  textSize.lVal = 2;
  browser.ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &textSize, nullptr);
}

HRESULT NavigateTo(IWebBrowser2& browser, const Text& address) {
  const Bstr url = AnsiToBstr(address);
  VARIANT flags;
  VariantInit(&flags);
  flags.vt = VT_I4;
  flags.lVal = 0;
  VARIANT targetFrame;
  VariantInit(&targetFrame);
  targetFrame.vt = VT_BSTR;
  targetFrame.bstrVal = nullptr;
  VARIANT postData;
  VariantInit(&postData);  // VT_EMPTY
  VARIANT headers;
  VariantInit(&headers);
  headers.vt = VT_BSTR;
  headers.bstrVal = nullptr;
  return browser.Navigate(url.get(), &flags, &targetFrame, &postData, &headers);
}

std::unique_ptr<HtmlViewer> HtmlViewer::Create(const CreationArgs& args, const CLSID& browserClass) {
  WNDCLASSEXW windowClass{};
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  auto box = std::make_unique<HtmlViewer>();
  if (!RegisterOwnClass(windowClass) || !box->CreateOwn(kClassName, args) || !box->Embed(browserClass)) {
    return nullptr;
  }
  return box;
}

HtmlViewer::HtmlViewer() = default;

HtmlViewer::~HtmlViewer() { ReleaseBrowser(); }

void HtmlViewer::SetAddress(const Text& address) {
  address_ = address;
  if (browser_) NavigateTo(*browser_.Get(), address_);
}

bool HtmlViewer::Embed(const CLSID& browserClass) {
  site_ = BrowserSite::Make(hwnd());
  if (FAILED(CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object_)))) return false;
  if (FAILED(object_->SetClientSite(site_.Get()))) return false;
  RECT client;
  GetClientRect(hwnd(), &client);
  if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.Get(), 0, hwnd(), &client))) return false;
  if (FAILED(object_.As(&inPlace_)) || FAILED(object_.As(&browser_))) return false;
  ApplyBrowserSettings(*browser_.Get());
  return true;
}

void HtmlViewer::ReleaseBrowser() {
  browser_.Reset();
  if (inPlace_) inPlace_->InPlaceDeactivate();
  inPlace_.Reset();
  if (object_) {
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
  }
  object_.Reset();
  site_.Reset();
}

LRESULT HtmlViewer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (inPlace_) {
        const RECT client{0, 0, LOWORD(lParam), HIWORD(lParam)};
        inPlace_->SetObjectRects(&client, &client);
      }
      return 0;
    case WM_SETFOCUS: {
      HWND control = nullptr;
      if (inPlace_ && SUCCEEDED(inPlace_->GetWindow(&control)) && control) SetFocus(control);
      return 0;
    }
    case WM_DESTROY:
      ReleaseBrowser();
      return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace tollimer
