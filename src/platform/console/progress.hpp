#pragma once
// The one-line progress bar that training redraws with a carriage return.
#include <iosfwd>
#include <string>

namespace korva_free::console {

// "    Progress: [" + a 40-cell bar of "█" filled in proportion + "] " + the percentage without
// decimals (rounded half to even) + "%". `percentage` runs from 0 to 100.
std::string progress_bar(double percentage);

// Writes the bar followed by a carriage return, so the next output overwrites it.
void draw_progress(std::ostream& out, double percentage);

}  // namespace korva_free::console
