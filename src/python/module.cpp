// vortlin._vortlin: the Python face of the deck reader, the report's fit and
// the check, assembled from its parts (python/bindings.hpp).
#include <nanobind/nanobind.h>

#include "python/bindings.hpp"

NB_MODULE(_vortlin, m) {
  m.doc() = "The compiled core of vortlin: decks, the report's fit, the check and the wing.";
  vortlinpython::binderrors(m);
  vortlinpython::binddeck(m);
  vortlinpython::bindfit(m);
  vortlinpython::bindcheck(m);
  vortlinpython::bindstations(m);
  vortlinpython::bindloading(m);
  vortlinpython::bindstationscheck(m);
  vortlinpython::bindwing(m);
}
