#include <windows.h>

#include <string.h>

#include "program_config.h"

#if PADDING > 0
__attribute__((used)) static const unsigned char padding[PADDING] = {1};
#endif
__attribute__((used)) static const char stamp[] = STAMP;

/* A "zlib" of the program's own (zstub.c): a library that the release
   program's hardening check holds to stack protection. */
int Checksum(const char* text);

#if REGISTER_SEH
static EXCEPTION_DISPOSITION __cdecl Handler(struct _EXCEPTION_RECORD* record, void* frame, struct _CONTEXT* context,
                                            void* dispatcher) {
  (void)record, (void)frame, (void)context, (void)dispatcher;
  return ExceptionContinueSearch;
}
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance, (void)previous, (void)show;
#if REGISTER_SEH
  /* An SEH frame on the stack, made the head of the thread's handler list
     (fs:0) and taken off again. */
  __asm__ volatile(
      "pushl %0\n\t"
      "pushl %%fs:0\n\t"
      "movl %%esp, %%fs:0\n\t"
      "popl %%eax\n\t"
      "movl %%eax, %%fs:0\n\t"
      "addl $4, %%esp"
      :
      : "r"(Handler)
      : "eax", "memory");
#endif
  /* An array on the stack (a canary) and a copy of unknown length into it: a
     checked copy, which ends the program on a longer command line instead of
     overflowing. */
  char line[64];
  strcpy(line, commandLine);
  MessageBeep(MB_OK);
  return Checksum(line) == 42;
}
