// The program takes no command line: it builds its window and runs until
// the window is closed.
#include <windows.h>
#include <exdisp.h>

#include "program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tollimer::RunProgram(CLSID_WebBrowser); }
