// The record layer: every line the program writes or reads passes through here.
//
// A record is one line. Formatted records are built field by field with the
// edit items A, Aw, Iw, Iw.m and Fw.d (records/edititems.hpp); free-form
// records follow fixed rules that depend only on the kinds of their values
// (records/freerecord.hpp). Every record written to a unit ends in CR LF
// (records/units.hpp). Reads take one record into fixed-length text
// (records/recordreader.hpp).
#pragma once

#include "records/edititems.hpp"
#include "records/freerecord.hpp"
#include "records/recordreader.hpp"
#include "records/units.hpp"
