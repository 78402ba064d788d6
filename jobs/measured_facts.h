// What measuring told of each file of the queue that was measured (its
// sound, its tags' names, its duration to the hundredth, its cover), kept
// as values beside the queue's list controls, in the order of the visible
// list: a row's facts join when its row does, go when it is removed, and
// all go when the queue is cleared.
#pragma once

#include <cstddef>
#include <vector>

#include "jobs/command_lines.h"

namespace jobs {

class MeasuredFacts {
public:
    // The facts of the row measured last, which joins the visible list at
    // `row`.
    void Insert(std::size_t row, SourceFacts facts) {
        if (row > m_rows.size()) row = m_rows.size();
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(row), std::move(facts));
    }
    void Remove(std::size_t row) {
        if (row < m_rows.size()) m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    }
    void Clear() { m_rows.clear(); }
    // A row's facts; facts that tell nothing for a row that has none.
    const SourceFacts& Of(std::size_t row) const {
        static const SourceFacts kNone;
        return row < m_rows.size() ? m_rows[row] : kNone;
    }

private:
    std::vector<SourceFacts> m_rows;
};

}  // namespace jobs
