// CConverterDialog, the current row's output: the working file its encoder
// wrote, read whole (is it an MP3 players take, how much sound it holds),
// its source read when it falls short (is the source cut off), its tag
// mended where players read it, and its final name given.
#include <algorithm>
#include <string>

#include "jobs/command_lines.h"
#include "jobs/flv_end.h"
#include "jobs/id3_comment.h"
#include "jobs/mp3_stream.h"
#include "jobs/run_decisions.h"
#include "os/files.h"
#include "ui/converter_dialog.h"

jobs::Mp3StreamCheck CConverterDialog::ReadOutput(jobs::LeadingId3Tag* leadingTag) const {
    jobs::Mp3StreamCheck check;
    std::string reason;
    os::ReadFileInBlocks(
        m_working.Path(),
        [&check, leadingTag](char* data, std::size_t size) {
            check.Feed(data, size);
            if (leadingTag != nullptr) leadingTag->Feed(data, size);
            return true;
        },
        reason);
    return check;
}

bool CConverterDialog::SourceIsCutOff() const {
    jobs::FlvEndCheck flv;
    std::string reason;
    const bool read = os::ReadFileInBlocks(
        JobStore.GetItemText(m_currentRow, 0),
        [&flv](char* data, std::size_t size) {
            flv.Feed(data, size);
            return !flv.IsOtherFile();  // nothing more to read of any other file
        },
        reason);
    return read && flv.CutOff();
}

void CConverterDialog::DiscardUnfinishedOutput() {
    m_working.Discard();
}

std::optional<jobs::RowFailure> CConverterDialog::PublishOutput() {
    std::string reason;
    if (m_working.Publish(m_currentOutput, m_outcome == JobOutcome::Overwritten, reason)) {
        return std::nullopt;
    }
    return jobs::PublishFailure(reason);  // its working file goes with the failed row
}

bool CConverterDialog::SourceHasComment() const {
    const jobs::SourceFacts& facts = m_measured.Of(static_cast<std::size_t>(m_currentRow));
    return facts.tagKeys &&
           std::any_of(facts.tagKeys->begin(), facts.tagKeys->end(), jobs::IsCommentTag);
}

std::optional<jobs::RowFailure> CConverterDialog::PutCommentWherePlayersReadIt(
    const jobs::LeadingId3Tag& tag) {
    std::optional<std::string> whole = tag.Whole();
    if (!whole || !jobs::MoveCommentToCommentFrame(*whole)) return std::nullopt;
    std::string reason;
    if (m_working.WriteAt(0, *whole, reason)) return std::nullopt;
    return jobs::PublishFailure(reason);
}
