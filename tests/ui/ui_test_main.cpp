// The user-interface tests run on one thread that has OLE, like the program.
// The folder of the program's own files goes at the end, once the tests have
// removed what they wrote there.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include "ui_test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (FAILED(OleInitialize(nullptr))) return 2;
  const INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&commonControls);
  const int result = RUN_ALL_TESTS();
  OleUninitialize();
  tollimer::test::RemoveOwnFolder();
  return result;
}
