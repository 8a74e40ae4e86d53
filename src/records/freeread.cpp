// placeholder, replaced by the free-form value reader
#include "records/freeread.hpp"
