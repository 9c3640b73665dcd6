// An ordinary push button of the system; its clicks reach the parent as
// BN_CLICKED.
#pragma once

#include "window.h"

namespace tollimer {

class Button : public Window {
 public:
  bool Create(const CreationArgs& args);
};

}  // namespace tollimer
