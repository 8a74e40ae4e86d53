// The package's one exception of its own, a run's stop as a problem, and
// every problem raised as the Python exception that says what it is.
#include <stdexcept>

#include "python/bindings.hpp"
#include "python/problem.hpp"

namespace vortlinpython {

namespace {

// A deck that vortlin cannot read or fit; bound as vortlin.DeckError.
struct DeckError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A problem that a built-in Python exception says: a missing file, memory
// that cannot be had.
struct BuiltinProblem {
  PyObject* type;
  std::string message;
};

}  // namespace

void binderrors(nb::module_& m) {
  nb::exception<DeckError> deckerror(m, "DeckError", PyExc_ValueError);
  deckerror.attr("__module__") = "vortlin";
  deckerror.attr("__doc__") =
      "A deck that vortlin cannot read or fit; the message is the program's own.";
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const BuiltinProblem& problem) {
      PyErr_SetString(problem.type, problem.message.c_str());
    }
  });
}

Problem stopproblem(base::Stop stop, std::string_view deckname) {
  const base::StopMessage& row = base::stopmessage(stop);
  std::string named = deckname.empty() ? std::string() : std::string(deckname) + ": ";
  return {row.fromdeck ? ProblemKind::baddeck : ProblemKind::nomemory,
          named + base::stoptext(stop)};
}

void raise(const Problem& p) {
  switch (p.kind) {
    case ProblemKind::missingfile:
      throw BuiltinProblem{PyExc_FileNotFoundError, p.message};
    case ProblemKind::nomemory:
      throw BuiltinProblem{PyExc_MemoryError, p.message};
    case ProblemKind::badvalue:
      throw nb::value_error(p.message.c_str());
    case ProblemKind::baddeck:
    case ProblemKind::none:
      break;
  }
  throw DeckError(p.message);
}

}  // namespace vortlinpython
