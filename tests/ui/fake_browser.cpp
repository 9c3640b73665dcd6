#include "fake_browser.h"

#include <oleauto.h>

namespace tollimer::test {

namespace {

std::string Utf8(const wchar_t* text) {
  if (!text) return "null";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
  return result;
}

std::string Describe(const VARIANT* value) {
  if (!value) return "missing";
  switch (value->vt) {
    case VT_EMPTY:
      return "VT_EMPTY";
    case VT_I4:
      return "VT_I4 " + std::to_string(value->lVal);
    case VT_BSTR:
      return "VT_BSTR " + (value->bstrVal ? "\"" + Utf8(value->bstrVal) + "\"" : std::string("null"));
    default:
      return "vt " + std::to_string(value->vt);
  }
}

std::string Rect(LPCRECT rect) {
  if (!rect) return "null";
  return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," + std::to_string(rect->right) + "," +
         std::to_string(rect->bottom);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return Utf8(name);
}

// Everything the browser box does not use answers E_NOTIMPL.
#define NOT_USED(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

// The window that takes the focus when the timer set by Navigate goes off.
HWND g_takesFocusLater = nullptr;

void CALLBACK TakeFocusNow(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  SetFocus(g_takesFocusLater);
}

class FakeBrowser final : public IOleObject, public IOleInPlaceObject, public IWebBrowser2 {
 public:
  explicit FakeBrowser(FakeBrowserClass& owner) : owner_(owner) { ++owner_.liveObjects; }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleObject) {
      *object = static_cast<IOleObject*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject) {
      *object = static_cast<IOleInPlaceObject*>(this);
    } else if ((iid == IID_IDispatch || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp ||
                iid == IID_IWebBrowser2) &&
               owner_.failure != FakeFailure::kNoWebBrowser) {
      *object = static_cast<IWebBrowser2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      owner_.log.push_back("released");
      --owner_.liveObjects;
      delete this;
    }
    return left;
  }

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    owner_.log.push_back(site ? "SetClientSite site" : "SetClientSite null");
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return owner_.failure == FakeFailure::kSetClientSite && site ? E_FAIL : S_OK;
  }
  STDMETHODIMP Close(DWORD saveOption) override {
    owner_.log.push_back("Close " + std::to_string(saveOption));
    return S_OK;
  }
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT position) override {
    owner_.log.push_back("DoVerb " + std::to_string(verb) + " in " + ClassOf(parent) + " " + Rect(position) +
                         (site == site_ ? "" : " other site"));
    if (owner_.failure == FakeFailure::kDoVerb) return E_FAIL;
    owner_.controlWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, position->right,
                                           position->bottom, parent, nullptr, nullptr, nullptr);
    return S_OK;
  }
  NOT_USED(GetClientSite, IOleClientSite**)
  NOT_USED(SetHostNames, LPCOLESTR, LPCOLESTR)
  NOT_USED(SetMoniker, DWORD, IMoniker*)
  NOT_USED(GetMoniker, DWORD, DWORD, IMoniker**)
  NOT_USED(InitFromData, IDataObject*, WINBOOL, DWORD)
  NOT_USED(GetClipboardData, DWORD, IDataObject**)
  NOT_USED(EnumVerbs, IEnumOLEVERB**)
  NOT_USED(Update)
  NOT_USED(IsUpToDate)
  NOT_USED(GetUserClassID, CLSID*)
  NOT_USED(GetUserType, DWORD, LPOLESTR*)
  NOT_USED(SetExtent, DWORD, SIZEL*)
  NOT_USED(GetExtent, DWORD, SIZEL*)
  NOT_USED(Advise, IAdviseSink*, DWORD*)
  NOT_USED(Unadvise, DWORD)
  NOT_USED(EnumAdvise, IEnumSTATDATA**)
  NOT_USED(GetMiscStatus, DWORD, DWORD*)
  NOT_USED(SetColorScheme, LOGPALETTE*)

  // IOleInPlaceObject
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = owner_.controlWindow;
    return S_OK;
  }
  NOT_USED(ContextSensitiveHelp, WINBOOL)
  STDMETHODIMP InPlaceDeactivate() override {
    owner_.log.push_back("InPlaceDeactivate");
    if (owner_.controlWindow) DestroyWindow(owner_.controlWindow);
    owner_.controlWindow = nullptr;
    return S_OK;
  }
  NOT_USED(UIDeactivate)
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override {
    owner_.log.push_back("SetObjectRects " + Rect(position) + " clip " + Rect(clip));
    return S_OK;
  }
  NOT_USED(ReactivateAndUndo)

  // IDispatch
  NOT_USED(GetTypeInfoCount, UINT*)
  NOT_USED(GetTypeInfo, UINT, LCID, ITypeInfo**)
  NOT_USED(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)
  NOT_USED(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)

  // IWebBrowser
  STDMETHODIMP Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrame, VARIANT* postData, VARIANT* headers) override {
    owner_.log.push_back("Navigate \"" + Utf8(url) + "\" flags " + Describe(flags) + ", target " +
                         Describe(targetFrame) + ", post " + Describe(postData) + ", headers " + Describe(headers));
    if (owner_.focusTaking == FocusTaking::kDuringNavigate) SetFocus(owner_.controlWindow);
    if (owner_.focusTaking == FocusTaking::kAfterNavigate) {
      g_takesFocusLater = owner_.controlWindow;
      SetTimer(nullptr, 0, 10, TakeFocusNow);
    }
    return S_OK;
  }
  NOT_USED(GoBack)
  NOT_USED(GoForward)
  NOT_USED(GoHome)
  NOT_USED(GoSearch)
  NOT_USED(Refresh)
  NOT_USED(Refresh2, VARIANT*)
  NOT_USED(Stop)
  NOT_USED(get_Application, IDispatch**)
  NOT_USED(get_Parent, IDispatch**)
  NOT_USED(get_Container, IDispatch**)
  NOT_USED(get_Document, IDispatch**)
  NOT_USED(get_TopLevelContainer, VARIANT_BOOL*)
  NOT_USED(get_Type, BSTR*)
  NOT_USED(get_Left, LONG*)
  NOT_USED(put_Left, LONG)
  NOT_USED(get_Top, LONG*)
  NOT_USED(put_Top, LONG)
  NOT_USED(get_Width, LONG*)
  NOT_USED(put_Width, LONG)
  NOT_USED(get_Height, LONG*)
  NOT_USED(put_Height, LONG)
  NOT_USED(get_LocationName, BSTR*)
  NOT_USED(get_LocationURL, BSTR*)
  NOT_USED(get_Busy, VARIANT_BOOL*)

  // IWebBrowserApp
  NOT_USED(Quit)
  NOT_USED(ClientToWindow, int*, int*)
  NOT_USED(PutProperty, BSTR, VARIANT)
  NOT_USED(GetProperty, BSTR, VARIANT*)
  NOT_USED(get_Name, BSTR*)
  NOT_USED(get_HWND, SHANDLE_PTR*)
  NOT_USED(get_FullName, BSTR*)
  NOT_USED(get_Path, BSTR*)
  NOT_USED(get_Visible, VARIANT_BOOL*)
  NOT_USED(put_Visible, VARIANT_BOOL)
  NOT_USED(get_StatusBar, VARIANT_BOOL*)
  NOT_USED(put_StatusBar, VARIANT_BOOL)
  NOT_USED(get_StatusText, BSTR*)
  NOT_USED(put_StatusText, BSTR)
  NOT_USED(get_ToolBar, int*)
  NOT_USED(put_ToolBar, int)
  NOT_USED(get_MenuBar, VARIANT_BOOL*)
  NOT_USED(put_MenuBar, VARIANT_BOOL)
  NOT_USED(get_FullScreen, VARIANT_BOOL*)
  NOT_USED(put_FullScreen, VARIANT_BOOL)

  // IWebBrowser2
  STDMETHODIMP ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT* out) override {
    owner_.log.push_back("ExecWB " + std::to_string(command) + " option " + std::to_string(option) + " in " +
                         Describe(in) + " out " + (out ? "given" : "null"));
    return S_OK;
  }
  STDMETHODIMP put_Offline(VARIANT_BOOL offline) override {
    owner_.log.push_back("put_Offline " + std::to_string(offline));
    return S_OK;
  }
  STDMETHODIMP put_Silent(VARIANT_BOOL silent) override {
    owner_.log.push_back("put_Silent " + std::to_string(silent));
    return S_OK;
  }
  NOT_USED(Navigate2, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*)
  NOT_USED(QueryStatusWB, OLECMDID, OLECMDF*)
  NOT_USED(ShowBrowserBar, VARIANT*, VARIANT*, VARIANT*)
  NOT_USED(get_ReadyState, READYSTATE*)
  NOT_USED(get_Offline, VARIANT_BOOL*)
  NOT_USED(get_Silent, VARIANT_BOOL*)
  NOT_USED(get_RegisterAsBrowser, VARIANT_BOOL*)
  NOT_USED(put_RegisterAsBrowser, VARIANT_BOOL)
  NOT_USED(get_RegisterAsDropTarget, VARIANT_BOOL*)
  NOT_USED(put_RegisterAsDropTarget, VARIANT_BOOL)
  NOT_USED(get_TheaterMode, VARIANT_BOOL*)
  NOT_USED(put_TheaterMode, VARIANT_BOOL)
  NOT_USED(get_AddressBar, VARIANT_BOOL*)
  NOT_USED(put_AddressBar, VARIANT_BOOL)
  NOT_USED(get_Resizable, VARIANT_BOOL*)
  NOT_USED(put_Resizable, VARIANT_BOOL)

 private:
  ~FakeBrowser() {
    if (site_) site_->Release();
  }

  FakeBrowserClass& owner_;
  IOleClientSite* site_ = nullptr;
  ULONG references_ = 1;
};

#undef NOT_USED

}  // namespace

class FakeBrowserClass::Factory final : public IClassFactory {
 public:
  explicit Factory(FakeBrowserClass& owner) : owner_(owner) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    return S_OK;
  }
  // Lives as long as its FakeBrowserClass.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* browser = new FakeBrowser(owner_);
    const HRESULT result = static_cast<IOleObject*>(browser)->QueryInterface(iid, object);
    static_cast<IOleObject*>(browser)->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  FakeBrowserClass& owner_;
};

FakeBrowserClass::FakeBrowserClass(FakeFailure failureToMake)
    : failure(failureToMake), factory_(std::make_unique<Factory>(*this)) {
  CoRegisterClassObject(kFakeBrowser, factory_.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

FakeBrowserClass::~FakeBrowserClass() { CoRevokeClassObject(cookie_); }

IWebBrowser2* FakeBrowserClass::MakeBrowser() {
  void* browser = nullptr;
  factory_->CreateInstance(nullptr, IID_IWebBrowser2, &browser);
  return static_cast<IWebBrowser2*>(browser);
}

std::string NavigateLine(const std::wstring& url) {
  return "Navigate \"" + Utf8(url.c_str()) +
         "\" flags VT_I4 0, target VT_BSTR null, post VT_EMPTY, headers VT_BSTR null";
}

}  // namespace tollimer::test
