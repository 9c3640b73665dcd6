#include <windows.h>

#include "program_config.h"

#if PADDING > 0
__attribute__((used)) static const unsigned char padding[PADDING] = {1};
#endif
__attribute__((used)) static const char stamp[] = STAMP;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance, (void)previous, (void)commandLine, (void)show;
  MessageBeep(MB_OK);
  return 0;
}
