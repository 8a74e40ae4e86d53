// How a call of the Python package ends short of its result: a problem, its
// kind and message, raised as the Python exception that says what it is
// (errors.cpp). A run's stops (base/runending.hpp) come here with the run's
// own messages. Nothing below the binding throws.
#pragma once

#include <string>
#include <string_view>

#include "base/runending.hpp"

namespace vortlinpython {

enum class ProblemKind { none, missingfile, baddeck, badvalue, nomemory };

struct Problem {
  ProblemKind kind = ProblemKind::none;
  std::string message;
  explicit operator bool() const { return kind != ProblemKind::none; }
};

// The problem of a stop of the run, with the run's own message in one line,
// after the deck's name and ": " when one is given: a deck error for the
// deck's stops, a memory error for the others.
Problem stopproblem(base::Stop stop, std::string_view deckname = {});

// The problem raised as its Python exception: DeckError, FileNotFoundError,
// MemoryError or ValueError.
[[noreturn]] void raise(const Problem& p);

}  // namespace vortlinpython
