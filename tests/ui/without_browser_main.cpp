// The program with a browser class that no system registers: its start-up
// must fail with the error message and exit code -1.
#include <windows.h>

#include "program.h"

namespace {
// {6F1C2E0A-5B7D-4C3E-9A11-000000000000}: registered nowhere.
constexpr CLSID kNoSuchBrowser = {0x6f1c2e0a, 0x5b7d, 0x4c3e, {0x9a, 0x11, 0, 0, 0, 0, 0, 0}};
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tollimer::RunProgram(kNoSuchBrowser); }
