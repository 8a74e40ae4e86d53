#include "driver/mainsequence.hpp"

#include "driver/runend.hpp"
#include "records/records.hpp"
#include "report/programprocedures.hpp"

void mainsequence() {
  records::Units units;
  programprocedures::welcome(units, records::deckunit, records::reportunit);
  runend::normalstop();
}
