// The benchmark program's one set of counting allocation functions: the benchmarks
// count what a piece of work allocates on their own thread through
// tests/support/allocation_tally.h.
#include "tests/support/allocation_counter.h"
