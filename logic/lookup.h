// The rules between the edit box and the outside world: when a typed text
// starts a lookup, the three addresses built from a QQ number, and how the
// nickname is cut out of a portrait record. The number is used exactly as
// typed: nothing trims, checks or escapes it.
#pragma once

#include "text.h"

namespace tollimer {

// True from five bytes on (bytes, not characters).
bool LookupStarts(const Text& typed);

// The add button's test: true only for a text without any bytes.
bool IsMissingNumber(const Text& typed);

Text AvatarAddress(const Text& number);
Text PortraitAddress(const Text& number);
Text ContactAddress(const Text& number);

// The bytes strictly between the first double quote after the record's first
// comma and the record's last double quote; empty when the record lacks that
// form.
Text ExtractNickname(const Text& record);

}  // namespace tollimer
