/* The stand-in library's second file: a decoder with a table on the stack,
   which stack protection guards. */
#include "program_config.h"

CANARY_OFF int Decode(const char* text) {
  unsigned char counts[16] = {0};
  for (const char* c = text; *c; ++c) ++counts[(unsigned char)*c & 15];
  int most = 0;
  for (int i = 0; i < 16; ++i)
    if (counts[i] > counts[most]) most = i;
  return most;
}
