#pragma once

// The body of a run: dialogue, deck, fit, table, results, closing messages,
// normal stop. Never returns.
[[noreturn]] void mainsequence();
