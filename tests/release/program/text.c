/* A second object of the program's own code. */
#include <string.h>

int Words(const char* line) {
  int words = 0;
  for (const char* c = line; *c; ++c)
    if (*c != ' ' && (c == line || c[-1] == ' ')) ++words;
  return words + (int)strlen(line) % 2;
}
