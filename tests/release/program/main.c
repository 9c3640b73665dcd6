#include <windows.h>

#include <string.h>

#include "program_config.h"

#if PADDING > 0
__attribute__((used)) static const unsigned char padding[PADDING] = {1};
#endif
__attribute__((used)) static const char stamp[] = STAMP;

/* A "zlib" of the program's own (zstub.c, zdecode.c): a library that the
   release program's hardening check holds to stack protection. */
int Checksum(const char* text);
int Decode(const char* text);
/* More of the program's own code (text.c). */
int Words(const char* line);
#ifdef FOREIGN_CALL
/* A function of a DLL that is not part of Windows (thirdparty.dll). */
int Frob(void);
#endif

#ifdef ANOTHER_BUILD
/* What another build of the program has and this one does not: a few
   more bytes of constant data, which move none of the code. */
__attribute__((used)) static const char another[] = "another build";
#endif

#if REGISTER_SEH
static EXCEPTION_DISPOSITION __cdecl Handler(struct _EXCEPTION_RECORD* record, void* frame, struct _CONTEXT* context,
                                            void* dispatcher) {
  (void)record, (void)frame, (void)context, (void)dispatcher;
  return ExceptionContinueSearch;
}
#endif

#if !CHECKED_COPY
/* A function that only looks like the C library's checked ones; nothing
   calls it. */
__attribute__((used)) void __fake_chk(void) {}
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance, (void)previous, (void)show;
  /* An SEH frame on the stack (handler, and the end of the list as the
     next frame), made the head of the thread's handler list, fs:0, in one
     of the ways that 32-bit code can write it. The test programs are only
     checked, never run. */
#if REGISTER_SEH == 1
  /* The usual way: the old head saved, the new one written to fs:0, and
     the old one put back. */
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
#elif REGISTER_SEH == 2
  /* fs:0 through a register that holds 0. */
  __asm__ volatile(
      "pushl %0\n\t"
      "pushl $-1\n\t"
      "xorl %%ecx, %%ecx\n\t"
      "movl %%esp, %%fs:(%%ecx)\n\t"
      "addl $8, %%esp"
      :
      : "r"(Handler)
      : "ecx", "memory");
#elif REGISTER_SEH == 3
  /* fs:0 popped from the stack. */
  __asm__ volatile(
      "pushl %0\n\t"
      "pushl $-1\n\t"
      "pushl %%esp\n\t"
      "popl %%fs:0\n\t"
      "addl $8, %%esp"
      :
      : "r"(Handler)
      : "memory");
#elif REGISTER_SEH == 4
  /* The list's head written through the thread block's self-pointer
     (fs:0x18), which is read and not written through fs at all. */
  __asm__ volatile(
      "pushl %0\n\t"
      "pushl $-1\n\t"
      "movl %%fs:0x18, %%eax\n\t"
      "movl %%esp, (%%eax)\n\t"
      "addl $8, %%esp"
      :
      : "r"(Handler)
      : "eax", "memory");
#elif REGISTER_SEH == 5
  /* The list's head read through the self-pointer by a push, popped into
     a register, and a handler written into the record it names. */
  __asm__ volatile(
      "movl %%fs:0x18, %%esi\n\t"
      "pushl (%%esi)\n\t"
      "popl %%ecx\n\t"
      "movl %0, 4(%%ecx)"
      :
      : "r"(Handler)
      : "ecx", "esi", "memory");
#endif
  /* An array on the stack (a canary) and a copy of unknown length into it: a
     checked copy, which ends the program on a longer command line instead of
     overflowing. */
  char line[64];
#if CHECKED_COPY
  strcpy(line, commandLine);
#else
  size_t i = 0;
  for (; commandLine[i] && i < sizeof line - 1; ++i) line[i] = commandLine[i];
  line[i] = '\0';
#endif
  MessageBeep(MB_OK);
#ifdef FOREIGN_CALL
  Frob();
#endif
  return Checksum(line) + Decode(line) + Words(line) == 42;
}
