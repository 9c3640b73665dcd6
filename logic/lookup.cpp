#include "lookup.h"

#include "settings.h"

namespace tollimer {

bool LookupStarts(const Text& typed) { return TextLength(typed) >= 5; }

bool IsMissingNumber(const Text& typed) { return TextCompare(typed, Text()) == 0; }

Text AvatarAddress(const Text& number) {
  return TextConcat({"http://", settings::kAvatarHost, "/headimg_dl?bs=qq&dst_uin=", number,
                     "&src_uin=*&fid=*&spec=100&url_enc=0&referer=bu_interface&term_type=PC"});
}

Text PortraitAddress(const Text& number) {
  // The blank after "uins=" belongs to the address the service expects.
  return TextConcat({"http://", settings::kPortraitHost, "/fcg-bin/cgi_get_portrait.fcg?uins= ", number});
}

Text ContactAddress(const Text& number) {
  return TextConcat({"tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=", number,
                     "&website=", settings::kContactWebsite});
}

Text ExtractNickname(const Text& record) {
  // The cut is a chain of the text operations, each clamping at its edges;
  // records without the expected form fall through to an empty result.
  const std::int32_t firstComma = FindText(record, ",");
  const std::int32_t lastQuote = FindTextReverse(record, "\"");
  const Text fromComma = TextMid(record, firstComma, TruncateToInt(double(lastQuote) - double(firstComma)));
  const std::int32_t openingQuote = FindText(fromComma, "\"");
  const Text quoted = TextMid(fromComma, openingQuote, TruncateToInt(double(lastQuote) - double(openingQuote)));
  return TextRight(quoted, TruncateToInt(double(TextLength(quoted)) - 1.0));
}

}  // namespace tollimer
