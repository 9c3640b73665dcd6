#include "handlers.h"

#include "http_read_file.h"
#include "lookup.h"
#include "main_window.h"
#include "message_box.h"

namespace tollimer {

void OnNumberChanged(MainWindow& form) { LookUpNumber(form, HttpReadFile); }

void LookUpNumber(MainWindow& form, const Fetch& fetch) {
  // Each temporary goes at the end of the statement that uses it last.
  if (!LookupStarts(form.编辑框1().Content())) return;
  form.图片框1().SetPicture(fetch(AvatarAddress(form.编辑框1().Content())));
  const Text record = BytesToText(fetch(PortraitAddress(form.编辑框1().Content())));
  const Text nickname = ExtractNickname(record);
  form.透明标签1().SetCaption(nickname);
}

void OnAddClicked(MainWindow& form) {
  if (IsMissingNumber(form.编辑框1().Content())) {
    ShowTaskModalMessage(form.hwnd(), L"请输入QQ！", L"信息：");
    return;
  }
  form.超文本浏览框1().SetAddress(ContactAddress(form.编辑框1().Content()));
}

void OnAuthorLinkPressed(MainWindow&, std::uint16_t, std::uint16_t, std::uint32_t) {}

}  // namespace tollimer
