#pragma once
// A contribution written for the explanation report: its text with an explicit sign and a circle
// that says whether it helps the aim ("🟢"), hurts it ("🔴") or is a lone zero ("🟡").
#include <string>

#include "explain/report_choices.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

// `value` is read by its text form (a number's shortest text, or a text already formatted by the
// report's number formatter): a leading "-" is negative, exactly "0" is zero, anything else
// positive ("0.00" and "1.2K" too) and gets a "+". With the aim to increase positive is favourable;
// with any other aim negative is.
std::string color_shap(const Value& value, Aim aim = Aim::increase);

}  // namespace korva_free::explain
