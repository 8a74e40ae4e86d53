// Built only by the layering test: it links the records alone, so the
// analysis's internal header must not be found.
#include "analysis/runarray.hpp"
#include "records/records.hpp"
