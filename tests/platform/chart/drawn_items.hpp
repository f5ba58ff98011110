/*
 * Picks the text or path items of one role out of a laid-out drawing, so chart tests can check
 * positions and counts without sorting through the other items.
 */
#pragma once
// The drawn items of one role in a laid-out figure, for the chart tests.
#include <vector>

#include "platform/chart/drawing.hpp"

namespace korva_test {

// The pointers refer into d.items and own nothing, so the drawing must outlive the result and keep
// its items unchanged.
inline std::vector<const korva_free::chart::TextItem*> texts_of(const korva_free::chart::Drawing& d,
                                                                korva_free::chart::Role role) {
    std::vector<const korva_free::chart::TextItem*> out;
    for (const auto& item : d.items)
        if (const auto* t = std::get_if<korva_free::chart::TextItem>(&item); t && t->role == role) out.push_back(t);
    return out;
}

// Keeps the order of d.items, which lets a test take bars[1] as the second bar.
inline std::vector<const korva_free::chart::PathItem*> paths_of(const korva_free::chart::Drawing& d,
                                                                korva_free::chart::Role role) {
    std::vector<const korva_free::chart::PathItem*> out;
    for (const auto& item : d.items)
        if (const auto* p = std::get_if<korva_free::chart::PathItem>(&item); p && p->role == role) out.push_back(p);
    return out;
}

}  // namespace korva_test
