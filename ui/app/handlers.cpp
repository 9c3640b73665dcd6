#include "handlers.h"

#include "lookup.h"
#include "main_window.h"

namespace tollimer {

void OnNumberChanged(MainWindow&) {
  // The lookup of the typed number comes with the picture box and the label.
}

void OnAddClicked(MainWindow& form) {
  if (IsMissingNumber(form.编辑框1().Content())) {
    MessageBoxW(nullptr, L"请输入QQ！", L"信息：", MB_OK | MB_TASKMODAL);
    return;
  }
  form.超文本浏览框1().SetAddress(ContactAddress(form.编辑框1().Content()));
}

void OnAuthorLinkPressed(MainWindow&, std::uint16_t, std::uint16_t, std::uint32_t) {}

}  // namespace tollimer
