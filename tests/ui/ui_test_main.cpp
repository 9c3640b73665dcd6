// The user-interface tests run on one thread that has OLE, like the program,
// with a watch on the dialog boxes that nobody closes. The folders of the
// program's own files and of the stand-ins go at the end, once the tests
// have removed what they wrote there.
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
  int result;
  {
    const tollimer::test::StrayBoxWatch watch;
    result = RUN_ALL_TESTS();
  }
  OleUninitialize();
  tollimer::test::RemoveOwnFolder();
  tollimer::test::RemoveStandIns();
  return result;
}
