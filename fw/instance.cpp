// The one-window channel's portable part: a start claims the session or
// offers its files, and shows that it waits when the answer is slow.
#include "fw/instance.h"

#include <utility>

#include "fw/backend.h"
#include "fw/types.h"
#include "fw/wnd.h"
#include "res/resources.h"

namespace fw {

namespace {

// The small window of a start whose files wait for a window that does not
// answer (it is stopped, stuck on a network share, or busy): it says so,
// ends by itself once the answer comes, and offers Cancel.
class CHandOverWindow : public CDialog {
public:
    CHandOverWindow(std::string text, HandOver& offer)
        : CDialog(res::IDD_HANDOVER), m_text(std::move(text)), m_offer(offer) {}

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        GetBackend().SetControlText(*this, res::IDC_HANDOVER_TEXT, m_text);
        SetTimer(kAnswerTimer, kAnswerPollMs);
        return true;
    }

protected:
    void OnTimer(UINT id) override {
        if (id == kAnswerTimer && m_offer.Answer().has_value()) EndDialog(IDOK);
    }

private:
    static constexpr UINT kAnswerTimer = 1;
    static constexpr UINT kAnswerPollMs = 50;
    std::string m_text;
    HandOver& m_offer;
};

}  // namespace

bool InstanceChannel::ClaimOrHandOver(const std::vector<std::string>& files,
                                      const std::string& waitingText) {
    if (Claim() || files.empty()) return false;  // this start is the window
    const std::unique_ptr<HandOver> offer = Offer(files);
    if (!offer) return false;
    if (const std::optional<bool> answer = offer->WaitFor(kQuietWait)) return *answer;
    CHandOverWindow waiting(waitingText, *offer);
    waiting.DoModal();
    if (const std::optional<bool> answer = offer->Answer()) return *answer;
    // The waiting window ended without the answer: cancelled, or it could
    // not be made, or its loop ended some other way. Whatever the window
    // does later, this start opens no window: a file is never converted by
    // two windows.
    offer->Withdraw();
    return true;
}

void InstanceChannel::Serve(CDialog*, Taker) {}

bool InstanceChannel::Claim() {
    return true;
}

std::unique_ptr<HandOver> InstanceChannel::Offer(const std::vector<std::string>&) {
    return nullptr;
}

InstanceChannel& Backend::Instance() {
    static InstanceChannel none;
    return none;
}

InstanceChannel& GetInstanceChannel() {
    return GetBackend().Instance();
}

}  // namespace fw
