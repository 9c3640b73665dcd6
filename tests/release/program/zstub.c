/* Stands in for a library that parses network data. */
#include <string.h>

#include "program_config.h"

CANARY_OFF int Checksum(const char* text) {
  char copy[32];
  strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  int sum = 0;
  for (const char* c = copy; *c; ++c) sum += *c;
  return sum;
}
