// The program's own terminate handler, in place of libstdc++'s verbose one.
// That one names the uncaught exception's type on the standard error stream,
// and to do so links in the C++ name demangler, about a tenth of the
// program; a GUI program has no standard error stream that anyone sees.
// Defining the function here keeps the library's definition out of the link.
// Linked into the program only: the test programs keep the verbose handler.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
