#pragma once
// The two choices of an explanation's caller, read once by its entry: the direction the reader wants
// the prediction to move, and how much of the report is written.
namespace korva_free::explain {

// The aim as given; the single-profile entry resolves `automatic` to one of the other two by where
// the prediction stands against the median fitted value.
enum class Aim { automatic, increase, decrease };

enum class ReportMode { summary, report, detailed };

}  // namespace korva_free::explain
