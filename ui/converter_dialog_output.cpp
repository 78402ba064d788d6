// CConverterDialog, the current row's output: the working file its encoder
// wrote, read whole (is it an MP3 players take, how much sound it holds),
// its source read when it falls short (is the source cut off), its tag
// mended where players read it, and its final name given.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "fw/files.h"
#include "jobs/command_lines.h"
#include "jobs/flv_end.h"
#include "jobs/id3_comment.h"
#include "jobs/mp3_stream.h"
#include "jobs/run_decisions.h"
#include "ui/converter_dialog.h"

jobs::Mp3StreamCheck CConverterDialog::ReadOutput() const {
    jobs::Mp3StreamCheck check;
    std::string reason;
    fw::ReadFileInBlocks(
        m_working.Path(),
        [&check](char* data, std::size_t size) {
            check.Feed(data, size);
            return true;
        },
        reason);
    return check;
}

bool CConverterDialog::SourceIsCutOff() const {
    jobs::FlvEndCheck flv;
    std::string reason;
    const bool read = fw::ReadFileInBlocks(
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

std::optional<jobs::RowFailure> CConverterDialog::PutCommentWherePlayersReadIt() {
    // Only a source that had a comment has one in its MP3.
    const jobs::SourceFacts facts = jobs::FactsFromText(JobStore.GetItemText(m_currentRow, 2));
    const auto isComment = [](const std::string& key) {
        constexpr std::string_view kComment = "comment";
        return std::equal(key.begin(), key.end(), kComment.begin(), kComment.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (!facts.tagKeys || std::none_of(facts.tagKeys->begin(), facts.tagKeys->end(), isComment)) {
        return std::nullopt;
    }
    // The tag the file starts with, read whole (it holds the cover too).
    std::string tag;
    bool whole = false;
    std::string reason;
    fw::ReadFileInBlocks(
        m_working.Path(),
        [&](char* data, std::size_t size) {
            tag.append(data, size);
            const std::optional<std::size_t> length = jobs::Id3TagLength(tag);
            if (tag.size() >= 10 && (!length || *length > jobs::kMaxCommentTag)) return false;
            if (length && tag.size() >= *length) {
                tag.resize(*length);
                whole = true;
                return false;
            }
            return true;
        },
        reason);
    if (!whole || !jobs::MoveCommentToCommentFrame(tag)) return std::nullopt;
    if (m_working.WriteAt(0, tag, reason)) return std::nullopt;
    return jobs::PublishFailure(reason);
}
